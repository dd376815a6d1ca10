# The vantel executable carries gRPC, protobuf and abseil inside it: linked
# as shared objects they are some fifty libraries that the dynamic loader
# maps and relocates on every run, which is most of a short command's time.
# The C++ runtime and RE2 (the one other C++ library) go in as well: their
# symbol lookups were the other half of the loader's work. The system's
# TLS, compression and resolver libraries stay shared, so their security
# updates still apply.
#
# Libraries and tests link the shared forms; a target opts in with
# vantel_link_rpc_statically(). VANTEL_RPC_LIBS is what the core libraries
# link: it resolves per final target, so the archives land after the
# objects that need them.

pkg_check_modules(VANTEL_RPC REQUIRED grpc++ protobuf)

set(vantel_rpc_archives)
set(vantel_rpc_shared)
foreach(name IN LISTS VANTEL_RPC_STATIC_LIBRARIES)
  if(name MATCHES "^(grpc\\+\\+|grpc|gpr|upb|address_sorting|protobuf|re2|absl_.*)$")
    find_library(VANTEL_ARCHIVE_${name} NAMES lib${name}.a REQUIRED)
    list(APPEND vantel_rpc_archives ${VANTEL_ARCHIVE_${name}})
  else()
    list(APPEND vantel_rpc_shared ${name})
  endif()
endforeach()
list(REMOVE_DUPLICATES vantel_rpc_archives)
list(REMOVE_DUPLICATES vantel_rpc_shared)

add_library(vantel_rpc_static INTERFACE)

# TLS and the resolver (libssl, libcrypto, c-ares) are loaded at the first
# gRPC call rather than at start-up: relocating libcrypto alone was a third
# of `vantel --help`. gRPC's archives call them through generated stubs
# (cmake/lazy_libraries.py, src/lib/transport/lazy_libraries.cpp); the
# libraries stay the system's shared ones. x86-64 only: elsewhere they are
# linked the usual way.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(vantel_lazy_names ssl crypto cares)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(vantel_lazy_paths)
  foreach(name IN LISTS vantel_lazy_names)
    find_library(VANTEL_SHARED_${name} NAMES lib${name}.so REQUIRED)
    list(APPEND vantel_lazy_paths ${VANTEL_SHARED_${name}})
  endforeach()
  list(REMOVE_ITEM vantel_rpc_shared ${vantel_lazy_names})
  set(vantel_lazy_dir ${CMAKE_BINARY_DIR}/lazy_libraries)
  add_custom_command(
    OUTPUT ${vantel_lazy_dir}/stubs.S ${vantel_lazy_dir}/tables.cpp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vantel_lazy_dir}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/lazy_libraries.py
      ${vantel_lazy_dir}/stubs.S ${vantel_lazy_dir}/tables.cpp
      --library ${vantel_lazy_paths} --archive ${vantel_rpc_archives}
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/lazy_libraries.py ${vantel_lazy_paths} ${vantel_rpc_archives}
    COMMENT "Writing the stubs of the libraries loaded at the first gRPC call"
    VERBATIM)
  enable_language(ASM)
  add_library(vantel_lazy_stubs OBJECT ${vantel_lazy_dir}/stubs.S ${vantel_lazy_dir}/tables.cpp)
  target_sources(vantel_rpc_static INTERFACE $<TARGET_OBJECTS:vantel_lazy_stubs>)
endif()

# The archives refer to each other in cycles: one group resolves them all.
target_link_libraries(vantel_rpc_static INTERFACE
  "-Wl,--start-group" ${vantel_rpc_archives} "-Wl,--end-group" ${vantel_rpc_shared} Threads::Threads ${CMAKE_DL_LIBS})
target_link_options(vantel_rpc_static INTERFACE -static-libstdc++ -static-libgcc)

# Tens of thousands of relative relocations, packed: the loader reads a few
# kilobytes instead of half a megabyte on every start (glibc 2.36 and later).
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" VANTEL_LINKER_PACKS_RELOCS)
if(VANTEL_LINKER_PACKS_RELOCS)
  target_link_options(vantel_rpc_static INTERFACE "-Wl,-z,pack-relative-relocs")
endif()

set(VANTEL_RPC_LIBS
  "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:VANTEL_STATIC_RPC>>>:gRPC::grpc++>"
  "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:VANTEL_STATIC_RPC>>>:protobuf::libprotobuf>"
  "$<$<BOOL:$<TARGET_PROPERTY:VANTEL_STATIC_RPC>>:vantel_rpc_static>")
set(VANTEL_RE2_LIBS "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:VANTEL_STATIC_RPC>>>:PkgConfig::RE2>")

function(vantel_link_rpc_statically target)
  set_property(TARGET ${target} PROPERTY VANTEL_STATIC_RPC ON)
endfunction()
