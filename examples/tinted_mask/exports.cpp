// The five exports a host finds by name: about and version texts, the number of
// factories and each factory by its index. Plain C names; __cdecl on Windows.
#include <new>

#include "tinted_mask.h"
#include "vorn/plugin.h"

#if defined(_WIN32)
#  define MODULE_EXPORT extern "C" __declspec(dllexport)
#  define MODULE_CALL __cdecl
#else
#  define MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#  define MODULE_CALL
#endif

namespace {

// A factory holds no data. The host keeps it for its whole life and never
// deletes it, so it is made once per call to Plugin and never freed here.
class FTintedMaskPlug final : public Plugin {
 public:
  std::uint32_t GetTypeID() override { return FTintedMask::kTypeId; }
  int PlugQueryA() override { return 0; }
  int PlugQueryB() override { return 0; }
  // The node belongs to the host, which deletes it through its virtual destructor.
  Plugged* CreateNode() override { return new (std::nothrow) FTintedMask(); }
  std::string GetName() override { return FTintedMask::kName; }
  int PlugQueryC() override { return 0; }
};

}  // namespace

MODULE_EXPORT const char* MODULE_CALL AboutString() { return "Tinted Mask: a colour laid on where a mask is high.\nAn example module."; }
MODULE_EXPORT const char* MODULE_CALL VersionString() { return "v1.0.0"; }
MODULE_EXPORT float MODULE_CALL Version() { return 1.0f; }
MODULE_EXPORT int MODULE_CALL NumPlugs() { return 1; }
// The export's name is also the name of the interface, which from here on is
// `class Plugin` (and -Wshadow says so).
#if defined(__GNUC__)
#  pragma GCC diagnostic ignored "-Wshadow"
#endif
MODULE_EXPORT class Plugin* MODULE_CALL Plugin(int index) {
  if (index != 0) return nullptr;
  return new (std::nothrow) FTintedMaskPlug();
}
