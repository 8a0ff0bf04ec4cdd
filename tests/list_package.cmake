# The release package of this build: made by CPack, it holds exactly the files
# of tests/data/package/SYSTEM.txt, under one folder VariousNodes-VERSION-...
# The package is named VariousNodes-VERSION-SYSTEM.zip or .tar.gz, SYSTEM naming
# the build (cmake/install.cmake).
# Run as: cmake -DBUILD=dir -DWORK=dir -DVERSION=x.y.z -DSYSTEM=name -DEXPECTED=file -P list_package.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD}/CPackConfig.cmake -B ${WORK}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
file(GLOB package ${WORK}/*.tar.gz ${WORK}/*.zip)
list(LENGTH package count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack (${status}) made ${count} packages:\n${out}${err}")
endif()

get_filename_component(name ${package} NAME)
if(NOT name MATCHES "^VariousNodes-${VERSION}-${SYSTEM}\\.(zip|tar\\.gz)$")
  message(FATAL_ERROR "the package is named ${name}, not VariousNodes-${VERSION}-${SYSTEM}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${package} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list ${package}")
endif()
string(REPLACE "\n" ";" entries "${listing}")
set(files)
foreach(entry IN LISTS entries)
  if(entry STREQUAL "" OR entry MATCHES "/$")
    continue()
  endif()
  if(NOT entry MATCHES "^VariousNodes-${VERSION}-${SYSTEM}/(.+)$")
    message(FATAL_ERROR "${package}: ${entry} lies outside the folder VariousNodes-${VERSION}-${SYSTEM}")
  endif()
  # The build type names one file of the CMake package.
  string(REGEX REPLACE "VariousNodesTargets-[a-z]+\\.cmake$" "VariousNodesTargets-CONFIG.cmake" file "${CMAKE_MATCH_1}")
  list(APPEND files "${file}")
endforeach()
list(SORT files)
file(STRINGS ${EXPECTED} expected)
list(SORT expected)
if(NOT files STREQUAL expected)
  string(REPLACE ";" "\n  " got "${files}")
  string(REPLACE ";" "\n  " want "${expected}")
  message(FATAL_ERROR "${package} holds\n  ${got}\nnot\n  ${want}")
endif()
message(STATUS "${name}: ${listing}")
