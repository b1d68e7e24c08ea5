// What every run of a program must look like, whatever its input: an end with
// status 0 or 1 in time and in bounded memory, only the program's own lines, and
// an ending (normal end, refusal or failure report) that agrees with the status
// and with the files left behind.
#pragma once

#include <string>

#include "robustness/bounded_run.h"

enum class Program { Reduc1, Reduc2, Rescale };

const char* program_name(Program program);
std::string program_path(Program program);

// Memory a run may hold at most (sanitizer builds included).
constexpr long MAX_RSS_KB = 256 * 1024;
// Seconds a run may take before it counts as hanging.
constexpr int TIME_LIMIT = 20;

// How a run ended, by its last line.
enum class Ending { Normal, Refusal, Failure, Unknown };

// The ending that the output shows; `last` receives the last line.
Ending ending_of(Program program, const std::string& output, std::string* last);

// Empty when the run keeps every rule; otherwise what is wrong. `dir` is the
// folder it ran in, which held only its input "in.bmp" before the run.
std::string verdict(Program program, const BoundedRun& run, const std::string& dir);
