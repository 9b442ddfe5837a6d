# The start-up programs of both builds, made from lib/ at build time
# beside the interpreters (target `ipl`): morvikx.ipl and morvik.ipl hold
# the library and the shell, morvikxr.ipl and morvikr.ipl the library
# and the runner that run mode (-r, -d, -e) loads.
set(IPL_SOURCES lib/morvik.ipl.in lib/runner.ipl.in lib/stdlib.mv lib/shell.mv lib/runner.mv
    cmake/ipl.cmake engine/profile.h)
list(TRANSFORM IPL_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
set(IPL_PROFILES lnx:shell:morvikx.ipl pc:shell:morvik.ipl lnx:runner:morvikxr.ipl pc:runner:morvikr.ipl)

# Each IPL file is made beside the interpreter that loads it by default.
set(IPL_FILES)
foreach(pair ${IPL_PROFILES})
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 profile)
  list(GET pair 1 kind)
  list(GET pair 2 ipl)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${ipl}
    COMMAND ${CMAKE_COMMAND} -DPROFILE=${profile} -DKIND=${kind} -DSRC=${PROJECT_SOURCE_DIR}
            -DOUT=${CMAKE_BINARY_DIR}/${ipl} -P ${PROJECT_SOURCE_DIR}/cmake/ipl.cmake
    DEPENDS ${IPL_SOURCES}
    COMMENT "Making ${ipl} from lib/")
  list(APPEND IPL_FILES ${CMAKE_BINARY_DIR}/${ipl})
endforeach()
add_custom_target(ipl ALL DEPENDS ${IPL_FILES})
