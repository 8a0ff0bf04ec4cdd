// Symbol visibility for vorn: exported when building the library, imported by its
// users. The same sources build libvorn.so and vorn.dll.
#pragma once

#if defined(_WIN32)
#  if defined(VORN_BUILD)
#    define VORN_API __declspec(dllexport)
#  else
#    define VORN_API __declspec(dllimport)
#  endif
#else
#  define VORN_API __attribute__((visibility("default")))
#endif
