# The SDK as a module author uses it: the project installed into a fresh prefix,
# which is then moved (an install must not depend on where it was made), the
# example module built against the moved package alone, and validated by the
# installed nodehost.
# Under a sanitizer the example is built with it too, as docs/module-authors.md
# tells an author to.
# Run as: cmake -DBUILD=dir -DEXAMPLE=dir -DWORK=dir -DCXX=compiler [-DTOOLCHAIN=file]
#               [-DEMULATOR=wine] [-DSANITIZE=address,undefined] -P sdk_example.cmake
function(run what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/installed)
file(RENAME ${WORK}/installed ${WORK}/moved)
set(prefix ${WORK}/moved)

# Only the promised headers, and no path of the build machine in the package.
if(EXISTS ${prefix}/include/standin)
  message(FATAL_ERROR "the stand-in's own headers were installed")
endif()
file(GLOB_RECURSE package_files ${prefix}/*.cmake)
if(NOT package_files)
  message(FATAL_ERROR "no CMake package under ${prefix}")
endif()
get_filename_component(source_dir ${EXAMPLE}/../.. ABSOLUTE)
foreach(file IN LISTS package_files)
  file(READ ${file} text)
  foreach(path ${BUILD} ${source_dir} ${WORK})
    string(FIND "${text}" "${path}" at)
    if(at GREATER -1)
      message(FATAL_ERROR "${file} names ${path}")
    endif()
  endforeach()
endforeach()

set(toolchain)
if(TOOLCHAIN)
  # A cross toolchain confines find_package to its own root: the package is
  # named by its folder.
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DVariousNodes_DIR=${prefix}/lib/cmake/VariousNodes)
else()
  set(toolchain -DCMAKE_CXX_COMPILER=${CXX})
endif()
set(flags "-Wall -Wextra -Wpedantic -Wshadow -Werror")
if(SANITIZE)
  string(APPEND flags " -fsanitize=${SANITIZE}")
endif()
run("configuring the example" ${CMAKE_COMMAND} -S ${EXAMPLE} -B ${WORK}/example -G Ninja -DCMAKE_BUILD_TYPE=Debug
    -DCMAKE_PREFIX_PATH=${prefix} ${toolchain} "-DCMAKE_CXX_FLAGS=${flags}")
run("building the example" ${CMAKE_COMMAND} --build ${WORK}/example)

file(GLOB module ${WORK}/example/SmoothStep.so ${WORK}/example/SmoothStep.dll)
file(GLOB nodehost ${prefix}/bin/nodehost ${prefix}/bin/nodehost.exe)
if(NOT module OR NOT nodehost)
  message(FATAL_ERROR "no module (${module}) or no installed nodehost (${nodehost})")
endif()
run("nodehost validate" ${EMULATOR} ${nodehost} validate --strictness 3 --plugin ${module})
if(NOT out MATCHES "PASSED: ")
  message(FATAL_ERROR "nodehost validate printed:\n${out}")
endif()
# The installed nodehost finds the installed plug-in by itself.
run("nodehost list" ${EMULATOR} ${nodehost} list)
if(NOT out MATCHES "Compass Vector")
  message(FATAL_ERROR "the installed nodehost did not find the installed plug-in:\n${out}")
endif()
message(STATUS "the example module builds against the moved package and validates")
