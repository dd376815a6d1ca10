# cmake -P: moves the debug information of an installed PROGRAM into
# DEBUG_DIR/.build-id/xx/yyyy.debug and strips the program as Debian's
# packaging does (also .comment and .note, which nothing reads at run time),
# leaving a link to the debug file.

execute_process(COMMAND readelf -n "${PROGRAM}" OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${PROGRAM} has no build id")
endif()
set(debug_file "${DEBUG_DIR}/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
get_filename_component(debug_dir "${debug_file}" DIRECTORY)
file(MAKE_DIRECTORY "${debug_dir}")
execute_process(COMMAND "${OBJCOPY}" --only-keep-debug --compress-debug-sections "${PROGRAM}" "${debug_file}"
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${STRIP}" --remove-section=.comment --remove-section=.note "${PROGRAM}"
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${OBJCOPY}" --add-gnu-debuglink=${debug_file} "${PROGRAM}" COMMAND_ERROR_IS_FATAL ANY)
