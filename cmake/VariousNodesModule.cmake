# vn_add_module: a plug-in module built against the VariousNodes SDK, and a CTest
# test that validates it with the package's nodehost.
#
#   vn_add_module(NAME SOURCES file... [RULES file] [STRICTNESS n])
#
# NAME is the target and the file's name: a shared module (a DLL on Windows)
# without a "lib" prefix, as the host loads it by its path, with only the five
# exports visible (hidden visibility, inline functions hidden too, and on ELF
# systems a version script), linked to vn::vorn_promised. RULES copies the
# module's promises beside it as NAME.rules, where `nodehost validate` finds
# them. The test, NAMEValidates, runs `nodehost validate --plugin` on the module
# at STRICTNESS (1 to 10; default 5); a cross build's emulator
# (CMAKE_CROSSCOMPILING_EMULATOR) runs it. The helper enables testing in the
# directory that calls it.
macro(vn_add_module)
  # A macro, as enable_testing() holds for the scope it is called in.
  enable_testing()
  vn_add_module_and_test(${ARGV})
endmacro()

function(vn_add_module_and_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "RULES;STRICTNESS" "SOURCES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vn_add_module(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "vn_add_module(${name}): no SOURCES")
  endif()
  if(NOT DEFINED arg_STRICTNESS)
    set(arg_STRICTNESS 5)
  elseif(NOT arg_STRICTNESS MATCHES "^([1-9]|10)$")
    message(FATAL_ERROR "vn_add_module(${name}): STRICTNESS is 1 to 10, not ${arg_STRICTNESS}")
  endif()

  add_library(${name} MODULE ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE vn::vorn_promised)
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(NOT WIN32 AND NOT APPLE)
    # Hidden visibility does not reach the standard library's templates, which its
    # headers mark as default (clang++ exports their instantiations): a version
    # script keeps everything but the five exports local.
    set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.map)
    file(WRITE ${map} "{\n  global: AboutString; VersionString; Version; NumPlugs; Plugin;\n  local: *;\n};\n")
    target_link_options(${name} PRIVATE "LINKER:--version-script=${map}")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()

  if(DEFINED arg_RULES)
    cmake_path(ABSOLUTE_PATH arg_RULES BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE rules)
    if(NOT EXISTS ${rules})
      message(FATAL_ERROR "vn_add_module(${name}): no rules file ${rules}")
    endif()
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${rules} $<TARGET_FILE_DIR:${name}>/${name}.rules
      VERBATIM)
  endif()

  # A package built without the reference host has no test to offer.
  if(NOT TARGET vn::nodehost)
    message(WARNING "vn_add_module(${name}): this VariousNodes package holds no nodehost: no test validates ${name}")
    return()
  endif()
  # An imported program is not run through the emulator by CTest: name it here.
  add_test(NAME ${name}Validates
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:vn::nodehost> validate --strictness ${arg_STRICTNESS}
            --plugin $<TARGET_FILE:${name}>)
endfunction()
