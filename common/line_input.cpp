// Answer lines from standard input: the terminal line editor in non-canonical mode,
// and buffered reading of a redirected input (LF, CR LF or CR end a line).
#include "common/line_input.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "common/console.h"
#include "common/failure.h"

namespace {

constexpr uint8_t KEY_BREAK = 0x03;
constexpr uint8_t KEY_END = 0x04;
constexpr uint8_t KEY_BACKSPACE = 0x08;
constexpr uint8_t KEY_TAB = 0x09;
constexpr uint8_t KEY_ESCAPE = 0x1B;
constexpr uint8_t KEY_DELETE = 0x7F;
constexpr size_t LIMIT = ANSWER_LINE_LIMIT;

bool is_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Bytes of the UTF-8 character that begins with `lead`.
size_t character_size(uint8_t lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

size_t character_count(const std::string& text) {
    size_t count = 0;
    for (char c : text) count += is_continuation(static_cast<uint8_t>(c)) ? 0 : 1;
    return count;
}

void erase_character(LineEditor& editor, std::string& echo) {
    std::string& text = editor.text;
    if (text.empty()) return;
    while (!text.empty() && is_continuation(static_cast<uint8_t>(text.back()))) text.pop_back();
    if (!text.empty()) text.pop_back();
    echo += "\b \b";
}

void insert_tab(LineEditor& editor, std::string& echo) {
    size_t blanks = 8 - character_count(editor.text) % 8;
    if (editor.text.size() >= LIMIT) {
        echo += '\a';
        return;
    }
    if (blanks > LIMIT - editor.text.size()) blanks = LIMIT - editor.text.size();
    editor.text.append(blanks, ' ');
    echo.append(blanks, ' ');
}

void insert_byte(LineEditor& editor, uint8_t byte, std::string& echo) {
    if (is_continuation(byte)) {
        // Room for the whole character was checked at its lead byte.
        if (editor.dropping_character || editor.text.size() >= LIMIT) return;
    } else {
        editor.dropping_character = editor.text.size() + character_size(byte) > LIMIT;
        if (editor.dropping_character) {
            echo += '\a';
            return;
        }
    }
    editor.text += static_cast<char>(byte);
    echo += static_cast<char>(byte);
}

// Cursor and function keys arrive as ESC sequences; they are swallowed.
bool swallow_escape(LineEditor& editor, uint8_t byte) {
    if (editor.escape_state == 1) {
        editor.escape_state = (byte == '[' || byte == 'O') ? 2 : 0;
        return byte >= 0x20;
    }
    if (byte < 0x20) {  // a control key cuts the sequence short and counts itself
        editor.escape_state = 0;
        return false;
    }
    if (byte >= 0x40 && byte <= 0x7E) editor.escape_state = 0;
    return true;
}

}  // namespace

EditResult edit_line(LineEditor& editor, uint8_t byte, std::string& echo) {
    if (editor.escape_state != 0 && swallow_escape(editor, byte)) return EditResult::Typing;
    switch (byte) {
    case KEY_BREAK:
        return EditResult::Break;
    case KEY_END:
        return editor.text.empty() ? EditResult::EndOfInput : EditResult::Typing;
    case '\r':
    case '\n':
        return EditResult::Enter;
    case KEY_BACKSPACE:
    case KEY_DELETE:
        erase_character(editor, echo);
        return EditResult::Typing;
    case KEY_TAB:
        insert_tab(editor, echo);
        return EditResult::Typing;
    case KEY_ESCAPE:
        editor.escape_state = 1;
        return EditResult::Typing;
    default:
        if (byte >= 0x20) insert_byte(editor, byte, echo);
        return EditResult::Typing;
    }
}

namespace {

// What reading a line changed, to be put back on every way out. The break signals
// are held back while a line is read, except during the wait for input: a break is
// seen where it is tested, never halfway through an echo (whose output would end
// the program with the terminal still in non-canonical mode).
struct InputSession {
    sigset_t previous_mask;
    termios saved_terminal;
    bool terminal_changed = false;
};
InputSession session;

sigset_t break_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : BREAK_SIGNALS) sigaddset(&set, signal_number);
    return set;
}

void begin_session() {
    const sigset_t blocked = break_signal_set();
    sigprocmask(SIG_BLOCK, &blocked, &session.previous_mask);
}

// ppoll on an input that is always ready (a file, /dev/zero) returns with the
// signals blocked again before a pending one is delivered: let it in here.
void take_pending_break() {
    sigset_t pending;
    if (sigpending(&pending) != 0) return;
    for (const int signal_number : BREAK_SIGNALS) {
        if (sigismember(&pending, signal_number) != 1) continue;
        sigset_t held;
        sigprocmask(SIG_SETMASK, &session.previous_mask, &held);
        sigprocmask(SIG_SETMASK, &held, nullptr);
        return;
    }
}

void end_session() {
    if (session.terminal_changed) tcsetattr(0, TCSANOW, &session.saved_terminal);
    session.terminal_changed = false;
    sigprocmask(SIG_SETMASK, &session.previous_mask, nullptr);
}

[[noreturn]] void break_session() {
    end_session();
    break_program();
}

[[noreturn]] void fail_session(FailureCode code, FailureSite site = FailureSite::current()) {
    end_session();
    fail(code, site);
}

[[noreturn]] void fail_session_os_error(int err, FailureSite site = FailureSite::current()) {
    end_session();
    fail_os_error(err, site);
}

// One read(2) of standard input, after waiting with the break signals let through.
// Returns the bytes read, 0 at the end of input; a break or an error ends the program.
size_t read_input(uint8_t* bytes, size_t capacity) {
    for (;;) {
        if (!break_requested()) {
            pollfd input{0, POLLIN, 0};
            ppoll(&input, 1, nullptr, &session.previous_mask);
            take_pending_break();
        }
        if (break_requested()) break_session();
        ssize_t got = read(0, bytes, capacity);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno == EBADF) return 0;  // no standard input at all: nothing to read
        if (errno != EINTR && errno != EAGAIN) fail_session_os_error(errno);
    }
}

// Redirected input is read in blocks into this buffer; nothing else reads it.
uint8_t input_buffer[4096];
size_t buffer_next = 0;
size_t buffer_end = 0;
bool after_carriage_return = false;  // an LF right after a CR belongs to that line end

bool next_buffered_byte(uint8_t& byte) {
    if (buffer_next == buffer_end) {
        buffer_end = read_input(input_buffer, sizeof input_buffer);
        buffer_next = 0;
        if (buffer_end == 0) return false;
    }
    byte = input_buffer[buffer_next++];
    return true;
}

AnswerLine read_redirected_line() {
    console_flush();
    AnswerLine line;
    bool any = false;
    uint8_t byte = 0;
    while (next_buffered_byte(byte)) {
        bool skip = after_carriage_return && byte == '\n';
        after_carriage_return = byte == '\r';
        if (skip) continue;
        if (byte == '\n' || byte == '\r') return line;
        any = true;
        if (line.text.size() < LIMIT) {
            line.text += static_cast<char>(byte);
        } else {
            line.too_long = true;
        }
    }
    // A last line without its line end still counts; nothing at all is the end.
    if (!any) fail_session(FailureCode::InputPastEnd);
    return line;
}

AnswerLine read_terminal_line() {
    termios raw = session.saved_terminal;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Ctrl+Z and Ctrl+\ would leave the terminal in this mode; they become plain bytes.
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    if (tcsetattr(0, TCSANOW, &raw) != 0) fail_session_os_error(errno);
    session.terminal_changed = true;
    console_flush();  // the prompt shows once keys are taken in the new mode
    LineEditor editor;
    for (;;) {
        uint8_t byte = 0;
        if (read_input(&byte, 1) == 0) fail_session(FailureCode::InputPastEnd);
        std::string echo;
        const EditResult result = edit_line(editor, byte, echo);
        if (!echo.empty()) {
            print_text(echo);
            console_flush();
        }
        if (result == EditResult::Break) break_session();
        if (result == EditResult::EndOfInput) fail_session(FailureCode::InputPastEnd);
        if (result == EditResult::Enter) return AnswerLine{editor.text, false};
    }
}

}  // namespace

AnswerLine read_answer_line() {
    begin_session();
    AnswerLine line;
    if (isatty(0) && tcgetattr(0, &session.saved_terminal) == 0) {
        line = read_terminal_line();
    } else {
        line = read_redirected_line();
    }
    end_session();
    print_line("");  // the echo of Enter
    return line;
}
