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

const char* PLUGIN_CALL VersionString() { return "v3.0.0"; }

float PLUGIN_CALL Version() { return 3.0f; }

int PLUGIN_CALL NumPlugs() { return plugin::kNodeCount; }

class Plugin* PLUGIN_CALL Plugin(int index) { return plugin::MakeFactory(index); }

}
