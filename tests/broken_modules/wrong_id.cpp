// A factory that reports another type identifier than the nodes it makes, as
// when an identifier is changed in one place and not in the other.
#include "broken.h"
#include "nodes/real_power.h"

namespace {

class WrongIdPlug final : public plugin::NodePlug<FRealPower> {
 public:
  std::uint32_t GetTypeID() override { return FRealPower::kTypeId + 0x10; }
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 0, .makeBroken = broken::New<WrongIdPlug>};
