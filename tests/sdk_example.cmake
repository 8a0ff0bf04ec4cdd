# The SDK as a module author uses it: the project installed into a fresh prefix,
# which is then moved (an install must not depend on where it was made), and each
# example module installed with it built from the moved package alone, with the
# package's vn_add_module, and validated by the installed nodehost at strictness
# 10 through the test that vn_add_module made.
# Under a sanitizer Smooth Step is built with it too, and Tinted Mask without it:
# a module of either build loads into a sanitizer's nodehost as it is
# (docs/module-authors.md).
# Each module exports the five entry points and nothing else (hidden
# visibility), as check_exports.cmake (nm) or check_coff_exports.cmake
# (llvm-readobj, for a DLL) reads it.
# Run as: cmake -DBUILD=dir -DSOURCE=dir -DWORK=dir -DCXX=compiler [-DTOOLCHAIN=file]
#               [-DEMULATOR=wine] [-DSANITIZE=address,undefined] (-DNM=nm | -DREADOBJ=llvm-readobj)
#               -P sdk_example.cmake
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
foreach(file IN LISTS package_files)
  file(READ ${file} text)
  foreach(path ${BUILD} ${SOURCE} ${WORK})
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
set(plain_flags "-Wall -Wextra -Wpedantic -Wshadow -Werror")
set(sanitized_flags "${plain_flags}")
if(SANITIZE)
  string(APPEND sanitized_flags " -fsanitize=${SANITIZE}")
endif()
file(GLOB nodehost ${prefix}/bin/nodehost ${prefix}/bin/nodehost.exe)
if(NOT nodehost)
  message(FATAL_ERROR "no installed nodehost under ${prefix}/bin")
endif()
# The examples as the package holds them: beside the documentation, which on
# Windows is the top of the package.
file(GLOB examples_dir LIST_DIRECTORIES true ${prefix}/share/doc/VariousNodes/examples ${prefix}/examples)
foreach(example SmoothStep:smooth_step:sanitized TintedMask:tinted_mask:plain)
  string(REPLACE ":" ";" example ${example})
  list(GET example 0 name)
  list(GET example 1 folder)
  list(GET example 2 build_kind)
  set(flags "${${build_kind}_flags}")
  if(NOT IS_DIRECTORY "${examples_dir}/${folder}")
    message(FATAL_ERROR "the package holds no examples/${folder} (${examples_dir})")
  endif()
  set(build ${WORK}/example-${folder})
  run("configuring ${folder}" ${CMAKE_COMMAND} -S ${examples_dir}/${folder} -B ${build} -G Ninja
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_PREFIX_PATH=${prefix} ${toolchain} "-DCMAKE_CXX_FLAGS=${flags}")
  run("building ${folder}" ${CMAKE_COMMAND} --build ${build})
  file(GLOB module ${build}/${name}.so ${build}/${name}.dll)
  if(NOT module)
    message(FATAL_ERROR "${folder} built no ${name}.so or ${name}.dll, with no lib before the name")
  endif()
  if(READOBJ)
    run("the exports of ${name}" ${CMAKE_COMMAND} -DREADOBJ=${READOBJ} -DMODULE=${module}
        -P ${CMAKE_CURRENT_LIST_DIR}/check_coff_exports.cmake)
  elseif(NM AND NOT module MATCHES "\\.dll$")
    run("the exports of ${name}" ${CMAKE_COMMAND} -DNM=${NM} -DMODULE=${module}
        -P ${CMAKE_CURRENT_LIST_DIR}/check_exports.cmake)
  else()
    message(STATUS "no tool to read the exports of ${module}: they go unchecked")
  endif()
  # The test that vn_add_module made, which runs the installed nodehost on it.
  run("ctest in ${folder}" ${CMAKE_CTEST_COMMAND} --test-dir ${build} -V)
  if(NOT out MATCHES "Validating [^\n]*${name}[^\n]*: strictness 10," OR NOT out MATCHES "PASSED: [0-9]+ of [0-9]+"
     OR NOT out MATCHES "100% tests passed, 0 tests failed out of 1")
    message(FATAL_ERROR "${name}Validates did not validate ${name} at strictness 10:\n${out}")
  endif()
  # What docs/module-authors.md shows `nodehost list` print for Tinted Mask is
  # what it prints (Wine's console output is not compared).
  if(name STREQUAL "TintedMask" AND NOT EMULATOR)
    file(GLOB doc ${prefix}/share/doc/VariousNodes/module-authors.md)
    set(validated "${out}")
    run("nodehost list of ${name}" ${nodehost} --plugin ${module} list)
    file(READ ${doc} page)
    string(FIND "${page}" "```text\n${out}```" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the installed module-authors.md does not show what nodehost list prints for ${name}:\n${out}")
    endif()
    set(out "${validated}")
  endif()
endforeach()
# Tinted Mask's promises, copied beside the module by vn_add_module, are held.
if(NOT out MATCHES "promise: \"Tinted Mask\", double in \\[0, 1\\]")
  message(FATAL_ERROR "the rules beside TintedMask were not read:\n${out}")
endif()
# The installed nodehost finds the installed plug-in by itself.
run("nodehost list" ${EMULATOR} ${nodehost} list)
if(NOT out MATCHES "Compass Vector")
  message(FATAL_ERROR "the installed nodehost did not find the installed plug-in:\n${out}")
endif()
message(STATUS "the example modules build against the moved package and validate")
