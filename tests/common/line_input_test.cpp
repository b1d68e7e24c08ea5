// The answer line editor: keys and their echo, then whole answers typed at a
// pseudo-terminal and a break while waiting for redirected input.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/classic/answer.h"
#include "common/classic/console.h"
#include "common/classic/failure.h"
#include "common/classic/line_input.h"
#include "support/fixture.h"
#include "support/terminal.h"

namespace {

struct Typed {
    std::string text;
    std::string echo;
    EditResult result = EditResult::Typing;
};

Typed type_keys(const std::string& keys) {
    LineEditor editor;
    Typed typed;
    for (char key : keys) {
        typed.result = edit_line(editor, static_cast<uint8_t>(key), typed.echo);
        if (typed.result != EditResult::Typing) break;
    }
    typed.text = editor.text;
    return typed;
}

TEST(LineEditor, KeysAndTheirEcho) {
    struct Case {
        std::string keys, text, echo;
    };
    const std::vector<Case> cases = {
        {"12\x7f" "3", "13", "12\b \b3"},
        {"12\b\b\b3", "3", "12\b \b\b \b3"},      // Backspace on an empty line echoes nothing
        {"1\t2", "1       2", "1       2"},
        {"12345678\t", "12345678        ", "12345678        "},
        {"\t\x7f", "       ", "        \b \b"},
        {"a\x1b[Ab\x1bOPc\x1b[1;5Cd", "abcd", "abcd"},  // cursor and function keys are swallowed
        {"a\x1b[\bb", "b", "a\b \bb"},                  // a control key cuts a sequence short
        {"\xc3\xa9t\xc3\xa9\x7f", "\xc3\xa9t", "\xc3\xa9t\xc3\xa9\b \b"},
        {"a\x01\x1a\x1c" "b", "ab", "ab"},               // other control keys are ignored
        {"a\x04" "b", "ab", "ab"},                       // Ctrl+D ends only an empty line
    };
    for (const Case& c : cases) {
        const Typed typed = type_keys(c.keys);
        EXPECT_EQ(typed.text, c.text) << c.keys;
        EXPECT_EQ(typed.echo, c.echo) << c.keys;
        EXPECT_EQ(typed.result, EditResult::Typing) << c.keys;
    }
}

// The cursor keys (CSI and SS3 forms) move within the line, Delete takes the
// character under the cursor, Esc alone clears the line, and every edit in the
// middle redraws the rest of the line and puts the cursor back.
TEST(LineEditor, CursorKeysDeleteAndEsc) {
    struct Case {
        std::string keys, text, echo;
    };
    const std::vector<Case> cases = {
        {"abc\x1b" "def", "def", "abc\b\b\b   \b\b\bdef"},
        {"ac\x1b[Db", "abc", "ac\bbc\b"},
        {"bc\x1b[Ha\x1b[Fd", "abcd", "bc\b\babc\b\bbcd"},
        {"ab\x1bOD\x1bOHx", "xab", "ab\b\bxab\b\b"},
        {"abc\x1b[D\x1b[D\x1b[3~", "ac", "abc\b\bc \b\b"},
        {"abc\x1b[D\x7f", "ac", "abc\b\bc \b\b"},
        {"a\x1b[3~\x1b[C\x1b[1~\x1b[D", "a", "a\b"},  // nothing under or before the cursor: no echo
        {"ab\x1b[7~\x1b[4~c", "abc", "ab\b\babc"},
        {"\xc3\xa9\x1b[Dx\x1b[C", "x\xc3\xa9", "\xc3\xa9\bx\xc3\xa9\b\xc3\xa9"},
        {"a\x1b[200~b\x1b[201~", "ab", "ab"},  // unknown sequences go whole
    };
    for (const Case& c : cases) {
        const Typed typed = type_keys(c.keys);
        EXPECT_EQ(typed.text, c.text) << c.keys;
        EXPECT_EQ(typed.echo, c.echo) << c.keys;
    }
    LineEditor editor;
    std::string echo;
    for (char key : std::string("ab\x1b")) edit_line(editor, static_cast<uint8_t>(key), echo);
    EXPECT_TRUE(escape_pending(editor));
    escape_alone(editor, echo);
    EXPECT_EQ(editor.text, "");
    EXPECT_EQ(echo, "ab\b\b  \b\b");
}

TEST(LineEditor, KeysThatEndTheLine) {
    const std::vector<std::pair<std::string, EditResult>> cases = {
        {"12\r", EditResult::Enter}, {"12\n", EditResult::Enter}, {"\r", EditResult::Enter},
        {"12\x03", EditResult::Break}, {"\x04", EditResult::EndOfInput}, {"a\x7f\x04", EditResult::EndOfInput},
        {"\x1b\x03", EditResult::Break},
    };
    for (const auto& [keys, result] : cases) EXPECT_EQ(type_keys(keys).result, result) << keys;
    EXPECT_EQ(type_keys("12\r34").text, "12");
}

TEST(LineEditor, FullLineRefusesMoreWithABell) {
    const std::string full(ANSWER_LINE_LIMIT, 'x');
    Typed typed = type_keys(full + "y");
    EXPECT_EQ(typed.text, full);
    EXPECT_EQ(typed.echo, full + "\a");
    // A Tab fills up to the limit only; a character of several bytes goes in whole or not at all.
    typed = type_keys(full.substr(3) + "\t");
    EXPECT_EQ(typed.text, full.substr(3) + "   ");
    typed = type_keys(full.substr(1) + "\xc3\xa9" + "\x7f" + "\xc3\xa9");
    EXPECT_EQ(typed.text, full.substr(1, ANSWER_LINE_LIMIT - 2) + "\xc3\xa9");
    EXPECT_EQ(typed.echo, full.substr(1) + "\a\b \b\xc3\xa9");
}

// The child's own view of its terminal after the answer.
void print_terminal_mode() {
    termios now{};
    tcgetattr(0, &now);
    const bool line_mode = (now.c_lflag & ICANON) && (now.c_lflag & ECHO);
    print_line(line_mode ? "line mode" : "raw mode");
}

bool line_mode(const termios& settings) { return (settings.c_lflag & ICANON) && (settings.c_lflag & ECHO); }

TEST(TerminalAnswer, BackspaceAndIgnoredSuspendKey) {
    // Ctrl+Z must not stop the program with the terminal in raw mode: it is a plain byte.
    const ChildRun run = drive(true, {{"? ", "12\x7f\x1a" "3\r"}}, [] {
        print_number(ask_number());
        print_line("");
        print_terminal_mode();
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "? 12\b \b3\r\n 13 \r\nline mode\r\n");
}

TEST(TerminalAnswer, TabAndRedoAtTheTerminal) {
    const ChildRun run = drive(true, {{"? ", "a,b\r"}, {"? ", "ab\tc\r"}}, [] { print_line(ask_text() + "|"); });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "? a,b\r\nRedo from start\r\n? ab      c\r\nab      c|\r\n");
}

// At the terminal an ESC that nothing follows at once is the Esc key.
TEST(TerminalAnswer, EscAloneAndCursorKeys) {
    const ChildRun run =
        drive(true, {{"? ", "abc\x1b"}, {"\b\b\b   \b\b\b", "dxf\x1b[D\x1b[De\x1b[3~\r"}},
              [] { print_line(ask_text() + "|"); });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.substr(run.output.size() - 8), "\r\ndef|\r\n") << run.output;
}

// A stop from outside (kill -TSTP) while an answer is typed gives line mode back
// until the program goes on; the answer is then typed on in raw mode.
TEST(TerminalAnswer, StopWhileTypingGivesLineModeBack) {
    const ChildRun run = drive(true,
                               {{"? ", "1"}, {"1", "", SIGTSTP, 100}, {"", "", SIGCONT, 300, true}, {"", "2\r", 0, 300, true}},
                               [] {
                                   print_number(ask_number());
                                   print_line("");
                               });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "? 12\r\n 12 \r\n");
    ASSERT_EQ(run.snapshots.size(), 2u);
    EXPECT_TRUE(line_mode(run.snapshots[0])) << "stopped";
    EXPECT_FALSE(run.snapshots[1].c_lflag & ICANON) << "going on";
}

TEST(TerminalAnswer, CtrlCBreaksAndRestoresTheTerminal) {
    // Ctrl+C flushes what the terminal holds, so it is typed once the echo is seen.
    const ChildRun run = drive(true, {{"? ", "12"}, {"12", "\x03"}}, [] {
        ask_number();
        print_line("not reached");
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "? 12\r\n*Break*\r\n");
    EXPECT_TRUE(line_mode(run.after));
}

TEST(RedirectedAnswer, BreakSignalWhileWaiting) {
    for (int signal : {SIGINT, SIGTERM}) {
        const ChildRun run = drive(false, {{"? ", "", signal}}, [] { ask_number(); });
        EXPECT_EQ(run.status, 1) << signal;
        EXPECT_EQ(run.output, "? \r\n*Break*\r\n") << signal;
    }
}

// An input that is always ready and never ends a line (rescale < /dev/zero)
// still lets the break signals in.
TEST(RedirectedAnswer, BreakSignalEndsAnEndlessAnswer) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const ChildRun run = drive(false, {{"? ", "", signal, 200}}, [] {
            const int zeros = open("/dev/zero", O_RDONLY);
            dup2(zeros, 0);
            close(zeros);
            ask_text();
        });
        EXPECT_EQ(run.status, 1) << signal;
        EXPECT_EQ(run.output, "? \r\n*Break*\r\n") << signal;
        EXPECT_LT(run.seconds_after_steps, 1.0) << "ended within a second of the signal, " << signal;
    }
}

TEST(RedirectedAnswer, CarriageReturnAndLineFeedInSeparateReads) {
    // The second answer is sent only after its prompt, so the LF of the first
    // answer's CR LF arrives in a read of its own and must still be skipped.
    const ChildRun run = drive(false, {{"? ", "42\r"}, {"? ", "\n7\n"}}, [] {
        const int32_t first = ask_number();
        const int32_t second = ask_number();
        print_number(first);
        print_number(second);
        print_line("");
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "? \r\n? \r\n 42  7 \r\n");
}

}  // namespace
