# Fails unless `nodehost render` of the Windows build, run under the emulator,
# writes the very bytes that the native build's writes for the same map: the
# planet and the nodes give the same pixels on both. Skipped (the output says
# SKIP) when there is no native build to compare with.
#   cmake -DEMULATOR=wine -DPROGRAM=nodehost.exe -DNATIVE=nodehost -DWORK=dir -P compare_nodehost_render.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${NATIVE}")
  message(STATUS "SKIP: no native nodehost at ${NATIVE}; build the debug preset first")
  return()
endif()

file(MAKE_DIRECTORY "${WORK}")
function(render out)
  execute_process(COMMAND ${ARGN} render -o "${out}" --size 192x96 --threads 3 RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "`${ARGN} render` failed: ${status}")
  endif()
endfunction()

render("${WORK}/native.png" "${NATIVE}")
render("${WORK}/windows.png" ${EMULATOR} "${PROGRAM}")
file(SHA256 "${WORK}/native.png" native)
file(SHA256 "${WORK}/windows.png" windows)
if(NOT windows STREQUAL native)
  message(FATAL_ERROR "the maps differ; both are in ${WORK}: native.png, windows.png")
endif()
