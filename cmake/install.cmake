# What `cmake --install` puts under the prefix, in two components that
# become the two Debian packages: "tool" (vantel, its manual page and
# completion) and "sim" (vantel-sim, likewise). Each has its copyright file
# and changelog under share/doc/<package>. Nothing else: no libraries,
# headers or test programs.
#
# With --strip (cpack strips too) each program loses its debug information
# and the sections that are of no use at run time; the debug information
# goes to the build tree first, under debug/.build-id/ where debuggers look
# it up by the program's build id (gdb: set debug-file-directory BUILD/debug).

include(GNUInstallDirs)

set(VANTEL_DEBUG_DIR ${CMAKE_BINARY_DIR}/debug)
set(VANTEL_DOC_FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${VANTEL_GENERATED_DIR}/changelog.gz)

function(vantel_install_component component program package)
  # As plain files rather than targets: the strip below replaces CMake's.
  install(PROGRAMS $<TARGET_FILE:${program}> DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND ${CMAKE_COMMAND} -DPROGRAM=\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}
        -DDEBUG_DIR=${VANTEL_DEBUG_DIR} -DOBJCOPY=${CMAKE_OBJCOPY} -DSTRIP=${CMAKE_STRIP}
        -P ${CMAKE_SOURCE_DIR}/cmake/split_debug.cmake COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${component})
  install(FILES ${VANTEL_DOCS_DIR}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  install(FILES ${VANTEL_DOCS_DIR}/${program}.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program} COMPONENT ${component})
  install(FILES ${VANTEL_DOCS_DIR}/_${program} DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
    COMPONENT ${component})
  install(FILES ${VANTEL_DOCS_DIR}/${program}.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
    COMPONENT ${component})
  install(FILES ${VANTEL_DOC_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()

vantel_install_component(tool vantel vantel)
vantel_install_component(sim vantel-sim vantel-sim)
