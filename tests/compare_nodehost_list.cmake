# Fails unless `nodehost list` of the Windows build, run under the emulator,
# prints what the native build's prints, line endings aside. Skipped (the output
# says SKIP) when there is no native build to compare with.
#   cmake -DEMULATOR=wine -DPROGRAM=nodehost.exe -DNATIVE=nodehost -P compare_nodehost_list.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${NATIVE}")
  message(STATUS "SKIP: no native nodehost at ${NATIVE}; build the debug preset first")
  return()
endif()

function(run_list out)
  execute_process(COMMAND ${ARGN} list OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "`${ARGN} list` failed: ${status}")
  endif()
  string(REPLACE "\r\n" "\n" listing "${listing}")
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()

run_list(native "${NATIVE}")
run_list(windows ${EMULATOR} "${PROGRAM}")
if(windows STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} list printed nothing")
endif()
if(NOT windows STREQUAL native)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/nodehost_list_native.txt "${native}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/nodehost_list_windows.txt "${windows}")
  message(FATAL_ERROR "the listings differ; both are in ${CMAKE_CURRENT_BINARY_DIR}:\n"
                      "nodehost_list_native.txt, nodehost_list_windows.txt")
endif()
