// Breaks (Ctrl+C, Ctrl+\, SIGTERM, SIGHUP) in the tools that work on many pictures. The
// parent only notes the break and stops its workers; a worker removes what it
// has not finished (staged outputs, its private folder), ends the child it
// waits for, and ends with status 130.
#pragma once

#include <sys/types.h>

#include <string>

constexpr int BREAK_STATUS = 130;

// Parent: the signals set a flag (and interrupt a wait).
void install_break_flag();
bool break_flagged();

// Worker: the signals remove the noted paths and end the process.
void install_break_cleanup();

// Notes a file (or an empty-once-cleaned folder) to remove at a break, or
// forgets it again. Any path the system takes fits (up to PATH_MAX bytes with
// its end, as no system call takes a longer one); up to 64 are noted at once.
// False, with nothing noted, for a longer path (nothing can be made under it
// either) or a full table.
bool remove_at_break(const std::string& path, bool folder = false);
void keep_at_break(const std::string& path);

// The child to end before removing (its files may still be open); -1 for none.
void end_at_break(pid_t child);

// Holds the break signals back (they arrive at release) around steps that must
// not be cut: a set of renames, a temporary file and its note, a fork.
void hold_breaks();
void release_breaks();
