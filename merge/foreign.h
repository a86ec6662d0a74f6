// Captures of another tape: the one sharing the smallest part of the frames it could share with
// the others, when that part is not more than half (the rule in alignment.h).
#pragma once

#include <vector>

#include "merge/alignment.h"
#include "merge/lanes.h"

namespace merge {

// Sets result.foreign, .matched and .comparable to that capture's, where there is one.
void FindForeign(const lanes::Tape& tape, const std::vector<lanes::Capture>& lanes, int captures,
                 AlignResult& result);

}  // namespace merge
