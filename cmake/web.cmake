# The browser build (Emscripten): both interpreters as WebAssembly
# modules for the playground's worker, from the same sources as the host
# builds. The Linux build runs on mc/web, the PC build on mc/dos over the
# browser's stand-in for DOS (mc/webdos, its files through mc/dosfile as
# on the host); both share mc/webcon, whose calls out of the module
# web/src/console.js answers. Each module carries its IPL file and the
# examples in its in-memory file system.
set(WEB_CONSOLE ${PROJECT_SOURCE_DIR}/web/src/console.js)

# The browser gives a worker's calls about 1 MiB of machine stack, and
# its wasm frames are larger than the host's: nested parentheses, the
# deepest shape, exhaust it at about 1500 levels in Chromium (every other
# shape passes 2200). The nesting limit is 1000 here, so deeper text
# records error 16 as on the host instead of ending the run.
set(WEB_MAX_DEPTH 1000)

add_library(morvik_lnx STATIC ${MORVIK_SOURCES} mc/web.cpp mc/hostsys.cpp mc/webcon.cpp)
target_include_directories(morvik_lnx PUBLIC engine mc)
target_compile_definitions(morvik_lnx PUBLIC MORVIK_MAX_DEPTH=${WEB_MAX_DEPTH})

add_library(morvik_pc STATIC ${MORVIK_SOURCES} mc/dos.cpp mc/webdos.cpp mc/dosfile.cpp mc/webcon.cpp)
target_include_directories(morvik_pc PUBLIC engine mc)
target_compile_definitions(morvik_pc PUBLIC MORVIK_PC=1 MORVIK_MAX_DEPTH=${WEB_MAX_DEPTH})

include(cmake/iplfiles.cmake)

# Each module's memory is fixed: its 16 MiB stack, the interpreter's
# blocks and the C library's heap (34 MB in all in the Linux build) in 48 MiB.
foreach(pair "morvikx;lnx" "morvik;pc")
  list(GET pair 0 bin)
  list(GET pair 1 profile)
  add_executable(${bin} engine/main.cpp)
  target_link_libraries(${bin} PRIVATE morvik_${profile})
  add_dependencies(${bin} ipl)
  target_link_options(${bin} PRIVATE
    -sMODULARIZE=1 -sEXPORT_NAME=${bin} -sENVIRONMENT=worker
    -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sEXPORTED_RUNTIME_METHODS=[callMain,FS]
    -sINITIAL_MEMORY=50331648 -sTOTAL_STACK=16777216
    "SHELL:--js-library ${WEB_CONSOLE}"
    "SHELL:--embed-file ${CMAKE_BINARY_DIR}/${bin}.ipl@/${bin}.ipl"
    "SHELL:--embed-file ${CMAKE_BINARY_DIR}/${bin}r.ipl@/${bin}r.ipl"
    "SHELL:--embed-file ${PROJECT_SOURCE_DIR}/examples@/examples")
  set_target_properties(${bin} PROPERTIES SUFFIX ".js"
    LINK_DEPENDS "${WEB_CONSOLE};${CMAKE_BINARY_DIR}/${bin}.ipl;${CMAKE_BINARY_DIR}/${bin}r.ipl")
endforeach()
