// Start-up of the tools and the wording of a failed write (see tool_start.h).
#include "common/platform/tool_start.h"

#include "common/platform/break_cleanup.h"
#include "common/classic/failure.h"

#include <signal.h>

#include <cerrno>
#include <cstring>

void start_tool(BreakAction action) {
    // Handlers first: a break from here on is a break, whatever comes next.
    if (action == BreakAction::Flag) install_break_flag();
    else install_break_cleanup();
    signal(SIGXFSZ, SIG_IGN);  // inherited by the workers and the children they start
    release_breaks();
}

std::string write_failure_text(int err) {
    if (err == ENOSPC || err == EFBIG || err == EDQUOT) return "disk full";
    return std::strerror(err);
}
