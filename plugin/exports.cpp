// The registry comes first: once the export is declared, it hides the class.
#include "plugin/registry.h"

#include "plugin/exports.h"

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>

// The module needs no set-up or tear-down, whatever the reason it is called for.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif

extern "C" {

const char* PLUGIN_CALL AboutString() {
  return "Various useful function nodes plugins.\n"
         "Colour blends, compass vectors, slopes, ocean depth and real powers for planet graphs.";
}

// The project's version, from its one place in CMake: "v3.0.0" and 3.0f.
const char* PLUGIN_CALL VersionString() { return VN_VERSION_TEXT; }

float PLUGIN_CALL Version() { return VN_VERSION_NUMBER; }

int PLUGIN_CALL NumPlugs() { return plugin::kNodeCount; }

class Plugin* PLUGIN_CALL Plugin(int index) { return plugin::MakeFactory(index); }

}
