// The registry and the rows come first: once the export is declared, it hides
// the class.
#include "broken.h"
#include "plugin/registry.h"

int broken::RowCount() { return kModule.makeBroken != nullptr ? 2 : 1; }

Plugin* broken::Row(int index) {
  if (index == 0) return plugin::MakeFactory(kModule.soundRow);
  if (index == 1 && kModule.makeBroken != nullptr) return kModule.makeBroken();
  return nullptr;
}

#include "plugin/exports.h"

extern "C" {

const char* PLUGIN_CALL AboutString() { return broken::kModule.about; }

const char* PLUGIN_CALL VersionString() { return "v1.0.0"; }

float PLUGIN_CALL Version() { return 1.0f; }

int PLUGIN_CALL NumPlugs() { return broken::RowCount(); }

class Plugin* PLUGIN_CALL Plugin(int index) {
  return broken::kModule.plugin != nullptr ? broken::kModule.plugin(index) : broken::Row(index);
}

}
