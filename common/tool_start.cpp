// Start-up of the tools and the wording of a failed write (see tool_start.h).
#include "common/tool_start.h"

#include "common/break_cleanup.h"
#include "common/failure.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

void start_tool(BreakAction action) {
    // Handlers first: a break from here on is a break, whatever comes next.
    if (action == BreakAction::Flag) install_break_flag();
    else install_break_cleanup();
    signal(SIGXFSZ, SIG_IGN);  // inherited by the workers and the children they start
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one, as the lower ones are open by now.
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) _exit(1);  // nowhere safe to say so
    }
    release_breaks();
}

std::string write_failure_text(int err) {
    if (err == ENOSPC || err == EFBIG || err == EDQUOT) return "disk full";
    return std::strerror(err);
}
