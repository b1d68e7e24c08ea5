// The progress screen on a real pseudo-terminal: the output is replayed on a
// small terminal model that knows exactly the control sequences the program may
// send, and the screens are checked as a user would see them.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "reference.h"
#include "support/fixture.h"

namespace {

constexpr int ROWS = 25;
constexpr int COLUMNS = 80;

struct Colour {
    int red = -1, green = -1, blue = -1;  // -1: the terminal's default
    bool operator==(const Colour&) const = default;
};

struct Cell {
    char text = ' ';
    Colour colour;
};

using Screen = std::array<std::array<Cell, COLUMNS>, ROWS>;

struct Terminal {
    Screen primary{}, alternate{};
    bool on_alternate = false;
    bool cursor_hidden = false;
    int row = 0, column = 0;
    int saved_row = 0, saved_column = 0;  // the cursor of the primary screen
    Colour colour;
    std::vector<Screen> cleared;  // the alternate screen as each clearing found it
    std::vector<Screen> left;     // the alternate screen as the return to the primary one found it
    std::string unknown;          // control sequences the model does not know
};

Screen& screen(Terminal& t) { return t.on_alternate ? t.alternate : t.primary; }

void line_feed(Terminal& t) {
    if (++t.row < ROWS) return;
    Screen& s = screen(t);
    for (int r = 1; r < ROWS; ++r) s[r - 1] = s[r];
    s[ROWS - 1] = {};
    t.row = ROWS - 1;
}

std::vector<int> parameters(const std::string& body) {
    std::vector<int> numbers;
    size_t at = 0;
    while (at <= body.size()) {
        const size_t end = body.find(';', at);
        numbers.push_back(std::atoi(body.substr(at, end - at).c_str()));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return numbers;
}

void control_sequence(Terminal& t, const std::string& body, char final) {
    if (body == "?1049" && final == 'h') {
        t.on_alternate = true;
        t.alternate = {};
        t.saved_row = t.row;
        t.saved_column = t.column;
    } else if (body == "?1049" && final == 'l') {
        t.left.push_back(t.alternate);
        t.on_alternate = false;
        t.row = t.saved_row;
        t.column = t.saved_column;
    } else if (body == "?25" && (final == 'l' || final == 'h')) {
        t.cursor_hidden = final == 'l';
    } else if (body == "2" && final == 'J') {
        if (t.on_alternate) t.cleared.push_back(t.alternate);
        screen(t) = {};
    } else if (final == 'H') {
        const std::vector<int> at = body.empty() ? std::vector<int>{1, 1} : parameters(body);
        t.row = at.at(0) - 1;
        t.column = at.size() > 1 ? at[1] - 1 : 0;
    } else if (final == 'm' && body == "0") {
        t.colour = {};
    } else if (final == 'm' && body.rfind("38;2;", 0) == 0) {
        const std::vector<int> rgb = parameters(body);
        t.colour = {rgb.at(2), rgb.at(3), rgb.at(4)};
    } else {
        t.unknown += "ESC[" + body + final + " ";
    }
}

Terminal replay(const std::string& output) {
    Terminal t;
    for (size_t i = 0; i < output.size(); ++i) {
        const char c = output[i];
        if (c == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
            size_t end = i + 2;
            while (end < output.size() && !(output[end] >= '@' && output[end] <= '~')) ++end;
            if (end >= output.size()) break;
            control_sequence(t, output.substr(i + 2, end - i - 2), output[end]);
            i = end;
        } else if (c == '\r') {
            t.column = 0;
        } else if (c == '\n') {
            line_feed(t);
        } else if (c == '\x1b' || static_cast<unsigned char>(c) < 0x20) {
            t.unknown += "control " + std::to_string(static_cast<unsigned char>(c)) + " ";
        } else if (t.row >= 0 && t.row < ROWS && t.column >= 0 && t.column < COLUMNS) {
            screen(t)[t.row][t.column++] = Cell{c, t.colour};
        }
    }
    return t;
}

// The text of a screen row, trailing blanks removed.
std::string row_text(const Screen& s, int row) {
    std::string text;
    for (const Cell& cell : s[row - 1]) text += cell.text;
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Whether every written character of the row shows in `colour`.
bool row_in(const Screen& s, int row, Colour colour) {
    for (const Cell& cell : s[row - 1])
        if (cell.text != ' ' && !(cell.colour == colour)) return false;
    return true;
}

struct TerminalRun {
    int status = -1;
    std::string output;
};

// Runs rescale with its standard output on a pseudo-terminal of 25 x 80 and its
// standard input from a pipe holding `answers`.
TerminalRun run_on_terminal(const std::string& cwd, const std::string& answers) {
    TerminalRun run;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
    const std::string slave_name = ptsname(master);
    winsize size{};
    size.ws_row = ROWS;
    size.ws_col = COLUMNS;
    ioctl(master, TIOCSWINSZ, &size);
    int in_pipe[2];
    if (pipe(in_pipe) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int slave = open(slave_name.c_str(), O_RDWR);
        if (slave < 0 || chdir(cwd.c_str()) != 0) _exit(126);
        dup2(in_pipe[0], 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(in_pipe[1]);
        close(master);
        execl(PROGRAM_rescale, PROGRAM_rescale, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in_pipe[0]);
    if (write(in_pipe[1], answers.data(), answers.size()) != static_cast<ssize_t>(answers.size())) return run;
    close(in_pipe[1]);
    const RunResult result = collect_child(pid, master);
    run.status = result.status;
    run.output = result.output;
    return run;
}

const Colour RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255};

void expect_channel_screen(const Screen& s, Colour colour, const char* channel) {
    SCOPED_TRACE(channel);
    EXPECT_EQ(row_text(s, 1), "resizing horizontally");
    EXPECT_EQ(row_text(s, 2), "line  6  of  6");
    EXPECT_EQ(row_text(s, 3), "resizing vertically");
    EXPECT_EQ(row_text(s, 4), "line  16  of  16");
    for (int row = 1; row <= 4; ++row) EXPECT_TRUE(row_in(s, row, colour)) << row;
}

void expect_primary_restored(const Terminal& t) {
    EXPECT_FALSE(t.on_alternate);
    EXPECT_FALSE(t.cursor_hidden);
    EXPECT_EQ(t.colour, Colour{});
    EXPECT_EQ(t.left.size(), 1u);
    EXPECT_EQ(t.unknown, "");
    EXPECT_EQ(row_text(t.primary, 1), "Quorbin true color BMP resizer V1.2");
    EXPECT_EQ(row_text(t.primary, 3), "infile ?");
}

TEST(RescaleDisplay, ChannelsShowTheirPassesInTheirColoursAndTheScreenIsRestored) {
    ScratchDir dir;
    const Bytes pixels = random_pixels(8, 6, 4);
    write_file(dir.file("in.bmp"), make_bmp(8, 6, pixels));
    const TerminalRun run = run_on_terminal(dir.path(), "in.bmp\nout.bmp\n3\n4\n16\n");
    ASSERT_EQ(run.status, 0) << run.output;
    const Terminal t = replay(run.output);
    expect_primary_restored(t);
    // The start clears, then each channel clears before its passes.
    ASSERT_EQ(t.cleared.size(), 4u);
    EXPECT_EQ(row_text(t.cleared[1], 1), "");
    expect_channel_screen(t.cleared[2], RED, "channel 1");
    expect_channel_screen(t.cleared[3], GREEN, "channel 2");
    expect_channel_screen(t.left[0], BLUE, "channel 3");
    EXPECT_EQ(row_text(t.left[0], 5), "making BMP");
    EXPECT_TRUE(row_in(t.left[0], 5, BLUE));
    // The dialogue stays on the primary screen; nothing of the passes reaches it.
    EXPECT_EQ(row_text(t.primary, 10), "new width ?");
    EXPECT_EQ(row_text(t.primary, 11), "");
    EXPECT_EQ(read_file(dir.file("out.bmp")).size(), 54u + 3 * 16 * 4);
}

TEST(RescaleDisplay, AFailureOnTheProgressScreenIsShownAgainAfterTheRestore) {
    ScratchDir dir;
    Bytes input = make_bmp(4, 4, random_pixels(4, 4, 1));
    put_le(input, 22, 0, 4);  // no source lines: the line buffers refuse it
    write_file(dir.file("in.bmp"), input);
    const TerminalRun run = run_on_terminal(dir.path(), "in.bmp\nout.bmp\n3\n4\n4\n");
    EXPECT_EQ(run.status, 1);
    const Terminal t = replay(run.output);
    expect_primary_restored(t);
    EXPECT_TRUE(is_failure_report(row_text(t.left[0], 2), "Subscript out of range")) << row_text(t.left[0], 2);
    EXPECT_TRUE(is_failure_report(row_text(t.primary, 11), "Subscript out of range")) << row_text(t.primary, 11);
}

}  // namespace
