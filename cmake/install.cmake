# make install and the Debian package (cmake --install): the Linux program,
# whichever backend it is built on, its manual page, and in
# share/doc/brimquell the guide, the changelog, the licence, the third-party
# notices and the example callers. The notices are written from the
# program's link map as the install begins, by the same code that writes the
# release archive's (scripts/dist).
include(GNUInstallDirs)
set(BQ_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/brimquell)
install(TARGETS Brimquell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/Brimquell.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(CODE "execute_process(COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/dist --notices
                ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt
              COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/CHANGELOG.md
              ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt
        DESTINATION ${BQ_DOC_DIR})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/examples/linux/caller.sh
                 ${CMAKE_SOURCE_DIR}/examples/linux/caller.py
        DESTINATION ${BQ_DOC_DIR}/examples)
install(FILES ${CMAKE_SOURCE_DIR}/examples/linux/caller.c DESTINATION ${BQ_DOC_DIR}/examples)
