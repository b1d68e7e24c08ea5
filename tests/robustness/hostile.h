// Shared by the hostile-input tests: a run of one program on one input file in a
// fresh folder, judged by the rules of verdict.h.
#pragma once

#include <string>

#include "robustness/verdict.h"
#include "support/fixture.h"

// rescale's answers for an input "in.bmp" and an output "out.bmp".
std::string rescale_answers(const std::string& mode, const std::string& height, const std::string& width);
// Mode 3 with a small target: every path of the passes runs, quickly.
std::string small_rescale_answers();

struct HostileRun {
    BoundedRun run;
    std::string problem;  // empty when every rule held
    Ending ending = Ending::Unknown;
    std::string last_line;
};

// Writes `input` as "in.bmp" into a fresh folder and runs the program on it
// (rescale with `answers`).
HostileRun run_hostile(Program program, const Bytes& input, const std::string& answers = small_rescale_answers());
