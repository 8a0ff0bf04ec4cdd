// The registry and the rows come first: once the export is declared, it hides
// the class.
#include "broken.h"
#include "plugin/registry.h"

#include "plugin/exports.h"

extern "C" {

const char* PLUGIN_CALL AboutString() { return "A deliberately broken plug-in.\nFor the validator's tests."; }

const char* PLUGIN_CALL VersionString() { return "v0.0.0"; }

float PLUGIN_CALL Version() { return 0.0f; }

int PLUGIN_CALL NumPlugs() { return 2; }

class Plugin* PLUGIN_CALL Plugin(int index) {
  if (index == 0) return plugin::MakeFactory(broken::SoundRow());
  if (index == 1) return broken::MakeBrokenFactory();
  return nullptr;
}

}
