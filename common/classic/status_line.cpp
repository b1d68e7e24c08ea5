// The status line: carriage return, the text, and "erase to end of line".
#include "common/classic/status_line.h"

#include <unistd.h>

#include <cstdio>

bool status_line_available() { return isatty(STDERR_FILENO) == 1; }

void status_line_show(std::string_view text) {
    std::fprintf(stderr, "\r%.*s\033[K", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

void status_line_clear() {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}
