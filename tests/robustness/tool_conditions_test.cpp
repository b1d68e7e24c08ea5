// The tools beside the three programs (sc7convert, sc7quality, sc7rom, msxdecode,
// makepicture, sc7metrics) under conditions set up around them: a file-size
// limit, a break at any moment, a break that was already waiting when the tool
// started, and output and work folders behind paths of thousands of bytes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "common/platform/break_cleanup.h"
#include "common/classic/failure.h"
#include "support/fixture.h"
#include "tools/picture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::map<std::string, Bytes> files_in(const std::string& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename().string()] = read_file(entry.path().string());
    return files;
}

void empty_folder(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
}

// A folder under `base` whose path is at least `length` bytes: a chain of
// folders of 250-byte names, as no one name may be longer than 255.
std::string long_folder(const std::string& base, size_t length) {
    std::string path = base;
    while (path.size() < length) {
        path += '/';
        path.append(std::min<size_t>(250, std::max<size_t>(1, length - path.size())), 'd');
    }
    fs::create_directories(path);
    return path;
}

// A scratch folder with a picture, the four MSX files and preview that
// sc7convert makes of it, and the folders the tools write into.
struct Place {
    ScratchDir dir;
    std::string out;
    std::string tmp;
    // sc7convert's pages are of one size whatever the picture; sc7quality's grow with it.
    explicit Place(size_t path_length = 0, int32_t width = 160, int32_t height = 120) {
        EXPECT_TRUE(write_picture_bmp(dir.file("p.bmp"), PictureKind::Photo, 7, width, height).ok());
        fs::create_directory(dir.file("ref"));
        EXPECT_EQ(run_program(PROGRAM_sc7convert, {dir.file("p.bmp"), "-o", dir.file("ref")}, dir.path()).status, 0);
        out = long_folder(dir.file("o"), path_length);
        tmp = long_folder(dir.file("t"), path_length);
    }
};

struct ToolRun {
    const char* what;
    std::string program;
    std::function<std::vector<std::string>(const Place&)> args;
};

// Every run writes into place.out, and those that need a work folder make it under place.tmp.
std::vector<ToolRun> writing_runs() {
    return {
        {"sc7convert", PROGRAM_sc7convert, [](const Place& p) { return std::vector<std::string>{p.dir.file("p.bmp"), "-o", p.out}; }},
        {"sc7convert --classic", PROGRAM_sc7convert,
         [](const Place& p) { return std::vector<std::string>{"--classic", p.dir.file("p.bmp"), "-o", p.out}; }},
        {"sc7quality", PROGRAM_sc7quality, [](const Place& p) { return std::vector<std::string>{p.dir.file("p.bmp"), "-o", p.out}; }},
        {"sc7rom", PROGRAM_sc7rom,
         [](const Place& p) {
             return std::vector<std::string>{p.dir.file("ref/P.SC7"), "-o", p.out + "/P.ROM"};
         }},
        {"msxdecode", PROGRAM_msxdecode,
         [](const Place& p) { return std::vector<std::string>{p.dir.file("ref/P.SC7"), "-o", p.out + "/view.bmp"}; }},
        {"makepicture", PROGRAM_makepicture,
         [](const Place& p) { return std::vector<std::string>{p.out + "/m.bmp", "1000", "750"}; }},
    };
}

// Under `ulimit -f` a write past the limit is "disk full" naming the file, status
// 1, and nothing is left: no staged file, no half-written output, no work folder.
TEST(ToolConditions, FileSizeLimitIsDiskFullAndLeavesNothing) {
    const std::map<std::string, std::string> messages = {
        {"sc7convert", "p.bmp: {out}/P.SC7: disk full"},
        {"sc7convert --classic", "p.bmp: "},  // the work folder's screen: its name is of no use to the user
        {"sc7quality", "sc7quality: {out}/out514.sc7: cannot write (disk full)"},
        {"sc7rom", "sc7rom: {out}/P.ROM: cannot write (disk full)"},
        {"msxdecode", "msxdecode: {out}/view.bmp: cannot write (disk full)"},
        {"makepicture", "makepicture: {out}/m.bmp: cannot write (disk full)"},
    };
    for (const ToolRun& tool : writing_runs()) {
        SCOPED_TRACE(tool.what);
        const Place place(0, 256, 192);
        const RunResult run = run_program_with(
            [&] {
                setenv("TMPDIR", place.tmp.c_str(), 1);
                const rlimit limit{4 * 1024, 4 * 1024};
                setrlimit(RLIMIT_FSIZE, &limit);
            },
            tool.program, tool.args(place), place.dir.path());
        EXPECT_EQ(run.status, 1) << run.output;
        std::string message = messages.at(tool.what);
        if (const size_t at = message.find("{out}"); at != std::string::npos) message.replace(at, 5, place.out);
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("disk full"), std::string::npos) << run.output;
        EXPECT_TRUE(fs::is_empty(place.out)) << fs::directory_iterator(place.out)->path();
        EXPECT_TRUE(fs::is_empty(place.tmp));
    }
}

// sc7metrics writes only its line of figures: one that cannot get out to a file
// past the limit is a failure, not a silent success.
TEST(ToolConditions, FiguresThatCannotBeWrittenAreAFailure) {
    ScratchDir dir;
    const Bytes ppm = [] {
        const std::string header = "P6\n4 2\n255\n";
        Bytes bytes(header.begin(), header.end());
        for (int i = 0; i < 24; ++i) bytes.push_back(static_cast<uint8_t>(i * 10));
        return bytes;
    }();
    write_file(dir.file("a.ppm"), ppm);
    const std::string figures = dir.file("figures.txt");
    const RunResult run = run_program_with(
        [&] {
            const int fd = open(figures.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            const rlimit limit{0, 0};
            setrlimit(RLIMIT_FSIZE, &limit);
        },
        PROGRAM_sc7metrics, {"a.ppm", "a.ppm"}, dir.path());
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("sc7metrics: standard output: disk full"), std::string::npos) << run.output;
}

sigset_t break_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : BREAK_SIGNALS) sigaddset(&set, signal);
    return set;
}

// Starts the tool with TMPDIR set and its output into `log`. With a
// `waiting` signal, the break signals are blocked in it from the start, as a
// starter may leave them, and that signal is already pending when the tool's
// program starts: a shell with the same mask sends it to itself and then execs
// the tool, so the break waits whatever the machine's load (a signal sent after
// the spawn could come after a quick tool had ended).
pid_t spawn_tool(const ToolRun& tool, const Place& place, const std::string& log, int waiting) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    const sigset_t blocked = break_signals();
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, waiting != 0 ? &blocked : &none);
    posix_spawnattr_setsigdefault(&attributes, &blocked);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> args = tool.args(place);
    std::string program = tool.program;
    if (waiting != 0) {
        const std::string script = std::string("kill -s ") + (waiting == SIGINT ? "INT" : "TERM") + " $$ && exec \"$0\" \"$@\"";
        args.insert(args.begin(), {"-c", script, tool.program});
        program = "/bin/sh";
    }
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string tmpdir = "TMPDIR=" + place.tmp;
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.push_back(*e);
    env.push_back(const_cast<char*>(tmpdir.c_str()));
    env.push_back(nullptr);
    pid_t pid = -1;
    const int err = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return err == 0 ? pid : -1;
}

// True once the process has a handler for `signal` (SigCgt of /proc/PID/status).
bool catches(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    return false;
}

int status_of(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

// The child's status if it has ended.
std::optional<int> ended(pid_t pid) {
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) return status_of(raw);
    return std::nullopt;
}

using Clock = std::chrono::steady_clock;

// A break (SIGTERM or SIGINT) at a moment drawn from the whole run, or already
// waiting when the tool starts, with the output folder and TMPDIR behind paths
// of 3000 bytes: the tool ends with status 130, and what it leaves is only
// whole outputs, as a run without a break makes them; no staged file, no work
// folder. A run that ended before the break came is a run to its end, status 0.
TEST(ToolConditions, BreakAtAnyMomentLeavesOnlyWholeOutputs) {
    std::mt19937 random(20261226);
    for (const ToolRun& tool : writing_runs()) {
        SCOPED_TRACE(tool.what);
        const Place place(3000);
        ASSERT_GE(place.out.size(), 3000u);
        const std::string log = place.dir.file("log");
        const auto start = Clock::now();
        const RunResult whole = run_program_with([&] { setenv("TMPDIR", place.tmp.c_str(), 1); }, tool.program,
                                                 tool.args(place), place.dir.path());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        ASSERT_EQ(whole.status, 0) << whole.output;
        const auto expected = files_in(place.out);
        ASSERT_FALSE(expected.empty());
        empty_folder(place.out);
        int broken = 0;
        for (int attempt = 0; attempt < 12; ++attempt) {
            const bool held = attempt % 4 == 0;
            const int signal = attempt % 2 == 0 ? SIGTERM : SIGINT;
            const double delay = std::uniform_real_distribution<double>(0, seconds * 1.1)(random);
            SCOPED_TRACE("attempt " + std::to_string(attempt) + (held ? ", break waiting at the start" : ", break after " + std::to_string(delay) + " s"));
            const pid_t pid = spawn_tool(tool, place, log, held ? signal : 0);
            ASSERT_GT(pid, 0);
            std::optional<int> status;
            if (!held) {
                // The moments before main (the loader's) are out of any program's reach.
                const auto limit = Clock::now() + std::chrono::seconds(10);
                while (!(status = ended(pid)) && !catches(pid, signal) && Clock::now() < limit)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                const auto moment = Clock::now() + std::chrono::duration<double>(delay);
                while (!status && Clock::now() < moment && !(status = ended(pid)))
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            const bool finished_first = status.has_value();
            if (!finished_first) {
                kill(pid, signal);
                int raw = 0;
                waitpid(pid, &raw, 0);
                status = status_of(raw);
            }
            const Bytes logged = read_file(log);
            const std::string output(logged.begin(), logged.end());
            // A break that comes as the tool ends finds its work done: status 0 with every
            // output. One waiting from the start is never too late.
            if (finished_first || (*status == 0 && !held)) {
                EXPECT_EQ(*status, 0) << output;
                EXPECT_EQ(files_in(place.out).size(), expected.size());
            } else {
                EXPECT_EQ(*status, 130) << output;
                ++broken;
            }
            for (const auto& [name, bytes] : files_in(place.out)) {
                EXPECT_NE(name[0], '.') << "a staged file is left: " << name;
                const auto it = expected.find(name);
                EXPECT_TRUE(it != expected.end() && it->second == bytes) << name << " is not a whole output";
            }
            EXPECT_TRUE(fs::is_empty(place.tmp)) << "a work folder is left: " << fs::directory_iterator(place.tmp)->path();
            empty_folder(place.out);
            empty_folder(place.tmp);
        }
        EXPECT_GE(broken, 3);  // the waiting breaks at least
    }
}

// A tool that only prints ends with the break status on a break that was
// waiting when it started, before it prints anything.
TEST(ToolConditions, WaitingBreakEndsAToolThatOnlyPrints) {
    Place place;
    write_file(place.dir.file("a.ppm"), Bytes{'P', '6', ' ', '1', ' ', '1', ' ', '2', '5', '5', '\n', 1, 2, 3});
    const ToolRun metrics{"sc7metrics", PROGRAM_sc7metrics,
                          [](const Place& p) { return std::vector<std::string>{p.dir.file("a.ppm"), p.dir.file("a.ppm")}; }};
    const std::string log = place.dir.file("log");
    const pid_t pid = spawn_tool(metrics, place, log, SIGTERM);
    ASSERT_GT(pid, 0);
    int raw = 0;
    waitpid(pid, &raw, 0);
    const Bytes said = read_file(log);
    EXPECT_EQ(status_of(raw), 130) << std::string(said.begin(), said.end());
    EXPECT_TRUE(said.empty()) << std::string(said.begin(), said.end());
}

// sc7convert's handlers are set before anything slow: before it makes its output
// folder and looks at its inputs (two thousand here), so that a break at any
// moment of that is a break (status 130), not the end by the signal's default
// action (143).
TEST(ToolConditions, Sc7convertHandlesBreaksBeforeItLooksAtItsInputs) {
    Place place;
    const std::string folder = place.dir.file("new");
    ToolRun many{"sc7convert", PROGRAM_sc7convert, [&](const Place&) {
                     std::vector<std::string> args = {"-j", "1", "-o", folder};
                     for (int i = 0; i < 2000; ++i) args.push_back("missing" + std::to_string(i) + ".png");
                     return args;
                 }};
    const pid_t pid = spawn_tool(many, place, place.dir.file("log"), 0);
    ASSERT_GT(pid, 0);
    const auto limit = Clock::now() + std::chrono::seconds(20);
    while (!fs::exists(folder) && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::microseconds(50));
    EXPECT_TRUE(catches(pid, SIGTERM)) << "the output folder is made before the break handlers are set";
    kill(pid, SIGTERM);
    int raw = 0;
    waitpid(pid, &raw, 0);
    EXPECT_EQ(status_of(raw), 130);
}

// What a break removes: paths of any length the system takes are noted (up to
// PATH_MAX bytes with the end), a file and an emptied folder alike.
TEST(ToolConditions, BreakRemovesNotedPathsOfAnyLengthTheSystemTakes) {
    ScratchDir dir;
    const std::string deep = long_folder(dir.file("x"), PATH_MAX - 20);
    const std::string longest = deep + "/" + std::string(PATH_MAX - 2 - deep.size(), 'f');  // PATH_MAX - 1 bytes
    ASSERT_EQ(longest.size(), static_cast<size_t>(PATH_MAX - 1));
    const std::string medium = long_folder(dir.file("y"), 3000) + "/file";
    const std::string folder = long_folder(dir.file("z"), 2000);
    for (const std::string* path : {&longest, &medium}) {
        std::FILE* file = std::fopen(path->c_str(), "w");
        ASSERT_NE(file, nullptr) << path->size();
        std::fclose(file);
    }
    const RunResult run = run_in_child(
        [&] {
            install_break_cleanup();
            if (!remove_at_break(longest) || !remove_at_break(medium) || !remove_at_break(folder, true)) _exit(2);
            raise(SIGTERM);
            _exit(3);  // the handler ends the process
        },
        dir.path());
    EXPECT_EQ(run.status, 130) << run.output;
    EXPECT_FALSE(file_exists(longest));
    EXPECT_FALSE(file_exists(medium));
    EXPECT_FALSE(fs::exists(folder));
}

// A path no system call takes, or one more than the table holds, is refused
// (the caller then makes nothing), and a kept path frees its place.
TEST(ToolConditions, BreakNotesRefuseWhatTheyCannotHold) {
    ScratchDir dir;
    const RunResult run = run_in_child(
        [] {
            if (remove_at_break(std::string(PATH_MAX, 'p'))) _exit(2);
            if (remove_at_break("")) _exit(3);
            int noted = 0;
            while (noted < 1000 && remove_at_break("noted" + std::to_string(noted))) ++noted;
            if (noted < 16 || noted == 1000) _exit(4);
            keep_at_break("noted0");
            if (!remove_at_break("again")) _exit(5);
            if (remove_at_break("one more")) _exit(6);
        },
        dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
}

}  // namespace
