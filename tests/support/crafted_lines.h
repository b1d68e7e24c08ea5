// Picture lines made to reach a rule of the interlaced converter exactly.
#pragma once

#include "support/fixture.h"

// A dark 512-pixel line (blue, green, red bytes, levels x 32) whose black is
// absorbed: black in register 0 and 14 other colours far apart take 15
// registers, so the next line of the field finds only register 15 free for
// its two new colours.
Bytes fifteen_register_line();
