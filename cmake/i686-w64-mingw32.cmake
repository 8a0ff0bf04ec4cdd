# Cross-builds for 32-bit Windows with Debian's MinGW-w64; the programs run under
# Wine. The -posix compilers, because the plain names use the win32 thread model,
# which lacks std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE2 arithmetic gives the 64-bit build's results bit for bit; x87 keeps extended
# precision in registers and does not.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# The GCC runtime, libstdc++ and winpthread linked into every binary: the only DLLs
# left to find are the system's and our own.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static")
endforeach()

set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# The reference host's libraries are header-only, so Debian's native packages serve
# the cross build too. Their headers and package files alone are staged, under a
# root that find_package searches; the rest of /usr/include, made for glibc, stays
# out of the cross compiler's sight.
if(NOT CMAKE_IN_TRY_COMPILE)
  set(VN_HEADER_ONLY_ROOT ${CMAKE_BINARY_DIR}/header-only)
  foreach(entry include/nlohmann include/CLI include/glm include/stb
                share/cmake/nlohmann_json share/cmake/CLI11 share/cmake/glm)
    if(EXISTS /usr/${entry} AND NOT EXISTS ${VN_HEADER_ONLY_ROOT}/${entry})
      get_filename_component(parent ${VN_HEADER_ONLY_ROOT}/${entry} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK /usr/${entry} ${VN_HEADER_ONLY_ROOT}/${entry} SYMBOLIC)
    endif()
  endforeach()
  list(APPEND CMAKE_FIND_ROOT_PATH ${VN_HEADER_ONLY_ROOT})
endif()
