// Running a program on a hostile input with a time limit, and learning how it
// ended, what it printed and how much memory it held at most.
#pragma once

#include <string>
#include <vector>

struct BoundedRun {
    int status = -1;         // exit status, or 128 + signal number
    bool timed_out = false;  // killed at the time limit
    long max_rss_kb = 0;     // peak resident size of the child
    double seconds = 0;
    std::string output;      // standard output and standard error together
};

// Runs `program` with `args` in folder `cwd`, `input` on standard input, and
// kills it after `time_limit` seconds.
BoundedRun run_bounded(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                       const std::string& input, int time_limit);
