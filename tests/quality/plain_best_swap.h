// The exhaustive register change search, for comparing the pruned one against.
#pragma once

#include "quality/steps.h"

Swap plain_best_swap(const LineTargets& line, const MsxPalette& palette, uint16_t allowed, uint16_t changeable,
                     const RegisterCosts& costs = {});
