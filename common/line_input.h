// Reading one answer line from standard input: a small line editor for the
// terminal (own echo, Backspace, Tab, Ctrl+C) and plain lines from a redirected input.
#pragma once

#include <cstdint>
#include <string>

// The longest answer line, in bytes. A terminal refuses further characters with a
// bell; a longer redirected line is marked too long.
constexpr int ANSWER_LINE_LIMIT = 255;

// The state of the line being typed.
struct LineEditor {
    std::string text;
    int escape_state = 0;        // 0 none, 1 after ESC, 2 inside a CSI or SS3 sequence
    bool dropping_character = false;  // the rest of a UTF-8 character that did not fit
};

enum class EditResult { Typing, Enter, Break, EndOfInput };

// Takes one byte typed at the terminal; appends what must be echoed to `echo`.
EditResult edit_line(LineEditor& editor, uint8_t byte, std::string& echo);

struct AnswerLine {
    std::string text;
    bool too_long = false;  // a redirected line beyond ANSWER_LINE_LIMIT
};

// Flushes the console, reads one line and moves the output to the next line.
// Ctrl+C or a break signal ends the program with "*Break*"; the end of input before
// a line is "Input past end of file". The terminal's settings are restored first.
// A redirected input's last line counts even without a line end.
AnswerLine read_answer_line();
