# A module may use only what the host promises. The build installed into a fresh
# prefix; tests/promise/module.cpp compiled against the installed headers alone,
# first as it stands (it must compile), then once per case below, each adding one
# use of something not promised, which must fail to compile at that case's line
# with the error given.
# Run as: cmake -DBUILD=dir -DWORK=dir -DCXX=compiler -DSOURCE=module.cpp -P promise_check.cmake

# case name | define | what the compiler must say
set(cases
  "matrix-elements|VN_CASE_MATRIX_ELEMENTS|private"
  "parser-copy|VN_CASE_PARSER_COPY|deleted"
  "parser-assign|VN_CASE_PARSER_ASSIGN|deleted"
  "core-of-its-own|VN_CASE_CORE_OF_ITS_OWN|private"
  "core-copy|VN_CASE_CORE_COPY|deleted"
  "context-position|VN_CASE_CONTEXT_POSITION|private"
  "standin-header|VN_CASE_STANDIN_HEADER|standin/param.h")

file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/sdk
  OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${err}")
endif()

function(compile define)
  set(flags -std=c++20 -fsyntax-only -fno-diagnostics-color -I${WORK}/sdk/include)
  if(define)
    list(APPEND flags -D${define})
  endif()
  execute_process(COMMAND ${CXX} ${flags} ${SOURCE}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  set(status ${status} PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

compile("")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the module that uses only the promise does not compile:\n${output}")
endif()
message(STATUS "uses only the promise: compiles")

set(failures "")
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 define)
  list(GET row 2 expected)
  compile(${define})
  if(status EQUAL 0)
    string(APPEND failures "${name}: compiles, though it uses what the host does not promise\n")
  elseif(NOT output MATCHES "${expected}" OR NOT output MATCHES "case:${name}")
    string(APPEND failures "${name}: fails, but not with \"${expected}\" at its own line:\n${output}\n")
  else()
    message(STATUS "${name}: fails to compile, as it must")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
