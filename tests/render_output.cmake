# nodehost render as a user meets it when a render does not finish: killed or
# interrupted mid-way, or failing to write, it leaves the previous file as it
# was; a failed write is one error line with the system's reason and status 1.
# Run as: cmake -DNODEHOST=path -DWORK=dir [-DEMULATOR=wine] -P render_output.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(target ${WORK}/map.png)

function(expect_previous_file what)
  file(SHA256 ${target} now)
  if(NOT now STREQUAL previous)
    message(FATAL_ERROR "${what}: ${target} is not the previous file any more")
  endif()
endfunction()

function(temporary_files out)
  file(GLOB found LIST_DIRECTORIES false ${WORK}/.map.png.*.tmp)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${EMULATOR} ${NODEHOST} render -o ${target} --size 16x8 RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the first render failed: ${status}")
endif()
file(SHA256 ${target} previous)

# Killed (CTest's own timeout kills the same way): far from done after 3 s.
execute_process(COMMAND ${EMULATOR} ${NODEHOST} render -o ${target} --size 4096x2048 --threads 1
  TIMEOUT 3 RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(status EQUAL 0)
  message(FATAL_ERROR "the render to be killed finished first")
endif()
expect_previous_file("killed")
temporary_files(left)
if(NOT WIN32_TARGET AND NOT left)
  # The kill came mid-way: the temporary file was being written.
  message(FATAL_ERROR "killed: no temporary file beside ${target}, so the render had not started writing")
endif()
if(left)
  file(REMOVE ${left})
endif()

if(NOT EMULATOR)
  # Ended by any signal that ends a program (Ctrl-C, a hang-up, a closed pipe,
  # an alarm...): the temporary file goes too, and the signal still ends it.
  foreach(signal INT TERM HUP QUIT USR1 USR2 ALRM PIPE)
    execute_process(COMMAND timeout -s ${signal} 1 ${NODEHOST} render -o ${target} --size 4096x2048 --threads 1
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
      message(FATAL_ERROR "the render to be ended by SIG${signal} finished first")
    endif()
    expect_previous_file("SIG${signal}")
    temporary_files(left)
    if(left)
      message(FATAL_ERROR "SIG${signal}: left ${left}")
    endif()
  endforeach()

  # A signal ignored on entry, as nohup ignores SIGHUP, stays ignored.
  execute_process(COMMAND sh -c "trap '' HUP; \"$0\" \"$@\" & pid=$!; sleep 1; kill -HUP $pid; sleep 0.5; \
                                 if kill -0 $pid; then echo alive; kill -KILL $pid; fi; wait $pid"
                          ${NODEHOST} render -o ${target} --size 4096x2048 --threads 1
    OUTPUT_VARIABLE out ERROR_QUIET)
  if(NOT out STREQUAL "alive\n")
    message(FATAL_ERROR "an ignored SIGHUP ended the render: ${out}")
  endif()
  expect_previous_file("an ignored SIGHUP")
  temporary_files(left)
  if(left)
    file(REMOVE ${left})
  endif()

  # A write that fails mid-way: a file size limit of 8 KiB (dash counts in
  # blocks of 512 bytes), well below the map's size, about 55 KiB. SIGXFSZ,
  # which would end the program without a word, is ignored for the write,
  # which then fails with the system's reason; also where the shell set it.
  foreach(trap "" "trap '' XFSZ;")
    execute_process(COMMAND sh -c "ulimit -f 16; ${trap} exec \"$0\" \"$@\""
                            ${NODEHOST} render -o ${target} --size 256x128 --threads 4
      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 1 OR NOT err MATCHES "^nodehost: cannot write \"[^\"]*map.png\": File too large\n$" OR out)
      message(FATAL_ERROR "a failed write (${trap}): status ${status}\n${out}${err}")
    endif()
    expect_previous_file("a failed write")
    temporary_files(left)
    if(left)
      message(FATAL_ERROR "a failed write: left ${left}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE ${WORK})
message(STATUS "nodehost render: killed, signalled and failed renders leave the previous file")
