// The progress screen on a terminal. The alternate screen stands for the
// graphics mode, a 24-bit foreground colour for text colour register 15, and the
// terminal's rows and columns for the 40 x 25 grid. Without a terminal on
// standard output nothing is sent, and the text goes out as plain lines.
#include "common/classic/display.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/classic/console.h"

namespace {

bool g_showing = false;
constexpr const char* ENTER = "\x1b[?1049h\x1b[?25l\x1b[2J\x1b[H";  // alternate screen, cursor hidden, cleared
constexpr const char* RESTORE = "\x1b[0m\x1b[?25h\x1b[?1049l";  // colours, cursor, then the primary screen
char g_colour[32] = "";  // the text colour sequence last sent

// Control sequences go out after the text the console layer still holds, so
// that both arrive in the order they were given.
void send(const char* sequence) {
    console_flush();
    size_t size = std::strlen(sequence);
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, sequence, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a terminal that takes nothing more cannot be told so either
        sequence += n;
        size -= static_cast<size_t>(n);
    }
}

// A 6-bit component (0 to 63) as an 8-bit one, rounded.
int eight_bits(int component) {
    const int c = component < 0 ? 0 : component > 63 ? 63 : component;
    return (c * 255 + 31) / 63;
}

}  // namespace

void display_start() {
    if (g_showing || isatty(STDOUT_FILENO) != 1) return;
    g_showing = true;
    send(ENTER);
}

void display_set_text_colour(int red, int green, int blue) {
    if (!g_showing) return;
    char sequence[32];
    std::snprintf(sequence, sizeof sequence, "\x1b[38;2;%d;%d;%dm", eight_bits(red), eight_bits(green), eight_bits(blue));
    std::memcpy(g_colour, sequence, sizeof g_colour);
    send(sequence);
}

void display_clear() {
    if (g_showing) send("\x1b[2J\x1b[H");
}

void display_move_to_row(int row) {
    if (!g_showing) return;
    char sequence[24];
    std::snprintf(sequence, sizeof sequence, "\x1b[%d;1H", row < 1 ? 1 : row);
    send(sequence);
}

bool display_restore() {
    if (!g_showing) return false;
    g_showing = false;
    g_colour[0] = '\0';
    send(RESTORE);
    return true;
}

void display_suspend() {
    if (g_showing) send(RESTORE);
}

void display_resume() {
    if (!g_showing) return;
    send(ENTER);
    send(g_colour);
}
