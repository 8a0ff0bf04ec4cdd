# `cmake --install`: the plug-in module, the reference host, the stand-in of the
# host's two libraries with the headers the host promises a plug-in, and a CMake
# package (find_package(VariousNodes)) whose imported targets a plug-in links:
#   vn::vorn_promised  the two libraries and the promised headers: what a module builds against
#   vn::vorn, vn::VornUtil  the libraries themselves
#   vn::nodehost       the reference host program, to run and validate a module with
#   vn::VariousNodes   this plug-in module
# and vn_add_module(NAME SOURCES ...), which builds a module and a test that
# validates it (cmake/VariousNodesModule.cmake).
# Every path in the package is relative to its prefix, so an installed tree may be
# moved or unpacked anywhere.
include(CMakePackageConfigHelpers)

set(VN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/VariousNodes)
if(WIN32)
  set(VN_INSTALL_DOCDIR .)
else()
  set(VN_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
endif()

install(TARGETS VornUtil vorn vorn_promised EXPORT VariousNodesTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# Only the promised headers: the stand-in's own additions are for its tools and
# tests, not for a module.
install(DIRECTORY host/include/vorn host/include/vornutil DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS VariousNodes EXPORT VariousNodesTargets LIBRARY DESTINATION ${VN_INSTALL_PLUGINDIR})
# The module's promises, beside it, where nodehost validate finds them.
install(FILES plugin/VariousNodes.rules DESTINATION ${VN_INSTALL_PLUGINDIR})
if(MINGW)
  set(VN_PACKAGE_SYSTEM win32-mingw-reference)
  set(VN_PACKAGE_WHAT "The MinGW-w64 build for 32-bit Windows, for trying the plug-in in the reference
host nodehost under Windows or Wine, and for building modules to try there. Its
bin/VariousNodes.dll is built by MinGW-w64 (GCC) and is not for the real host.")
  set(VN_PACKAGE_HOST "The DLL in this package is not that build: do not copy it into the host.")
elseif(WIN32)
  set(VN_PACKAGE_SYSTEM win32-msvc)
  set(VN_PACKAGE_WHAT "The MSVC build for 32-bit Windows, with the reference host nodehost. Its
bin/VariousNodes.dll was built against the headers and libraries in this package,
the stand-in's, unless whoever built it put the host's own in their place.")
  set(VN_PACKAGE_HOST "The DLL in this package is that build only if it was built against the host's
headers and import libraries; otherwise, rebuild it so before copying it.")
else()
  set(VN_PACKAGE_SYSTEM ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
  set(VN_PACKAGE_WHAT "The ${CMAKE_SYSTEM_NAME} build, for trying the plug-in in the reference host nodehost
and for building modules to try there; lib/VariousNodes.so is not for the host,
which runs on Windows.")
  set(VN_PACKAGE_HOST "No file in this package is that build.")
endif()
# A sanitizer build says so in its name (Linux-x86_64-asan-ubsan) and in its
# INSTALL.txt.
if(VN_SANITIZE)
  set(vn_sanitizer_names)
  set(vn_sanitizer_runtimes)
  set(vn_all_sanitizers address undefined thread leak)
  set(vn_all_names asan ubsan tsan lsan)
  set(vn_all_runtimes libasan8 libubsan1 libtsan2 liblsan0)
  set(vn_all_titles "AddressSanitizer (LeakSanitizer in it)" UndefinedBehaviorSanitizer ThreadSanitizer LeakSanitizer)
  set(vn_sanitizer_titles)
  foreach(sanitizer name runtime title IN ZIP_LISTS vn_all_sanitizers vn_all_names vn_all_runtimes vn_all_titles)
    if(sanitizer IN_LIST VN_SANITIZE)
      list(APPEND vn_sanitizer_names ${name})
      list(APPEND vn_sanitizer_runtimes ${runtime})
      list(APPEND vn_sanitizer_titles "${title}")
    endif()
  endforeach()
  list(JOIN vn_sanitizer_runtimes " " vn_sanitizer_runtimes)
  list(JOIN vn_sanitizer_names "-" vn_sanitizer_names)
  string(APPEND VN_PACKAGE_SYSTEM -${vn_sanitizer_names})
  list(JOIN vn_sanitizer_titles " and " vn_sanitizer_list)
  string(APPEND VN_PACKAGE_WHAT "

Every program and library in it is built with
  ${vn_sanitizer_list}
  (-fsanitize=${vn_sanitizer_flags}),
each halting at its first report, for running a module under them without
building this project. nodehost carries their runtime, so a module of any build
loads into it as it is, with no LD_PRELOAD; module-authors.md says what each
sees of a module built without them. On Debian 12 they need GCC 12's runtimes:
apt-get install ${vn_sanitizer_runtimes}.")
endif()
configure_file(docs/INSTALL.txt ${CMAKE_BINARY_DIR}/INSTALL.txt @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/INSTALL.txt docs/module-authors.md docs/standin.md DESTINATION ${VN_INSTALL_DOCDIR})
# Graphs to start from, for `nodehost render GRAPH.json`; planet.json is the one
# built into nodehost.
install(DIRECTORY examples/graphs DESTINATION ${VN_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.json")
# The example modules, each a project of its own that builds against this
# package alone (docs/module-authors.md).
install(DIRECTORY examples/smooth_step examples/tinted_mask DESTINATION ${VN_INSTALL_DOCDIR}/examples)

if(TARGET nodehost)
  # nodehost finds vorn and VornUtil in the libraries' folder.
  file(RELATIVE_PATH vn_bin_to_lib /root/${CMAKE_INSTALL_BINDIR} /root/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(nodehost PROPERTIES INSTALL_RPATH "$ORIGIN;$ORIGIN/${vn_bin_to_lib}")
  install(TARGETS nodehost EXPORT VariousNodesTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT VariousNodesTargets NAMESPACE vn:: DESTINATION ${VN_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/VariousNodesConfig.cmake.in ${CMAKE_BINARY_DIR}/VariousNodesConfig.cmake
  INSTALL_DESTINATION ${VN_INSTALL_CMAKEDIR})
# A module built against 3.x loads into any host of major version 3; the check
# of the pointer size keeps a 64-bit package from a 32-bit build.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VariousNodesConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VariousNodesConfig.cmake ${CMAKE_BINARY_DIR}/VariousNodesConfigVersion.cmake
              cmake/VariousNodesModule.cmake
  DESTINATION ${VN_INSTALL_CMAKEDIR})

# The release packages (scripts/package.sh makes both): the installed tree as a
# .tar.gz, and from the Windows cross-build as a .zip, each in one folder named
# VariousNodes-VERSION-SYSTEM. The system names the build: Linux-x86_64,
# win32-mingw-reference (MinGW-w64, for the reference host only), win32-msvc.
# INSTALL.txt says what the package is for, and which build belongs in the host.
set(CPACK_PACKAGE_NAME VariousNodes)
set(CPACK_PACKAGE_VENDOR "Various Nodes")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Seven function nodes for the planet-modelling host, with its reference host and SDK")
set(CPACK_RESOURCE_FILE_README ${CMAKE_BINARY_DIR}/INSTALL.txt)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_SYSTEM_NAME ${VN_PACKAGE_SYSTEM})
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
