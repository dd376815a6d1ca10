# Two Debian packages from the install components: vantel (the tool) and
# vantel-sim (the simulator), so that a workstation that only administers a
# cluster gets no simulator and none of its libraries. Their dependencies
# are computed from each program by dpkg-shlibdeps, plus the libraries the
# tool loads at run time. The version is the one the last build wrote
# (cmake/package_version.cmake is read when cpack runs).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VANTEL_MAINTAINER}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tool sim)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_STRIP_FILES ON)
# Debian policy: directories 0755 and files owned by root.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/package_version.cmake)
set(CPACK_VANTEL_GENERATED_VERSION_FILE ${VANTEL_GENERATED_DIR}/version.cmake)

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME vantel)
# Lines of the long description stay within 80 columns (lintian).
set(CPACK_DEBIAN_TOOL_DESCRIPTION "Pelk Distributed Storage Administration Tool
vantel inspects and changes the storage layer of a Pelk database cluster
(PDisks, VDisks, groups, pools, boxes, nodes) over gRPC and HTTP(S): listings,
changes through the storage controller, checks, reports and automation.")
# vantel loads libcurl only at its first HTTP request, and TLS and c-ares at
# its first gRPC call (dlopen), so dpkg-shlibdeps cannot see them in the
# tool: name their packages here.
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "libcurl4, libssl3, libc-ares2")

set(CPACK_DEBIAN_SIM_PACKAGE_NAME vantel-sim)
set(CPACK_DEBIAN_SIM_DESCRIPTION "Simulated storage cluster for rehearsing vantel
vantel-sim serves a whole simulated Pelk storage cluster on loopback
addresses: the storage controller's gRPC service and every node's monitoring
pages, so that every vantel command can be rehearsed on one machine.")
include(CPack)
