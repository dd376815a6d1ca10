# The version of the build: the project version, with `git describe` of the
# checkout appended (cmake/write_version.cmake). It is rewritten at every
# build, so a new commit or an edited tree shows in `vantel --version`, the
# manual pages and the packages without a new configure.

set(VANTEL_MAINTAINER "vantel maintainers <maintainers@vantel.example.org>"
  CACHE STRING "Maintainer of the Debian packages and author of their changelog entries")

set(VANTEL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
add_custom_target(vantel_version_files
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT_DIR=${VANTEL_GENERATED_DIR}
    -DPROJECT_VERSION=${PROJECT_VERSION} -DMAINTAINER=${VANTEL_MAINTAINER}
    -DCHANGELOG_TEMPLATE=${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in
    -P ${CMAKE_SOURCE_DIR}/cmake/write_version.cmake
  BYPRODUCTS ${VANTEL_GENERATED_DIR}/vantel_version.h ${VANTEL_GENERATED_DIR}/version.cmake
    ${VANTEL_GENERATED_DIR}/changelog.gz
  COMMENT "Checking the version of the build"
  VERBATIM)

# Programs that print the version include "vantel_version.h".
add_library(vantel_version INTERFACE)
target_include_directories(vantel_version INTERFACE ${VANTEL_GENERATED_DIR})
add_dependencies(vantel_version vantel_version_files)
