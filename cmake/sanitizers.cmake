# Sanitizer builds. VANTEL_SANITIZE:
#   OFF     plain build
#   ON      AddressSanitizer + UndefinedBehaviorSanitizer; undefined behaviour
#           aborts instead of printing and carrying on
#   thread  ThreadSanitizer
# Each wants its own build folder (scripts/test_sanitizers.sh uses build-asan
# and build-tsan).

set(VANTEL_SANITIZE OFF CACHE STRING "Sanitizers: OFF, ON (address and undefined behaviour) or thread")
set_property(CACHE VANTEL_SANITIZE PROPERTY STRINGS OFF ON thread)

string(TOLOWER "${VANTEL_SANITIZE}" _vantel_sanitize)
if(_vantel_sanitize STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(VANTEL_SANITIZE)
  set(_vantel_asan_flags -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
  add_compile_options(${_vantel_asan_flags} -fno-omit-frame-pointer)
  add_link_options(${_vantel_asan_flags})
  # GCC's flow analysis of the instrumented code reports reads of unset
  # members inside the standard library's variant and regex that the plain
  # build, compiled from the same sources with the same warnings, does not.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
