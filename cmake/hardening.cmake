# Hardening, as Debian builds its own packages: fortified libc calls (which
# need an optimising build), a stack protector, position-independent
# executables and a read-only relocation table resolved at start-up.
# Sanitizer and fuzz builds instrument the same calls themselves and stay
# without it. VANTEL_HARDENED tells whether this build has all of it (the
# package test expects it).

set(VANTEL_HARDENED OFF)
if(NOT VANTEL_SANITIZE AND NOT VANTEL_FUZZ)
  add_compile_options(
    "$<$<COMPILE_LANGUAGE:CXX>:-fstack-protector-strong;-fPIE>"
    "$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(-pie -Wl,-z,relro -Wl,-z,now)
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    set(VANTEL_HARDENED ON)
  endif()
endif()
