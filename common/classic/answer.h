// Answers typed by the user: a text or a number after the "? " prompt, asked again
// after "Redo from start" until the answer can be taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Writes "? ", reads one answer line, returns the text answer.
std::string ask_text();

// Writes "? ", reads one answer line, returns its value.
int32_t ask_number();

enum class NumberVerdict { Value, Redo, Overflow, TypeMismatch };
struct NumberAnswer {
    NumberVerdict verdict;
    int32_t value;  // 0 unless the verdict is Value
};

// A number answer: decimal with blanks ignored, E or D exponent, &H hex, &O or &
// octal, one type suffix (% & ! #). Fractions round to the nearest integer, ties to even.
NumberAnswer parse_number_answer(std::string_view line);

// A text answer: leading blanks skipped; quoted text keeps commas, unquoted text ends
// at a comma (which refuses it) and loses its trailing blanks. Empty when refused.
std::optional<std::string> parse_text_answer(std::string_view line);
