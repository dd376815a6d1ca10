# Shell completion and manual pages, generated at build time by vantel-docgen
# from the command tree that vantel itself builds.

file(GLOB VANTEL_DOCGEN_SRCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/docgen/*.cpp)
list(FILTER VANTEL_DOCGEN_SRCS EXCLUDE REGEX "_test\\.cpp$")
add_executable(vantel-docgen ${VANTEL_DOCGEN_SRCS})
target_compile_options(vantel-docgen PRIVATE ${VANTEL_WARNINGS})
target_link_libraries(vantel-docgen PRIVATE vantel_core vantel_sim_lib vantel_version)

set(VANTEL_DOCS_DIR ${CMAKE_BINARY_DIR}/docs)
set(VANTEL_COMPLETION_FILES)
foreach(program vantel vantel-sim)
  list(APPEND VANTEL_COMPLETION_FILES
    ${VANTEL_DOCS_DIR}/${program}.bash ${VANTEL_DOCS_DIR}/_${program} ${VANTEL_DOCS_DIR}/${program}.fish)
endforeach()
set(VANTEL_MAN_PAGES ${VANTEL_DOCS_DIR}/vantel.1 ${VANTEL_DOCS_DIR}/vantel-sim.1)
add_custom_command(
  OUTPUT ${VANTEL_COMPLETION_FILES} ${VANTEL_MAN_PAGES}
  COMMAND vantel-docgen ${VANTEL_DOCS_DIR} ${CMAKE_SOURCE_DIR}/README.md
  DEPENDS vantel-docgen ${CMAKE_SOURCE_DIR}/README.md
  COMMENT "Generating shell completion and manual pages")

# Installed man pages are compressed, as man expects on Debian.
set(VANTEL_MAN_PAGES_GZ)
foreach(page IN LISTS VANTEL_MAN_PAGES)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND gzip -9nc ${page} > ${page}.gz
    DEPENDS ${page}
    VERBATIM)
  list(APPEND VANTEL_MAN_PAGES_GZ ${page}.gz)
endforeach()
add_custom_target(vantel_docs ALL DEPENDS ${VANTEL_COMPLETION_FILES} ${VANTEL_MAN_PAGES_GZ})
