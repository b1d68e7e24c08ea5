// Reading one answer line from standard input: a small line editor for the
// terminal (own echo, Backspace, Delete, Tab, the cursor keys, Esc, Ctrl+C) and
// plain lines from a redirected input.
#pragma once

#include <cstdint>
#include <string>

// The longest answer line, in bytes. A terminal refuses further characters with a
// bell; a longer redirected line is marked too long.
constexpr int ANSWER_LINE_LIMIT = 255;

// The state of the line being typed. The echo keeps the terminal's cursor at
// `cursor`; every character is taken to be one column wide.
struct LineEditor {
    std::string text;
    size_t cursor = 0;                // byte offset in text, at the start of a character
    std::string sequence;             // an escape sequence coming in, ESC first; empty when none
    std::string character;            // the first bytes of a UTF-8 character coming in
    bool dropping_character = false;  // the rest of a UTF-8 character that did not fit
};

enum class EditResult { Typing, Enter, Break, EndOfInput };

// Takes one byte typed at the terminal; appends what must be echoed to `echo`.
// Left, Right, Home, End and Delete (as CSI or SS3 sequences) move and edit;
// any other sequence is dropped whole. ESC followed by anything but "[" or "O"
// is Esc alone: it clears the line, and the byte after it counts as typed.
EditResult edit_line(LineEditor& editor, uint8_t byte, std::string& echo);

// An ESC that nothing followed in time: Esc alone.
void escape_alone(LineEditor& editor, std::string& echo);

// True while the editor holds an ESC and nothing after it.
bool escape_pending(const LineEditor& editor);

struct AnswerLine {
    std::string text;
    bool too_long = false;  // a redirected line beyond ANSWER_LINE_LIMIT
};

// Flushes the console, reads one line and moves the output to the next line.
// Ctrl+C or a break signal ends the program with "*Break*"; the end of input before
// a line is "Input past end of file". The terminal's settings are restored first.
// A redirected input's last line counts even without a line end.
AnswerLine read_answer_line();
