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

#include "common/answer.h"
#include "common/console.h"
#include "common/failure.h"
#include "common/line_input.h"
#include "support/fixture.h"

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

// A child process fed from a pseudo-terminal (when `terminal`) or a pipe. Each step
// waits until its text shows in the output after the previous step's text, then its
// keys are written or its signal is sent.
struct Step {
    std::string wait_for;
    std::string keys;
    int signal = 0;
};

struct ChildRun {
    int status = -1;
    std::string output;
    termios after{};  // the terminal's settings once the child has ended
};

[[noreturn]] void run_body(int fd, const std::function<void()>& body) {
    dup2(fd, 0);
    if (fd > 2) close(fd);
    set_module_name("RESCALE ");
    install_break_handlers();
    body();
    end_program(EXIT_DONE);
}

ChildRun drive(bool terminal, const std::vector<Step>& steps, const std::function<void()>& body) {
    ScratchDir dir;
    int master = -1;
    int slave = -1;
    int out_pipe[2] = {-1, -1};
    int in_pipe[2] = {-1, -1};
    std::string slave_name;
    if (terminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pty");
        slave_name = ptsname(master);
        slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);  // held open to read the settings at the end
        termios settings{};
        tcgetattr(slave, &settings);
        settings.c_oflag &= static_cast<tcflag_t>(~ONLCR);  // the output as the program wrote it
        tcsetattr(slave, TCSANOW, &settings);
    } else if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        if (terminal) {
            setsid();
            const int fd = open(slave_name.c_str(), O_RDWR);  // the new session's controlling terminal
            dup2(fd, 1);
            dup2(fd, 2);
            run_body(fd, body);
        }
        dup2(out_pipe[1], 1);
        dup2(out_pipe[1], 2);
        close(out_pipe[0]);
        close(in_pipe[1]);
        run_body(in_pipe[0], body);
    }
    const int input = terminal ? master : in_pipe[1];
    const int output = terminal ? master : out_pipe[0];
    if (!terminal) {
        close(out_pipe[1]);
        close(in_pipe[0]);
    }
    ChildRun run;
    size_t done = 0;
    size_t seen = 0;  // where the next step's text is looked for
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        pollfd ready{output, POLLIN, 0};
        if (poll(&ready, 1, ended ? 0 : 20) > 0 && (ready.revents & POLLIN)) {
            char buffer[512];
            const ssize_t n = read(output, buffer, sizeof buffer);
            if (n > 0) {
                run.output.append(buffer, static_cast<size_t>(n));
                continue;
            }
        }
        if (ended) break;
        while (done < steps.size() && run.output.find(steps[done].wait_for, seen) != std::string::npos) {
            const Step& step = steps[done++];
            seen = run.output.find(step.wait_for, seen) + step.wait_for.size();
            if (step.signal != 0) kill(pid, step.signal);
            if (!step.keys.empty() && write(input, step.keys.data(), step.keys.size()) < 0) ADD_FAILURE() << "write";
        }
        int wstatus = 0;
        if (waitpid(pid, &wstatus, WNOHANG) == pid) {
            run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
            ended = true;  // what is still in the pipe or terminal is read once more
        } else if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            ADD_FAILURE() << "child hung; output so far: " << run.output;
            break;
        }
    }
    if (terminal) {
        tcgetattr(slave, &run.after);
        close(slave);
        close(master);
    } else {
        close(in_pipe[1]);
        close(out_pipe[0]);
    }
    return run;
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
