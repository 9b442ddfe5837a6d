# The start-up programs of both builds, morvikx.ipl and morvik.ipl, made
# from lib/ at build time beside the interpreters (target `ipl`).
set(IPL_SOURCES lib/morvik.ipl.in lib/stdlib.mv lib/shell.mv cmake/ipl.cmake engine/profile.h)
list(TRANSFORM IPL_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
set(IPL_PROFILES lnx:morvikx.ipl pc:morvik.ipl)

# Each IPL file is made beside the interpreter that loads it by default.
set(IPL_FILES)
foreach(pair ${IPL_PROFILES})
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 profile)
  list(GET pair 1 ipl)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${ipl}
    COMMAND ${CMAKE_COMMAND} -DPROFILE=${profile} -DSRC=${PROJECT_SOURCE_DIR}
            -DOUT=${CMAKE_BINARY_DIR}/${ipl} -P ${PROJECT_SOURCE_DIR}/cmake/ipl.cmake
    DEPENDS ${IPL_SOURCES}
    COMMENT "Making ${ipl} from lib/")
  list(APPEND IPL_FILES ${CMAKE_BINARY_DIR}/${ipl})
endforeach()
add_custom_target(ipl ALL DEPENDS ${IPL_FILES})
