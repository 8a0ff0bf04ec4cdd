# Fails unless a Windows DLL exports exactly the five entry points, undecorated,
# and imports from vorn.dll, VornUtil.dll and system DLLs only (so no MinGW
# runtime DLL). Reads the tables with llvm-readobj:
#   cmake -DREADOBJ=llvm-readobj-14 -DMODULE=path -P check_coff_exports.cmake
# With -DMSVC_RUNTIME=ON, MSVC's runtime DLLs, which the host shares, count as
# the system's.
# or checks listings saved from it:
#   cmake -DEXPORTS=file -DIMPORTS=file -P check_coff_exports.cmake

cmake_minimum_required(VERSION 3.25)

function(read_table option file out)
  if(DEFINED MODULE)
    execute_process(COMMAND ${READOBJ} ${option} ${MODULE}
      OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "cannot read the ${option} of ${MODULE}")
    endif()
  else()
    file(READ ${file} listing)
  endif()
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()

# The Name: field of each block of the given kind ("Export"; "Import", which
# also takes in "DelayImport"); a block without a name, an export by ordinal
# only, counts as "(unnamed)".
function(block_names listing kind out)
  string(REGEX MATCHALL "${kind} {[^}]*}" blocks "${listing}")
  set(names)
  foreach(block IN LISTS blocks)
    if(block MATCHES "\n *Name: ([^\n]*)")
      list(APPEND names "${CMAKE_MATCH_1}")
    else()
      list(APPEND names "(unnamed)")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

read_table(--coff-exports "${EXPORTS}" exports_listing)
read_table(--coff-imports "${IMPORTS}" imports_listing)
set(subject "${MODULE}${EXPORTS}")

block_names("${exports_listing}" Export exports)
list(SORT exports)
set(expected AboutString NumPlugs Plugin Version VersionString)
if(NOT exports STREQUAL expected)
  message(FATAL_ERROR "wrong exports: ${subject} exports [${exports}], expected [${expected}]")
endif()

block_names("${imports_listing}" Import imports)
set(system_dll "^(kernel32|user32|advapi32|ntdll|msvcrt|ucrtbase|api-ms-win-.*)\\.dll$")
if(MSVC_RUNTIME)
  string(APPEND system_dll "|^(msvcp140|vcruntime140|vcruntime140_1|ucrtbase)d?\\.dll$")
endif()
set(foreign)
foreach(dll IN LISTS imports)
  string(TOLOWER "${dll}" lower)
  if(NOT dll MATCHES "^(vorn|VornUtil)\\.dll$" AND NOT lower MATCHES "${system_dll}")
    list(APPEND foreign ${dll})
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "foreign imports: ${subject} imports from [${foreign}], neither the host's nor the system's")
endif()
foreach(host_dll vorn.dll VornUtil.dll)
  if(NOT host_dll IN_LIST imports)
    message(FATAL_ERROR "missing import: ${subject} does not import ${host_dll}: imports [${imports}]")
  endif()
endforeach()
message(STATUS "exports [${exports}], imports [${imports}]")
