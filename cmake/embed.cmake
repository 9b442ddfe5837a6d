# Writes OUT, a C++ source that holds the text of the file IN as the
# zero-terminated array NAME: the library's source, whose comments the
# language server shows.
#   cmake -DIN=<file> -DOUT=<file> -DNAME=<identifier> -P embed.cmake
cmake_minimum_required(VERSION 3.20)
file(READ ${IN} text HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${text}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}.new "// Made from ${IN} by cmake/embed.cmake, do not edit.\nextern const char ${NAME}[];\nconst char ${NAME}[] = {\n${bytes}0};\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
