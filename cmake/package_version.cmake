# Read by cpack: the packages carry the version of the build they package.
include(${CPACK_VANTEL_GENERATED_VERSION_FILE})
set(CPACK_PACKAGE_VERSION ${VANTEL_VERSION})
