// A module that ends the process while it loads, as a static initialiser does
// that gives up on a missing file: the listing of the checks then lists nothing.
#include <cstdlib>

#include "broken.h"

namespace {

[[maybe_unused]] const int kQuits = (std::exit(0), 0);  // the fault

}  // namespace

const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = nullptr};
