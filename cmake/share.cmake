# The start-up programs of both builds, made from lib/ at build time; the
# tests that keep the copies in the source tree, the man pages and the
# installed tree right; and what `cmake --install` puts where.
include(GNUInstallDirs)

include(cmake/iplfiles.cmake)

# The copies in the source tree, which `make run` and a bare `morvikx` in
# the source tree load: refreshed by this target, checked by ipl.current.
add_custom_target(ipl-update
  COMMAND ${CMAKE_COMMAND} -E copy ${IPL_FILES} ${PROJECT_SOURCE_DIR}
  DEPENDS ${IPL_FILES}
  COMMENT "Copying the start-up programs to the source tree")

set(MAN_PAGES man/morvikx.1 man/morvik.1 man/guessim.1)

install(TARGETS morvikx morvik guessim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${IPL_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/morvik)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/morvik/examples)
install(FILES ${MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/language.md docs/limits.md docs/performance.md README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY editor/vim/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles)

if(BUILD_TESTING)
  foreach(pair ${IPL_PROFILES})
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 profile)
    list(GET pair 1 kind)
    list(GET pair 2 ipl)
    add_test(NAME ipl.current.${ipl}
      COMMAND ${CMAKE_COMMAND} -DPROFILE=${profile} -DKIND=${kind} -DSRC=${PROJECT_SOURCE_DIR}
              -DOUT=${PROJECT_SOURCE_DIR}/${ipl} -DCHECK=1 -P ${PROJECT_SOURCE_DIR}/cmake/ipl.cmake)
  endforeach()
  foreach(page ${MAN_PAGES})
    get_filename_component(name ${page} NAME)
    add_test(NAME man.${name}
      COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/check-man.sh ${PROJECT_SOURCE_DIR}/${page})
  endforeach()
  # The shell in a real terminal, both builds (skipped without tmux).
  add_test(NAME shell.terminal
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/programs/shell_terminal.sh
            $<TARGET_FILE:morvikx> $<TARGET_FILE:morvik> ${CMAKE_BINARY_DIR}
            ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/tests/scratch/shell-terminal)
  set_tests_properties(shell.terminal PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
  # The shell's own keys and prompts in a real terminal, both builds.
  add_test(NAME shell.keys
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/programs/shell_keys.sh
            $<TARGET_FILE:morvikx> $<TARGET_FILE:morvik> ${CMAKE_BINARY_DIR}
            ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/tests/scratch/shell-keys)
  set_tests_properties(shell.keys PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
  # The shell's debugger in a real terminal, both builds.
  add_test(NAME debug.terminal
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/programs/dbg_terminal.sh
            $<TARGET_FILE:morvikx> $<TARGET_FILE:morvik> ${CMAKE_BINARY_DIR}
            ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/tests/scratch/debug-terminal)
  set_tests_properties(debug.terminal PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
  add_test(NAME install.tree
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/check-install.sh ${CMAKE_BINARY_DIR}
            ${CMAKE_BINARY_DIR}/install-test)
endif()
