// Answer rules: number and text answers, and ask_number / ask_text end to end
// with a redirected standard input.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/classic/answer.h"
#include "common/classic/console.h"
#include "common/classic/failure.h"
#include "common/classic/line_input.h"
#include "support/fixture.h"

namespace {

using V = NumberVerdict;

struct NumberCase {
    const char* line;
    NumberVerdict verdict;
    int32_t value;
};

void expect_numbers(const std::vector<NumberCase>& cases) {
    for (const NumberCase& c : cases) {
        const NumberAnswer answer = parse_number_answer(c.line);
        EXPECT_EQ(answer.verdict, c.verdict) << '[' << c.line << ']';
        if (c.verdict == V::Value) {
            EXPECT_EQ(answer.value, c.value) << '[' << c.line << ']';
        }
    }
}

TEST(NumberAnswer, DecimalForms) {
    expect_numbers({
        {"12", V::Value, 12},           {"  -7  ", V::Value, -7},       {"\t+7", V::Value, 7},
        {"", V::Value, 0},              {"   ", V::Value, 0},           {"1 000", V::Value, 1000},
        {"- 1 2 . 5", V::Value, -12},   {"1E3", V::Value, 1000},        {"1e3", V::Value, 1000},
        {"1D3", V::Value, 1000},        {"1d+3", V::Value, 1000},       {"1 E 3", V::Value, 1000},
        {"25E-1", V::Value, 2},         {"1.5e1", V::Value, 15},        {"12345e-2", V::Value, 123},
        {"0.000", V::Value, 0},         {"007", V::Value, 7},           {".5", V::Value, 0},
        {"1.", V::Value, 1},            {"0E99999999999", V::Value, 0}, {"1E-99999999999", V::Value, 0},
        {"-0.4", V::Value, 0},
    });
}

TEST(NumberAnswer, FractionsRoundToNearestTiesToEven) {
    expect_numbers({
        {"2.5", V::Value, 2},         {"3.5", V::Value, 4},          {"-2.5", V::Value, -2},
        {"-3.5", V::Value, -4},       {"0.5", V::Value, 0},          {"1.5", V::Value, 2},
        {"382.5", V::Value, 382},     {"565.5", V::Value, 566},      {"2.49999", V::Value, 2},
        {"2.51", V::Value, 3},        {"0.06", V::Value, 0},         {"0.6", V::Value, 1},
        // Decided on the digits as written: a binary value would be exactly 2.5.
        {"2.50000000000000000000000001", V::Value, 3},
        {"2147483647.4", V::Value, 2147483647},
        {"-2147483648.5", V::Value, -2147483647 - 1},
    });
}

TEST(NumberAnswer, OutsideThirtyTwoBitsIsOverflow) {
    expect_numbers({
        {"2147483647", V::Value, 2147483647},  {"-2147483648", V::Value, -2147483647 - 1},
        {"2147483648", V::Overflow, 0},        {"-2147483649", V::Overflow, 0},
        {"2147483647.5", V::Overflow, 0},      {"99999999999", V::Overflow, 0},
        {"1E10", V::Overflow, 0},              {"1D400", V::Overflow, 0},
        {"&H80000000", V::Overflow, 0},        {"&HFFFFFFFFFFFFFFFFFF", V::Overflow, 0},
        {"1E99999999999", V::Overflow, 0},
    });
}

TEST(NumberAnswer, HexAndOctal) {
    expect_numbers({
        {"&H1F", V::Value, 31},         {"&h1f", V::Value, 31},   {"&O17", V::Value, 15},
        {"&o17", V::Value, 15},         {"&17", V::Value, 15},    {"-&H10", V::Value, -16},
        {" &H7FFFFFFF ", V::Value, 2147483647},                  {"-&H80000000", V::Value, -2147483647 - 1},
        {"&H", V::Redo, 0},             {"&", V::Redo, 0},        {"&O8", V::Redo, 0},
        {"&18", V::Redo, 0},            {"&H1G", V::Redo, 0},     {"&H 1F", V::Redo, 0},
        {"&H1F.5", V::Redo, 0},
    });
}

TEST(NumberAnswer, TypeSuffixes) {
    expect_numbers({
        {"12%", V::Value, 12},          {"-32768%", V::Value, -32768},     {"32767%", V::Value, 32767},
        {"32768%", V::TypeMismatch, 0}, {"99999999999%", V::TypeMismatch, 0},
        {"2.5%", V::TypeMismatch, 0},   {"1E3%", V::TypeMismatch, 0},      {"12.%", V::TypeMismatch, 0},
        {"12&", V::Value, 12},          {"2.5&", V::TypeMismatch, 0},      {"2147483648&", V::Overflow, 0},
        {"&H1F%", V::Value, 31},        {"&HFFFF%", V::TypeMismatch, 0},   {"&H1F&", V::Value, 31},
        {"2.5!", V::Value, 2},          {"2.5#", V::Value, 2},             {"1E3!", V::Value, 1000},
        {"1D3#", V::Value, 1000},       {"1D3!", V::TypeMismatch, 0},      {"1E39!", V::Overflow, 0},
        // Single precision keeps 24 bits: 16777217 becomes 16777216, 2.50000001 becomes 2.5.
        {"16777217!", V::Value, 16777216}, {"16777217#", V::Value, 16777217}, {"16777217", V::Value, 16777217},
        {"2.50000001!", V::Value, 2},   {"2.50000001", V::Value, 3},       {"&H1000001!", V::Value, 16777216},
        {"12% ", V::Value, 12},         {"12 %", V::Redo, 0},              {"12%%", V::Redo, 0},
        {"12%3", V::Redo, 0},           {"2.5%x", V::Redo, 0},
    });
}

TEST(NumberAnswer, RefusedForms) {
    expect_numbers({
        {"12abc", V::Redo, 0},  {"1,2", V::Redo, 0},  {"abc", V::Redo, 0},   {"-", V::Redo, 0},
        {"+", V::Redo, 0},      {".", V::Redo, 0},    {"--7", V::Redo, 0},   {"1.2.3", V::Redo, 0},
        {"1E", V::Redo, 0},     {"1E+", V::Redo, 0},  {"1E3E4", V::Redo, 0}, {"\"12\"", V::Redo, 0},
        {"12,", V::Redo, 0},    {"1 2 x", V::Redo, 0}, {"E3", V::Redo, 0},   {"7-", V::Redo, 0},
    });
}

TEST(TextAnswer, RulesOfTheTextAnswer) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"pic.bmp", "pic.bmp"},
        {"   pic.bmp   ", "pic.bmp"},
        {"\t\n pic.bmp", "pic.bmp"},
        {"My Pic.BMP", "My Pic.BMP"},
        {"\"a,b c\"", "a,b c"},
        {"  \"  padded  \"  ", "  padded  "},
        {"\"no end, here ", "no end, here "},
        {"\"\"", ""},
        {"", ""},
        {"    ", ""},
        {"a\"b", "a\"b"},
        {"pic.bmp\t", "pic.bmp"},
        {"a,b", std::nullopt},
        {"pic.bmp,", std::nullopt},
        {",", std::nullopt},
        {"\"a\"b", std::nullopt},
        {"\"a\",b", std::nullopt},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(parse_text_answer(line), expected) << '[' << line << ']';
}

// Runs `body` in a child whose standard input is `input` through a pipe and whose
// output is captured; the module is RESCALE.
RunResult with_input(const std::string& input, const std::function<void()>& body) {
    ScratchDir dir;
    int in_pipe[2];
    if (pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
    // Small inputs fit the pipe whole, so they are written before the child starts.
    const bool written = write(in_pipe[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
    close(in_pipe[1]);
    if (!written) throw std::runtime_error("short write");
    const RunResult run = run_in_child(
        [&] {
            dup2(in_pipe[0], 0);
            close(in_pipe[0]);
            set_module_name("RESCALE ");
            body();
            end_program(EXIT_DONE);
        },
        dir.path());
    close(in_pipe[0]);
    return run;
}

void print_numbers(int count) {
    for (int i = 0; i < count; ++i) {
        print_number(ask_number());
        print_line("");
    }
}

TEST(AskNumber, RefusedAnswersAreAskedAgain) {
    const RunResult run = with_input("12abc\n1,2\n 1 000 \n", [] { print_numbers(1); });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "? \r\nRedo from start\r\n? \r\nRedo from start\r\n? \r\n 1000 \r\n");
}

TEST(AskNumber, OverflowAndTypeMismatchComeBeforeTheRedo) {
    const RunResult run = with_input("99999999999\n2.5%\n-7\n", [] { print_numbers(1); });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output,
              "? \r\nOverflow\r\nRedo from start\r\n? \r\nType mismatch\r\nRedo from start\r\n? \r\n-7 \r\n");
}

TEST(AskNumber, LineEndsAndTheLastLineWithoutOne) {
    // LF, CR LF and a lone CR each end a line; an empty line is 0.
    const RunResult run = with_input("1\r2\r\n\n3\r\n&H1F", [] { print_numbers(5); });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "? \r\n 1 \r\n? \r\n 2 \r\n? \r\n 0 \r\n? \r\n 3 \r\n? \r\n 31 \r\n");
}

TEST(AskNumber, OverlongLineIsRefused) {
    const std::string digits(ANSWER_LINE_LIMIT + 20, '1');
    const RunResult run = with_input(digits + "\n5\n", [] { print_numbers(1); });
    EXPECT_EQ(run.output, "? \r\nRedo from start\r\n? \r\n 5 \r\n");
}

TEST(AskNumber, EndOfInputIsAFailure) {
    for (const std::string input : {"", "12abc\n"}) {
        const RunResult run = with_input(input, [] { print_numbers(1); });
        EXPECT_EQ(run.status, 1) << input;
        const std::string report = "? \r\nInput past end of file in module RESCALE  at address ";
        EXPECT_EQ(run.output.substr(run.output.size() - report.size() - 11, report.size()), report) << run.output;
    }
}

TEST(AskNumber, ClosedStandardInputIsTheEndOfInput) {
    ScratchDir dir;
    const RunResult run = run_in_child(
        [] {
            close(0);
            set_module_name("RESCALE ");
            ask_number();
        },
        dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output.rfind("? \r\nInput past end of file in module RESCALE  at address ", 0), 0u) << run.output;
}

TEST(AskText, AnswersAndRefusals) {
    const RunResult run = with_input("  pic.bmp  \r\na,b\n\"a,b\"\nout.bmp", [] {
        for (int i = 0; i < 2; ++i) {
            print_text("infile ");
            std::string text = ask_text();
            text.append("]");
            print_line(text);
        }
        print_line(ask_text());
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output,
              "infile ? \r\npic.bmp]\r\n"
              "infile ? \r\nRedo from start\r\n? \r\na,b]\r\n"
              "? \r\nout.bmp\r\n");
}

}  // namespace
