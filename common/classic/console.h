// Console output with the system's line ends and number form, and the command tail.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>
#include <string_view>

void print_line(std::string_view text);   // the text, then CR LF
void print_text(std::string_view text);   // the text, no line end
void print_number(int32_t value);         // sign position, digits, one blank

// Writes out what the console layer holds back; called before reading and at the end.
void console_flush();

// True when the last character written ended a line (or nothing was written yet).
bool console_at_line_start();

// True when both standard input and standard output are terminals.
bool console_is_interactive();

// Raw keyboard mode on standard input's terminal: `raw` is in force until
// terminal_raw_end puts back `found`, the settings the program found. A stop
// (Ctrl+Z) puts `found` back meanwhile (terminal_suspend) and takes `raw` up
// again after (terminal_resume). False when the settings cannot be set.
bool terminal_raw_begin(const termios& found, const termios& raw);
void terminal_raw_end();
void terminal_suspend();
void terminal_resume();

// The input file name: the arguments joined by single blanks, leading blanks
// skipped, a to z upper-cased, everything else (trailing blanks too) kept.
std::string command_tail_name(int argc, const char* const* argv);
