# One Debian package, vantel, with the tool and the simulator to rehearse on.
# Its dependencies are computed from the binaries by dpkg-shlibdeps, plus the
# library the tool loads at run time.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "vantel maintainers <vantel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Pelk Distributed Storage Administration Tool")
set(CPACK_PACKAGE_DESCRIPTION
  "vantel inspects and changes the storage layer of a Pelk database cluster over gRPC and HTTP(S).\nvantel-sim is a simulated cluster on loopback addresses for rehearsing every command.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# vantel loads libcurl only at its first HTTP request, and TLS and c-ares at
# its first gRPC call (dlopen), so dpkg-shlibdeps cannot see them in the
# tool: name their packages here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, libssl3, libc-ares2")
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_STRIP_FILES ON)
# Debian policy: directories 0755 and files owned by root.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
