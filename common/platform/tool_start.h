// The start of each tool beside the three programs (sc7convert, sc7rom,
// sc7quality, msxdecode, makepicture, sc7metrics), called first thing in main,
// and the wording of a failed write that all of them share.
#pragma once

#include <string>

// What a break does in the tool's own process: only note it (a parent that
// stops its workers), or remove the noted files and end (see break_cleanup.h).
enum class BreakAction { Flag, Cleanup };

// The break handlers set and the break signals let through (a break held back
// by whoever started the tool arrives now, when it is handled), and SIGXFSZ
// ignored: a write past `ulimit -f` fails with EFBIG, reported as "disk full",
// and the run cleans up as after any failed write.
void start_tool(BreakAction action);

// The cause of a failed write as the tools word it: "disk full" for a full
// disk, a quota or the file-size limit, else the system's text.
std::string write_failure_text(int err);
