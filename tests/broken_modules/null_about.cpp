// A module whose AboutString answers null, as an export does that hands out a
// text it has not set up. The validator can check nothing else of it.
#include "broken.h"

const broken::Module broken::kModule = {.soundRow = 0, .makeBroken = nullptr, .about = nullptr};
