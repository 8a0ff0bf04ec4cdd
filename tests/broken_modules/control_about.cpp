// A module whose about text carries control characters, as a text copied from a
// terminal does: the validator shows them escaped, never raw.
#include "broken.h"

const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = nullptr, .about = "\x1b[31mRed\x07 module\n"};
