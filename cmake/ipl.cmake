# Makes a start-up program of one build from lib/: the template
# lib/morvik.ipl.in with the library and the shell put in (KIND shell,
# the default), or lib/runner.ipl.in with the library and the runner of
# run mode (KIND runner), and the build's sizes and rules in place of
# the @...@ words. The sizes come from the build profile, engine/profile.h.
#   cmake -DPROFILE=lnx|pc [-DKIND=shell|runner] -DSRC=<source dir> -DOUT=<file> [-DCHECK=1] -P ipl.cmake
# With CHECK, OUT is compared with what would be written instead.

cmake_minimum_required(VERSION 3.20)

if(PROFILE STREQUAL "lnx")
  set(BUILD "Linux")
  set(profile_name linux_profile)
  # room the shell keeps above its text for its own calls and a typed line
  set(RESERVE 4096)
elseif(PROFILE STREQUAL "pc")
  set(BUILD "PC")
  set(profile_name pc_profile)
  set(RESERVE 1024)
else()
  message(FATAL_ERROR "PROFILE must be lnx or pc")
endif()
# room the runner keeps above the program's text for its calls after the run
set(RUNRESERVE 128)
if(KIND STREQUAL "runner")
  set(TEMPLATE ${SRC}/lib/runner.ipl.in)
elseif(NOT KIND OR KIND STREQUAL "shell")
  set(TEMPLATE ${SRC}/lib/morvik.ipl.in)
else()
  message(FATAL_ERROR "KIND must be shell or runner")
endif()

# The profile's buffer_size and storage_limit, each set on a line of its
# own as ".NAME = NUMBER,".
file(READ ${SRC}/engine/profile.h profile_h)
string(REGEX MATCH "Profile ${profile_name}{[^}]*" fields "${profile_h}")
foreach(field buffer_size storage_limit)
  if(NOT fields MATCHES "\\.${field} = ([0-9]+),")
    message(FATAL_ERROR "engine/profile.h: no .${field} in ${profile_name}")
  endif()
  set(${field} ${CMAKE_MATCH_1})
endforeach()
# address value of the program buffer's last byte (byte offset + 1)
set(TOP ${buffer_size})
# address value of the last byte variables may take
math(EXPR LIMIT "${storage_limit} + 1")

set(words BUILD TOP LIMIT RESERVE RUNRESERVE STDLIB SHELL RUNNER)
file(READ ${TEMPLATE} template)
file(READ ${SRC}/lib/stdlib.mv STDLIB)
file(READ ${SRC}/lib/shell.mv SHELL)
file(READ ${SRC}/lib/runner.mv RUNNER)
foreach(text template STDLIB SHELL RUNNER)
  string(REGEX MATCHALL "@[A-Za-z0-9_]+@" used "${${text}}")
  foreach(word ${used})
    string(REPLACE "@" "" word ${word})
    if(NOT word IN_LIST words)
      message(FATAL_ERROR "lib/: the word @${word}@ has no value")
    endif()
  endforeach()
endforeach()
# Every byte of the start-up program is a byte that the program run
# cannot have: the comments, which the guide says again, the indentation
# and the empty lines are left out (a comment that follows code on its
# line stays).
foreach(text STDLIB SHELL RUNNER)
  set(t "\n${${text}}")
  string(REGEX REPLACE "\n[ \t]*/\\*[^\n]*" "" t "${t}")
  string(REGEX REPLACE "\n[ \t]+" "\n" t "${t}")
  string(REGEX REPLACE "\n\n+" "\n" t "${t}")
  string(STRIP "${t}" ${text})
endforeach()
# The library, the shell and the runner use the sizes too.
foreach(text STDLIB SHELL RUNNER)
  string(CONFIGURE "${${text}}" ${text} @ONLY)
endforeach()

if(CHECK)
  if(NOT EXISTS ${OUT})
    message(FATAL_ERROR "${OUT} is missing")
  endif()
  get_filename_component(name ${OUT} NAME)
  set(made ${CMAKE_CURRENT_BINARY_DIR}/${name}.made)
  configure_file(${TEMPLATE} ${made} @ONLY)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${made} ${OUT} RESULT_VARIABLE differs)
  file(REMOVE ${made})
  if(differs)
    message(FATAL_ERROR "${OUT} differs from what lib/ makes: "
      "run `cmake --build <build dir> --target ipl-update` and commit it")
  endif()
else()
  configure_file(${TEMPLATE} ${OUT} @ONLY)
endif()
