# Makes the start-up program of one build from lib/: the template
# lib/morvik.ipl.in with the library and the shell put in, and the
# build's sizes and rules in place of the @...@ words.
#   cmake -DPROFILE=lnx|pc -DSRC=<source dir> -DOUT=<file> [-DCHECK=1] -P ipl.cmake
# With CHECK, OUT is compared with what would be written instead.

if(PROFILE STREQUAL "lnx")
  set(BUILD "Linux")
  # address value of the program buffer's last byte (byte offset + 1)
  set(TOP 100002)
  # address value of the last byte variables may take
  set(LIMIT 100001)
  # room the shell keeps above its text for its own calls and a typed line
  set(RESERVE 4096)
  # empty lines in a row taken as the end of the input (0: never; this
  # build tells the end of the input apart)
  set(EOFRUN 0)
elseif(PROFILE STREQUAL "pc")
  set(BUILD "PC")
  set(TOP 32502)
  set(LIMIT 32501)
  set(RESERVE 1024)
  # the PC build reads the end of the input as an empty line
  set(EOFRUN 20)
else()
  message(FATAL_ERROR "PROFILE must be lnx or pc")
endif()

file(READ ${SRC}/lib/morvik.ipl.in text)
file(READ ${SRC}/lib/stdlib.mv stdlib)
file(READ ${SRC}/lib/shell.mv shell)
string(STRIP "${stdlib}" stdlib)
string(STRIP "${shell}" shell)
string(REPLACE "@STDLIB@" "${stdlib}" text "${text}")
string(REPLACE "@SHELL@" "${shell}" text "${text}")
foreach(word BUILD TOP LIMIT RESERVE EOFRUN)
  string(REPLACE "@${word}@" "${${word}}" text "${text}")
endforeach()
if(text MATCHES "@[A-Z]+@")
  message(FATAL_ERROR "${OUT}: a word is left unreplaced: ${CMAKE_MATCH_0}")
endif()

if(CHECK)
  if(NOT EXISTS ${OUT})
    message(FATAL_ERROR "${OUT} is missing")
  endif()
  file(READ ${OUT} old)
  if(NOT old STREQUAL text)
    message(FATAL_ERROR "${OUT} differs from what lib/ makes: "
      "run `cmake --build <build dir> --target ipl-update` and commit it")
  endif()
else()
  file(WRITE ${OUT} "${text}")
endif()
