// Answer lines from standard input: the terminal line editor in non-canonical mode
// (its own echo, the cursor keys, Esc), and buffered reading of a redirected
// input (LF, CR LF or CR end a line).
#include "common/classic/line_input.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "common/classic/console.h"
#include "common/classic/failure.h"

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

size_t character_count(std::string_view text) {
    size_t count = 0;
    for (char c : text) count += is_continuation(static_cast<uint8_t>(c)) ? 0 : 1;
    return count;
}

size_t previous_character(const std::string& text, size_t at) {
    if (at == 0) return 0;
    --at;
    while (at > 0 && is_continuation(static_cast<uint8_t>(text[at]))) --at;
    return at;
}

size_t next_character(const std::string& text, size_t at) {
    if (at >= text.size()) return text.size();
    ++at;
    while (at < text.size() && is_continuation(static_cast<uint8_t>(text[at]))) ++at;
    return at;
}

void move_back(std::string& echo, size_t columns) { echo.append(columns, '\b'); }

// Shows the text from the cursor on, `blanks` blanks over what it no longer
// covers, and puts the terminal's cursor back where the editor's is.
void redraw_tail(const LineEditor& editor, size_t blanks, std::string& echo) {
    const std::string_view tail = std::string_view(editor.text).substr(editor.cursor);
    echo += tail;
    echo.append(blanks, ' ');
    move_back(echo, character_count(tail) + blanks);
}

void insert_text(LineEditor& editor, std::string_view bytes, std::string& echo) {
    editor.text.insert(editor.cursor, bytes);
    editor.cursor += bytes.size();
    echo += bytes;
    redraw_tail(editor, 0, echo);
}

void erase_range(LineEditor& editor, size_t from, size_t to, std::string& echo) {
    move_back(echo, character_count(std::string_view(editor.text).substr(from, editor.cursor - from)));
    editor.text.erase(from, to - from);
    editor.cursor = from;
    redraw_tail(editor, 1, echo);
}

void erase_before_cursor(LineEditor& editor, std::string& echo) {
    if (editor.cursor == 0) return;
    erase_range(editor, previous_character(editor.text, editor.cursor), editor.cursor, echo);
}

void erase_at_cursor(LineEditor& editor, std::string& echo) {
    if (editor.cursor == editor.text.size()) return;
    erase_range(editor, editor.cursor, next_character(editor.text, editor.cursor), echo);
}

void move_left(LineEditor& editor, std::string& echo) {
    if (editor.cursor == 0) return;
    editor.cursor = previous_character(editor.text, editor.cursor);
    move_back(echo, 1);
}

void move_right(LineEditor& editor, std::string& echo) {
    const size_t next = next_character(editor.text, editor.cursor);
    echo += std::string_view(editor.text).substr(editor.cursor, next - editor.cursor);
    editor.cursor = next;
}

void move_home(LineEditor& editor, std::string& echo) {
    move_back(echo, character_count(std::string_view(editor.text).substr(0, editor.cursor)));
    editor.cursor = 0;
}

void move_end(LineEditor& editor, std::string& echo) {
    echo += std::string_view(editor.text).substr(editor.cursor);
    editor.cursor = editor.text.size();
}

void clear_line(LineEditor& editor, std::string& echo) {
    move_home(editor, echo);
    const size_t columns = character_count(editor.text);
    editor.text.clear();
    redraw_tail(editor, columns, echo);
}

void insert_tab(LineEditor& editor, std::string& echo) {
    size_t blanks = 8 - character_count(std::string_view(editor.text).substr(0, editor.cursor)) % 8;
    if (editor.text.size() >= LIMIT) {
        echo += '\a';
        return;
    }
    if (blanks > LIMIT - editor.text.size()) blanks = LIMIT - editor.text.size();
    insert_text(editor, std::string(blanks, ' '), echo);
}

// A character goes in whole once its last byte is there, or not at all.
void insert_byte(LineEditor& editor, uint8_t byte, std::string& echo) {
    if (is_continuation(byte)) {
        if (editor.dropping_character || editor.character.empty()) return;
        editor.character += static_cast<char>(byte);
    } else {
        editor.character.clear();
        editor.dropping_character = editor.text.size() + character_size(byte) > LIMIT;
        if (editor.dropping_character) {
            echo += '\a';
            return;
        }
        editor.character = static_cast<char>(byte);
    }
    if (editor.character.size() < character_size(static_cast<uint8_t>(editor.character[0]))) return;
    insert_text(editor, editor.character, echo);
    editor.character.clear();
}

// The keys this editor knows, by the bytes after ESC.
void apply_sequence(LineEditor& editor, std::string_view body, std::string& echo) {
    if (body == "[D" || body == "OD") move_left(editor, echo);
    if (body == "[C" || body == "OC") move_right(editor, echo);
    if (body == "[H" || body == "OH" || body == "[1~" || body == "[7~") move_home(editor, echo);
    if (body == "[F" || body == "OF" || body == "[4~" || body == "[8~") move_end(editor, echo);
    if (body == "[3~") erase_at_cursor(editor, echo);
}

// Takes a byte while a sequence is coming in; false when the byte is not part of
// it and counts as a key of its own.
bool continue_sequence(LineEditor& editor, uint8_t byte, std::string& echo) {
    if (editor.sequence.size() == 1) {  // right after ESC
        if (byte != '[' && byte != 'O') {
            escape_alone(editor, echo);
            return false;
        }
        editor.sequence += static_cast<char>(byte);
        return true;
    }
    if (byte < 0x20 || byte == KEY_DELETE) {  // a control key cuts the sequence short and counts itself
        editor.sequence.clear();
        return false;
    }
    editor.sequence += static_cast<char>(byte);
    // SS3 ends with its one byte; CSI with a final byte from @ to ~, after
    // parameters and intermediates (0x20 to 0x3F).
    const bool ended = editor.sequence[1] == 'O' || (byte >= 0x40 && byte <= 0x7E);
    if (ended) {
        apply_sequence(editor, std::string_view(editor.sequence).substr(1), echo);
        editor.sequence.clear();
    }
    return true;
}

}  // namespace

void escape_alone(LineEditor& editor, std::string& echo) {
    editor.sequence.clear();
    clear_line(editor, echo);
}

bool escape_pending(const LineEditor& editor) { return editor.sequence.size() == 1; }

EditResult edit_line(LineEditor& editor, uint8_t byte, std::string& echo) {
    if (!editor.sequence.empty() && continue_sequence(editor, byte, echo)) return EditResult::Typing;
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
        erase_before_cursor(editor, echo);
        return EditResult::Typing;
    case KEY_TAB:
        insert_tab(editor, echo);
        return EditResult::Typing;
    case KEY_ESCAPE:
        editor.sequence.assign(1, static_cast<char>(KEY_ESCAPE));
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
    termios found_terminal;  // the settings raw mode replaces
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
    terminal_raw_end();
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

// Waits with the break signals let through until standard input has something
// (true) or `timeout_ms` have passed (false; -1 waits without a limit). A break
// ends the program; Ctrl+Z stops it and the wait goes on after.
bool wait_for_input(int timeout_ms) {
    for (;;) {
        int ready = 1;
        if (!break_requested()) {
            pollfd input{0, POLLIN, 0};
            const timespec limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
            ready = ppoll(&input, 1, timeout_ms < 0 ? nullptr : &limit, &session.previous_mask);
            take_pending_break();
        }
        if (break_requested()) break_session();
        if (ready < 0 && errno == EINTR) {
            poll_stop();
            continue;
        }
        return ready != 0;  // an error shows in the read that follows
    }
}

// One read(2) of standard input once it has something. Returns the bytes read,
// 0 at the end of input; a break or an error ends the program.
size_t read_input(uint8_t* bytes, size_t capacity) {
    for (;;) {
        wait_for_input(-1);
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

// How long an ESC waits for the rest of a sequence before it counts as Esc alone
// (a sequence split by a slow line still comes in whole).
constexpr int ESCAPE_WAIT_MS = 200;

AnswerLine read_terminal_line() {
    termios raw = session.found_terminal;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Ctrl+Z and Ctrl+\ would leave the terminal in this mode; they become plain bytes.
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    if (!terminal_raw_begin(session.found_terminal, raw)) fail_session_os_error(errno);
    console_flush();  // the prompt shows once keys are taken in the new mode
    LineEditor editor;
    for (;;) {
        uint8_t byte = 0;
        if (read_input(&byte, 1) == 0) fail_session(FailureCode::InputPastEnd);
        std::string echo;
        const EditResult result = edit_line(editor, byte, echo);
        // A sequence's bytes come together; an ESC with nothing after it is the Esc key.
        if (escape_pending(editor) && !wait_for_input(ESCAPE_WAIT_MS)) escape_alone(editor, echo);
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
    if (isatty(0) && tcgetattr(0, &session.found_terminal) == 0) {
        line = read_terminal_line();
    } else {
        line = read_redirected_line();
    }
    end_session();
    print_line("");  // the echo of Enter
    return line;
}
