// Symbol visibility for VornUtil: exported when building the library, imported by
// its users. The same sources build libVornUtil.so and VornUtil.dll.
#pragma once

#if defined(_WIN32)
#  if defined(VORNUTIL_BUILD)
#    define VORNUTIL_API __declspec(dllexport)
#  else
#    define VORNUTIL_API __declspec(dllimport)
#  endif
#else
#  define VORNUTIL_API __attribute__((visibility("default")))
#endif
