// Child processes for the tools that work on many pictures: workers that report
// one message each through a pipe, a quiet child that runs code which ends its
// process in a private folder, and the private folders themselves.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The processors this process may run on (at least 1).
int available_cores();

// A worker started for job `job`; `message` is the parent's end of its pipe.
struct Worker {
    pid_t pid = -1;
    int message = -1;
    size_t job = 0;
};

// Forks a worker. In the child it returns 0, with `child_message` the write end
// of the pipe and the break cleanup of break_cleanup.h installed; in the parent
// the worker's pid (-1 when fork failed).
pid_t start_worker(size_t job, std::vector<Worker>& running, int& child_message);

// Ends a worker: the message (at most 4 KB of it) through the pipe, then the status.
[[noreturn]] void end_worker(int child_message, std::string_view message, int status);

struct WorkerEnd {
    size_t job = 0;
    int status = -1;  // exit status, or 128 + signal number
    std::string message;
    int signal = 0;   // the signal that ended the worker, 0 when it exited
};

constexpr size_t NO_JOB = static_cast<size_t>(-1);

// Waits until one of the running workers ends and removes it from `running`;
// a signal ends the wait early with job NO_JOB.
WorkerEnd wait_for_worker(std::vector<Worker>& running);

// Forks a child that works in `folder` with standard input from /dev/null and
// its output into `console` (a file in that folder). Returns 0 in the child,
// the pid in the parent, -1 when fork failed.
pid_t start_quiet_child(const std::string& folder, const std::string& console);

// Waits for the child: its exit status, or 128 + signal number.
int wait_for_child(pid_t pid);

// Asks each running worker to stop (SIGTERM).
void stop_workers(const std::vector<Worker>& running);

// A new folder PROGRAM-XXXXXX only this user can enter, under $TMPDIR or /tmp;
// empty on failure.
std::string make_private_folder(const std::string& program);

// Deletes the files in a private folder (it holds no folders), then the folder.
void remove_private_folder(const std::string& folder);
