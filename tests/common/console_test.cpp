// Console output forms, the command tail, and the text of each way of ending.
#include <sys/resource.h>

#include <csignal>

#include <gtest/gtest.h>

#include "common/classic/console.h"
#include "common/classic/display.h"
#include "common/classic/failure.h"
#include "common/classic/files.h"
#include "support/fixture.h"
#include "support/terminal.h"

namespace {

RunResult printed(const std::function<void()>& body) {
    ScratchDir dir;
    return run_in_child(body, dir.path());
}

TEST(Console, NumbersHaveASignPositionAndATrailingBlank) {
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {424, " 424 "}, {-1, "-1 "}, {0, " 0 "}, {17, " 17 "}, {-2147483647 - 1, "-2147483648 "}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(printed([v = value] { print_number(v); console_flush(); }).output, text) << value;
    }
    EXPECT_EQ(printed([] { print_text("line "); print_number(17); print_line(""); }).output, "line  17 \r\n");
}

TEST(Console, CommandTailIsJoinedAndUpperCased) {
    struct Case {
        std::vector<const char*> words;
        std::string name;
    };
    const std::vector<Case> cases = {
        {{"prog", " out512.bmp "}, "OUT512.BMP "},
        {{"prog", "my", "pic.bmp"}, "MY PIC.BMP"},
        {{"prog", "   "}, ""},
        {{"prog"}, ""},
        {{"prog", "dir/\xc3\xa9t\xc3\xa9.bmp"}, "DIR/\xc3\xa9T\xc3\xa9.BMP"},
        {{"prog", "a\tb"}, "A\tB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(command_tail_name(static_cast<int>(c.words.size()), c.words.data()), c.name);
    }
}

TEST(Ending, ReportTextStatusAndLocation) {
    const RunResult run = printed([] {
        set_module_name("REDUC1  ");
        print_text("working");
        fail(FailureCode::DiskFull);
    });
    EXPECT_EQ(run.status, 1);
    // Redirected output: the report and nothing else, no key wait.
    ASSERT_EQ(run.output.size(), std::string("working\r\nDisk full in module REDUC1   at address XXXX:XXXX\r\n").size())
        << run.output;
    const std::string prefix = "working\r\nDisk full in module REDUC1   at address ";
    EXPECT_EQ(run.output.substr(0, prefix.size()), prefix);
    const std::string location = run.output.substr(prefix.size(), 9);
    for (size_t i = 0; i < location.size(); ++i) {
        const char c = location[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        EXPECT_TRUE(i == 4 ? c == ':' : hex) << location;
    }
    EXPECT_EQ(run.output.substr(prefix.size() + 9), "\r\n");
}

TEST(Ending, LocationIsFixedPerCallSite) {
    char first[10], again[10], other[10];
    const auto here = [] { return FailureSite::current(); };
    const FailureSite a = here();
    const FailureSite b = FailureSite::current();
    format_failure_location(a, first);
    format_failure_location(here(), again);
    format_failure_location(b, other);
    EXPECT_STREQ(first, again);
    EXPECT_STRNE(first, other);
}

TEST(Ending, ExitStatusOfEachEnd) {
    EXPECT_EQ(printed([] { end_program(EXIT_DONE); }).status, 0);
    const RunResult stopped = printed([] { stop_program("infile is not a 'BM'"); });
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.output, "infile is not a 'BM'\r\n");
    const RunResult broken = printed([] { print_text("half"); break_program(); });
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.output, "half\r\n*Break*\r\n");
}

TEST(Ending, SignalEndsWithBreakAndWritesBuffers) {
    ScratchDir dir;
    const RunResult run = run_in_child(
        [] {
            install_break_handlers();
            BinaryFile& out = open_binary("out", 1);
            write_at(out, 0, 0x2A, 1);
            raise(SIGTERM);
            for (;;) write_at(out, 1, 0x2B, 1);  // the next file call sees the break
        },
        dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "*Break*\r\n");
    EXPECT_EQ(read_file(dir.file("out")).at(0), 0x2A);
}

TEST(Ending, FailureAtATerminalWaitsForOneKey) {
    // The key comes after the pause: one typed before it would be discarded.
    const ChildRun run = drive(true, {{"Hit any key to return to system", "x", 0, 1500}}, [] {
        set_module_name("REDUC2  ");
        fail(FailureCode::PathNotFound);
    });
    EXPECT_EQ(run.status, 1);
    const std::string report = "\r\nPath not found in module REDUC2   at address ";
    ASSERT_EQ(run.output.rfind(report, 0), 0u) << run.output;
    // The key is neither echoed nor left behind; a line end follows it.
    EXPECT_EQ(run.output.substr(report.size() + 9), "\r\n\r\nHit any key to return to system\r\n");
    EXPECT_TRUE((run.after.c_lflag & ICANON) && (run.after.c_lflag & ECHO)) << "terminal restored";
}

// A break on the progress screen is said there and again on the restored
// screen, which is all the user sees afterwards; Ctrl+\\ is a break as well.
TEST(Ending, BreakOnTheProgressScreenIsShownAgainAfterTheRestore) {
    for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
        const ChildRun run = drive(true, {{"working", "", signal}}, [] {
            display_start();
            print_line("working");
            for (;;) poll_break();
        });
        EXPECT_EQ(run.status, 1) << signal;
        const size_t restored = run.output.rfind("\x1b[?1049l");
        ASSERT_NE(restored, std::string::npos) << signal;
        EXPECT_EQ(run.output.substr(restored + 8), "*Break*\r\n") << signal;
        EXPECT_NE(run.output.find("\x1b[?25h"), std::string::npos) << "cursor shown again, " << signal;
    }
}

// Ctrl+Z on the progress screen gives the terminal back as the program found it
// while the program is stopped; fg (SIGCONT) takes the progress screen up again.
TEST(Ending, StopOnTheProgressScreenGivesTheTerminalBackUntilItGoesOn) {
    const std::string restore = "\x1b[0m\x1b[?25h\x1b[?1049l", enter = "\x1b[?1049h\x1b[?25l";
    const ChildRun run = drive(true, {{"working", "\x1a"}, {restore, "", SIGCONT, 200}, {enter, "\x1c"}}, [] {
        display_start();
        print_line("working");
        for (;;) poll_break();
    });
    EXPECT_EQ(run.status, 1);
    const size_t working = run.output.find("working");
    const size_t stopped = run.output.find(restore, working);
    ASSERT_NE(stopped, std::string::npos) << run.output;
    EXPECT_NE(run.output.find(enter, stopped), std::string::npos) << run.output;
    const size_t ended = run.output.rfind(restore);
    EXPECT_GT(ended, stopped);
    EXPECT_EQ(run.output.substr(ended + restore.size()), "*Break*\r\n");
}

// Ctrl+Z during the key wait puts the terminal back into line mode until the
// program goes on, which takes up raw mode again: one key still ends the wait.
TEST(Ending, StopDuringTheKeyWaitGivesLineModeBack) {
    const ChildRun run = drive(true,
                               {{"Hit any key to return to system", "\x1a", 0, 800},
                                {"", "", SIGCONT, 300, true},
                                {"", "x", 0, 300, true}},
                               [] { fail(FailureCode::DiskFull); });
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.snapshots.size(), 2u);
    EXPECT_TRUE((run.snapshots[0].c_lflag & ICANON) && (run.snapshots[0].c_lflag & ECHO)) << "stopped";
    EXPECT_FALSE(run.snapshots[1].c_lflag & ICANON) << "going on";
    EXPECT_TRUE((run.after.c_lflag & ICANON) && (run.after.c_lflag & ECHO)) << "ended";
}

// When buffers of other files cannot be written out either while a failure
// closes them, the user still sees one report.
TEST(Ending, OneFailureGivesOneReport) {
    ScratchDir dir;
    const RunResult run = run_in_child(
        [] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{10, 10};
            setrlimit(RLIMIT_FSIZE, &limit);
            const Bytes block(100, 0x33);
            write_block_at(open_binary("a", 1), 0, block);
            write_block_at(open_binary("b", 2), 0, block);
            close_file(1);  // its buffer goes out and meets the limit
        },
        dir.path());
    EXPECT_EQ(run.status, 1);
    const size_t first = run.output.find("Disk full in module");
    ASSERT_NE(first, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Disk full", first + 1), std::string::npos) << run.output;
}

TEST(Ending, BreakAtATerminalDoesNotWaitForAKey) {
    const ChildRun run = drive(true, {{"ready", "", SIGHUP}}, [] {
        print_line("ready");
        for (;;) poll_break();
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "ready\r\n*Break*\r\n");
}

}  // namespace
