// A build without Highway: no vector target, so the planet takes its scalar
// path everywhere.
#include "planet_noise.h"

namespace nodehost::planet_noise {

const std::vector<VectorTarget>& VectorTargets() {
  static const std::vector<VectorTarget> none;
  return none;
}

const VectorTarget* ChosenTarget() { return nullptr; }

}  // namespace nodehost::planet_noise
