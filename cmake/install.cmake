# What `cmake --install` puts under the prefix: the two programs, their
# manual pages, and the completion files where bash-completion, zsh and fish
# look for them. Nothing else (no libraries, headers or test programs).

include(GNUInstallDirs)

install(TARGETS vantel vantel-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VANTEL_MAN_PAGES_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VANTEL_DOCS_DIR}/vantel.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vantel)
install(FILES ${VANTEL_DOCS_DIR}/_vantel DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${VANTEL_DOCS_DIR}/vantel.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
