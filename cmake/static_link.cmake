# The vantel executable carries gRPC, protobuf and abseil inside it: linked
# as shared objects they are some fifty libraries that the dynamic loader
# maps and relocates on every run, which is most of a short command's time.
# The system's TLS, compression, resolver and regular-expression libraries
# stay shared, so their security updates still apply.
#
# Libraries and tests link the shared forms; a target opts in with
# vantel_link_rpc_statically(). VANTEL_RPC_LIBS is what the core libraries
# link: nothing for an opted-in target (it gets the archives instead).

set(VANTEL_RPC_LIBS
  "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:VANTEL_STATIC_RPC>>>:gRPC::grpc++>"
  "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:VANTEL_STATIC_RPC>>>:protobuf::libprotobuf>")

pkg_check_modules(VANTEL_RPC REQUIRED grpc++ protobuf)

function(vantel_link_rpc_statically target)
  set(archives)
  set(shared)
  foreach(name IN LISTS VANTEL_RPC_STATIC_LIBRARIES)
    if(name MATCHES "^(grpc\\+\\+|grpc|gpr|upb|address_sorting|protobuf|absl_.*)$")
      find_library(VANTEL_ARCHIVE_${name} NAMES lib${name}.a REQUIRED)
      list(APPEND archives ${VANTEL_ARCHIVE_${name}})
    else()
      list(APPEND shared ${name})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES archives)
  list(REMOVE_DUPLICATES shared)
  set_property(TARGET ${target} PROPERTY VANTEL_STATIC_RPC ON)
  # The archives refer to each other in cycles: one group resolves them all.
  target_link_libraries(${target} PRIVATE
    "-Wl,--start-group" ${archives} "-Wl,--end-group" ${shared} Threads::Threads ${CMAKE_DL_LIBS})
endfunction()
