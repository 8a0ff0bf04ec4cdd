# The nodehost program as a user starts it: it finds the plug-in beside itself,
# and its exit statuses are 0, 1 and 2 with one-line errors.
# Run as: cmake -DNODEHOST=path -DWORK=dir [-DEMULATOR=wine] -P nodehost_cli.cmake
function(run expected_status)
  execute_process(COMMAND ${EMULATOR} ${NODEHOST} ${ARGN}
    INPUT_FILE ${input} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "nodehost ${ARGN}: status ${status}, expected ${expected_status}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_one_line text what)
  string(REGEX MATCHALL "\n" lines "${text}")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${what}: expected one line, got ${count}:\n${text}")
  endif()
endfunction()

file(MAKE_DIRECTORY ${WORK})
set(input ${WORK}/empty.jsonl)
file(WRITE ${input} "")

run(0 list)
if(NOT out MATCHES "Compass Vector" OR NOT out MATCHES "v3\\.0\\.0")
  message(FATAL_ERROR "nodehost list did not list the plug-in beside it:\n${out}")
endif()

run(1 --plugin ${WORK}/no-such-module list)
expect_one_line("${err}" "a missing plug-in")

run(2 frobnicate)
expect_one_line("${err}" "an unknown command")

set(input ${WORK}/requests.jsonl)
file(WRITE ${input} "{\"node\": \"Real Power\", \"set\": {\"Base\": 2, \"Exponent\": 10}}\nnot json\n")
run(1 batch)
# Lines are counted by their ends: an answer may hold a ';', CMake's list separator.
string(REGEX MATCHALL "\n" ends "${out}")
list(LENGTH ends count)
string(REGEX MATCH "^[^\n]*" first "${out}")
if(NOT count EQUAL 2 OR NOT first STREQUAL "{\"value\":1024.0}" OR NOT out MATCHES "\n{\"error\":")
  message(FATAL_ERROR "nodehost batch answered:\n${out}")
endif()
message(STATUS "nodehost: list, a missing plug-in, bad usage and batch behave")
