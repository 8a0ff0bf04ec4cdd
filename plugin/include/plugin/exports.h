// The plug-in module's five exports, found by the host under these plain names.
#pragma once

#include "vorn/plugin.h"

#if defined(_WIN32)
#  define PLUGIN_EXPORT __declspec(dllexport)
#  define PLUGIN_CALL __cdecl
#else
#  define PLUGIN_EXPORT __attribute__((visibility("default")))
#  define PLUGIN_CALL
#endif

extern "C" {
PLUGIN_EXPORT const char* PLUGIN_CALL AboutString();
PLUGIN_EXPORT const char* PLUGIN_CALL VersionString();
PLUGIN_EXPORT float PLUGIN_CALL Version();
PLUGIN_EXPORT int PLUGIN_CALL NumPlugs();
// The function shares its name with the factory interface; from here on it hides
// the class, which is then named `class Plugin`.
#if defined(__GNUC__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wshadow"
#endif
PLUGIN_EXPORT class Plugin* PLUGIN_CALL Plugin(int index);
#if defined(__GNUC__)
#  pragma GCC diagnostic pop
#endif
}
