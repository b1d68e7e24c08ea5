// Console output: the text goes to standard output through a small buffer that is
// written out at every line end, so that a progress line shows at once.
#include "common/classic/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/classic/failure.h"

namespace {

char g_buffer[4096];
size_t g_used = 0;
bool g_at_line_start = true;

void write_out(const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a console that takes nothing more cannot be told so either
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void append(std::string_view text) {
    if (text.empty()) return;
    if (text.size() > sizeof g_buffer - g_used) {
        console_flush();
        if (text.size() > sizeof g_buffer) {
            write_out(text.data(), text.size());
            g_at_line_start = text.back() == '\n';
            return;
        }
    }
    std::memcpy(g_buffer + g_used, text.data(), text.size());
    g_used += text.size();
    g_at_line_start = text.back() == '\n';
}

}  // namespace

void console_flush() {
    write_out(g_buffer, g_used);
    g_used = 0;
}

void print_text(std::string_view text) {
    poll_break();
    append(text);
}

void print_line(std::string_view text) {
    poll_break();
    append(text);
    append("\r\n");
    // A terminal shows each line at once; a file or pipe gets the text in blocks.
    static const bool terminal = isatty(STDOUT_FILENO) == 1;
    if (terminal) console_flush();
}

void print_number(int32_t value) {
    char digits[16];
    int n = 0;
    // Widened so that the most negative value has a magnitude too.
    int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    char text[16];
    int length = 0;
    text[length++] = value < 0 ? '-' : ' ';
    while (n > 0) text[length++] = digits[--n];
    text[length++] = ' ';
    print_text(std::string_view(text, static_cast<size_t>(length)));
}

bool console_at_line_start() { return g_at_line_start; }

namespace {

struct RawMode {
    bool active = false;
    termios found{};
    termios raw{};
};
RawMode g_raw;

}  // namespace

bool terminal_raw_begin(const termios& found, const termios& raw) {
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
    g_raw = RawMode{true, found, raw};
    return true;
}

void terminal_raw_end() {
    if (!g_raw.active) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_raw.found);
    g_raw.active = false;
}

void terminal_suspend() {
    if (g_raw.active) tcsetattr(STDIN_FILENO, TCSANOW, &g_raw.found);
}

void terminal_resume() {
    if (g_raw.active) tcsetattr(STDIN_FILENO, TCSANOW, &g_raw.raw);
}

bool console_is_interactive() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

std::string command_tail_name(int argc, const char* const* argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    size_t start = 0;
    while (start < tail.size() && tail[start] == ' ') ++start;
    std::string name;
    for (size_t i = start; i < tail.size() && tail[i] != '\r'; ++i) {
        const char c = tail[i];
        name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return name;
}
