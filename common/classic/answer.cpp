// Answers after the "? " prompt: the rules that turn an answer line into a text or
// a number, and the asking again after "Redo from start".
#include "common/classic/answer.h"

#include <cstdlib>

#include "common/classic/console.h"
#include "common/classic/line_input.h"
#include "common/classic/reals.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t skip_blanks(std::string_view line, size_t at) {
    while (at < line.size() && is_blank(line[at])) ++at;
    return at;
}

constexpr int64_t EXPONENT_CAP = 1000000;     // far beyond any value that fits
constexpr uint64_t BASED_CAP = 1ULL << 33;     // likewise for &H and &O digits
constexpr int64_t INT32_LIMIT = 2147483648LL;  // magnitude of the lowest value

// A number as written in the answer. A decimal number is digits × 10^exponent.
struct ScannedNumber {
    bool negative = false;
    bool based = false;            // &H, &O or & form
    uint64_t based_value = 0;      // held at BASED_CAP once it is larger
    std::string digits;            // significant digits, leading zeros dropped
    int64_t exponent = 0;
    bool integer_form = true;      // written without decimal point and exponent
    bool double_exponent = false;  // exponent written with D
    size_t end = 0;                // just past the number's last character
};

int digit_value(char c, int base) {
    int value = 16;
    if (is_digit(c)) value = c - '0';
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    return value < base ? value : -1;
}

// `at` is on the '&'. No blanks are allowed inside these forms.
bool scan_based(std::string_view line, size_t at, ScannedNumber& number) {
    size_t i = at + 1;
    int base = 8;
    if (i < line.size() && (line[i] == 'H' || line[i] == 'h')) {
        base = 16;
        ++i;
    } else if (i < line.size() && (line[i] == 'O' || line[i] == 'o')) {
        ++i;
    }
    size_t first = i;
    for (; i < line.size() && digit_value(line[i], base) >= 0; ++i) {
        uint64_t value = number.based_value * static_cast<uint64_t>(base) +
                         static_cast<uint64_t>(digit_value(line[i], base));
        number.based_value = value < BASED_CAP ? value : BASED_CAP;
    }
    number.based = true;
    number.end = i;
    return i > first;
}

// An optionally signed integer after E or D; blanks between its characters are ignored.
bool scan_exponent(std::string_view line, size_t at, ScannedNumber& number) {
    size_t i = skip_blanks(line, at);
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
        negative = line[i] == '-';
        ++i;
    }
    int64_t value = 0;
    bool any = false;
    for (;;) {
        size_t j = skip_blanks(line, i);
        if (j >= line.size() || !is_digit(line[j])) break;
        value = value * 10 + (line[j] - '0');
        if (value > EXPONENT_CAP) value = EXPONENT_CAP;
        any = true;
        i = j + 1;
        number.end = i;
    }
    number.exponent += negative ? -value : value;
    return any;
}

bool scan_decimal(std::string_view line, size_t at, ScannedNumber& number) {
    size_t i = at;
    bool any_digit = false;
    bool point = false;
    int64_t fraction_digits = 0;
    for (;;) {
        size_t j = skip_blanks(line, i);
        if (j >= line.size()) break;
        char c = line[j];
        if (is_digit(c)) {
            any_digit = true;
            if (!number.digits.empty() || c != '0') number.digits += c;
            if (point) ++fraction_digits;
        } else if (c == '.' && !point) {
            point = true;
            number.integer_form = false;
        } else {
            break;
        }
        i = j + 1;
        number.end = i;
    }
    if (!any_digit) return false;
    number.exponent = -fraction_digits;
    size_t j = skip_blanks(line, i);
    if (j < line.size() && (line[j] == 'E' || line[j] == 'e' || line[j] == 'D' || line[j] == 'd')) {
        number.integer_form = false;
        number.double_exponent = line[j] == 'D' || line[j] == 'd';
        return scan_exponent(line, j + 1, number);
    }
    return true;
}

std::optional<int32_t> signed_value(bool negative, int64_t magnitude) {
    if (magnitude > (negative ? INT32_LIMIT : INT32_LIMIT - 1)) return std::nullopt;
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

// The exact value rounded to the nearest integer, ties to even; empty when it does
// not fit in 32 bits. Decimal digits are rounded as written, with no binary step.
std::optional<int32_t> exact_value(const ScannedNumber& number) {
    if (number.based) return signed_value(number.negative, static_cast<int64_t>(number.based_value));
    const std::string& digits = number.digits;
    const int64_t size = static_cast<int64_t>(digits.size());
    if (size == 0) return 0;
    const int64_t whole = size + number.exponent;  // digits before the decimal point
    if (whole > 10) return std::nullopt;
    int64_t magnitude = 0;
    for (int64_t k = 0; k < whole; ++k) {
        const int digit = k < size ? digits[static_cast<size_t>(k)] - '0' : 0;  // past the digits: zeros of the exponent
        magnitude = magnitude * 10 + digit;
    }
    if (whole >= 0 && whole < size) {  // below 0.1 (whole < 0) rounds to 0
        const char first = digits[static_cast<size_t>(whole)];
        const bool beyond = digits.find_first_not_of('0', static_cast<size_t>(whole) + 1) != std::string::npos;
        if (first > '5' || (first == '5' && (beyond || magnitude % 2 == 1))) ++magnitude;
    }
    return signed_value(number.negative, magnitude);
}

// The number as a constant of single (!) or double (#) precision, correctly rounded.
Real typed_value(const ScannedNumber& number, char suffix) {
    if (number.based) {
        const int64_t magnitude = static_cast<int64_t>(number.based_value);
        const int64_t value = number.negative ? -magnitude : magnitude;
        return suffix == '!' ? static_cast<Real>(static_cast<float>(value)) : static_cast<Real>(value);
    }
    int64_t exponent = number.exponent;
    if (exponent > EXPONENT_CAP) exponent = EXPONENT_CAP;
    if (exponent < -EXPONENT_CAP) exponent = -EXPONENT_CAP;
    std::string text;
    if (number.negative) text += '-';
    text += number.digits.empty() ? "0" : number.digits;
    text += 'e';
    text += std::to_string(exponent);
    if (suffix == '!') return std::strtof(text.c_str(), nullptr);
    return std::strtod(text.c_str(), nullptr);
}

NumberAnswer value_answer(std::optional<int32_t> value) {
    if (!value) return {NumberVerdict::Overflow, 0};
    return {NumberVerdict::Value, *value};
}

// Applies the type suffix: % and & take integers only, % within 16 bits; ! does not
// go with a D exponent.
NumberAnswer typed_answer(const ScannedNumber& number, char suffix) {
    constexpr NumberAnswer mismatch{NumberVerdict::TypeMismatch, 0};
    switch (suffix) {
    case '%': {
        if (!number.integer_form) return mismatch;
        std::optional<int32_t> value = exact_value(number);
        if (!value || *value < -32768 || *value > 32767) return mismatch;
        return {NumberVerdict::Value, *value};
    }
    case '&':
        if (!number.integer_form) return mismatch;
        return value_answer(exact_value(number));
    case '!':
        if (number.double_exponent) return mismatch;
        return value_answer(try_round_to_int32(typed_value(number, suffix)));
    case '#':
        return value_answer(try_round_to_int32(typed_value(number, suffix)));
    default:
        return value_answer(exact_value(number));
    }
}

bool is_suffix(char c) { return c == '%' || c == '&' || c == '!' || c == '#'; }

}  // namespace

NumberAnswer parse_number_answer(std::string_view line) {
    constexpr NumberAnswer redo{NumberVerdict::Redo, 0};
    size_t at = skip_blanks(line, 0);
    if (at == line.size()) return {NumberVerdict::Value, 0};
    ScannedNumber number;
    if (line[at] == '+' || line[at] == '-') {
        number.negative = line[at] == '-';
        at = skip_blanks(line, at + 1);
    }
    const bool scanned = at < line.size() && line[at] == '&' ? scan_based(line, at, number)
                                                               : scan_decimal(line, at, number);
    if (!scanned) return redo;
    size_t rest = number.end;
    char suffix = 0;
    if (rest < line.size() && is_suffix(line[rest])) suffix = line[rest++];
    if (skip_blanks(line, rest) != line.size()) return redo;
    return typed_answer(number, suffix);
}

std::optional<std::string> parse_text_answer(std::string_view line) {
    size_t at = 0;
    while (at < line.size() && (is_blank(line[at]) || line[at] == '\n')) ++at;
    if (at < line.size() && line[at] == '"') {
        const size_t close = line.find('"', at + 1);
        if (close == std::string_view::npos) return std::string(line.substr(at + 1));
        if (skip_blanks(line, close + 1) != line.size()) return std::nullopt;
        return std::string(line.substr(at + 1, close - at - 1));
    }
    if (line.find(',', at) != std::string_view::npos) return std::nullopt;
    size_t end = line.size();
    while (end > at && is_blank(line[end - 1])) --end;
    return std::string(line.substr(at, end - at));
}

std::string ask_text() {
    for (;;) {
        print_text("? ");
        AnswerLine line = read_answer_line();
        if (!line.too_long) {
            std::optional<std::string> text = parse_text_answer(line.text);
            if (text) return *text;
        }
        print_line("Redo from start");
    }
}

int32_t ask_number() {
    for (;;) {
        print_text("? ");
        AnswerLine line = read_answer_line();
        NumberAnswer answer = line.too_long ? NumberAnswer{NumberVerdict::Redo, 0} : parse_number_answer(line.text);
        switch (answer.verdict) {
        case NumberVerdict::Value:
            return answer.value;
        case NumberVerdict::Overflow:
            print_line("Overflow");
            break;
        case NumberVerdict::TypeMismatch:
            print_line("Type mismatch");
            break;
        case NumberVerdict::Redo:
            break;
        }
        print_line("Redo from start");
    }
}
