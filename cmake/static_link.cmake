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
