# Instrumentation for the libFuzzer build (VANTEL_FUZZ=ON): every object
# carries coverage counters and the address and undefined-behaviour checks;
# only the fuzz targets link the fuzzer's driver.

option(VANTEL_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)

if(VANTEL_FUZZ)
  set(_vantel_fuzz_flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  add_compile_options(${_vantel_fuzz_flags} -fno-omit-frame-pointer
                      -include ${CMAKE_SOURCE_DIR}/fuzz/source_location_shim.h)
  add_link_options(-fsanitize=address,undefined)
endif()
