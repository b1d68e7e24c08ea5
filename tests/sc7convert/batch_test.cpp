// sc7convert's run over many pictures: the order they are started in, a
// standard output that takes no more, workers that die or run out of memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "decode/png_writer.h"
#include "support/fixture.h"
#include "tools/picture.h"
#include "support/results.h"

namespace {

// Stems and how many files each has; false when a staged file is left.
bool complete_sets(const ScratchDir& dir, std::map<std::string, int>& per_stem) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') return false;
        ++per_stem[name.substr(0, name.find('.'))];
    }
    return true;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The largest picture starts first, whatever the command line's order, while
// the names still follow that order (the later x.bmp is X~1 however large).
TEST(Sc7convertBatch, LargestPicturesStartFirstNamesFollowTheCommandLine) {
    ScratchDir in, out;
    std::filesystem::create_directory(in.file("b"));
    ASSERT_TRUE(write_picture_bmp(in.file("x.bmp"), PictureKind::Photo, 1, 40, 30).ok());
    ASSERT_TRUE(write_picture_bmp(in.file("mid.bmp"), PictureKind::Photo, 2, 120, 90).ok());
    ASSERT_TRUE(write_picture_bmp(in.file("b/x.bmp"), PictureKind::Photo, 3, 300, 200).ok());
    Bytes png;
    ASSERT_TRUE(took(encode_png({80, 60, Bytes(80 * 60 * 3, 50)}), png));
    write_file(in.file("small.png"), png);
    const RunResult run = run_program(PROGRAM_sc7convert, {"-j", "1", "x.bmp", "small.png", "mid.bmp", "b/x.bmp", "-o",
                                                           out.path()}, in.path());
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> lines = lines_of(run.output);
    ASSERT_EQ(lines.size(), 4u) << run.output;
    EXPECT_EQ(lines[0].rfind("b/x.bmp: X~1.SC7 ", 0), 0u) << run.output;
    EXPECT_EQ(lines[1].rfind("mid.bmp: MID.SC7 ", 0), 0u) << run.output;
    EXPECT_EQ(lines[2].rfind("small.png: SMALL.SC7 ", 0), 0u) << run.output;
    EXPECT_EQ(lines[3].rfind("x.bmp: X.SC7 ", 0), 0u) << run.output;
}

// Standard output a closed pipe or a full disk: the run stops with the cause,
// no later picture is started and the one done keeps its whole set.
TEST(Sc7convertBatch, StandardOutputThatTakesNoMoreFailsTheRun) {
    const struct {
        const char* what;
        void (*setup)();
        const char* cause;
    } cases[] = {
        {"a pipe nobody reads", [] {
             int ends[2];
             if (pipe(ends) != 0) _exit(125);
             dup2(ends[1], STDOUT_FILENO);
             close(ends[0]);
             close(ends[1]);
         }, "Broken pipe"},
        {"/dev/full", [] {
             const int full = open("/dev/full", O_WRONLY);
             if (full < 0) _exit(125);
             dup2(full, STDOUT_FILENO);
             close(full);
         }, "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir in, out;
        std::vector<std::string> args = {"-j", "1", "-o", out.path()};
        for (int i = 0; i < 3; ++i) {
            std::string name(1, 'p');  // built by appending: GCC 12 warns wrongly on "p" + ...
            name += std::to_string(i);
            name += ".bmp";
            ASSERT_TRUE(write_picture_bmp(in.file(name), PictureKind::Photo, static_cast<uint32_t>(i), 64, 48).ok());
            args.push_back(name);
        }
        const RunResult run = run_program_with(c.setup, PROGRAM_sc7convert, args, in.path());
        EXPECT_EQ(run.status, 1) << run.output;
        std::string expected = "sc7convert: standard output: ";
        expected += c.cause;
        expected += " (stopped after 1 of 3 pictures)\n";
        EXPECT_EQ(run.output, expected);
        std::map<std::string, int> per_stem;
        EXPECT_TRUE(complete_sets(out, per_stem));
        EXPECT_EQ(per_stem, (std::map<std::string, int>{{"P0", 6}}));
    }
}

// The first child that `parent` has besides the caller, once it has one (0
// after about 10 s).
pid_t first_other_child(pid_t parent) {
    const std::string list = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    for (int tries = 0; tries < 10000; ++tries) {
        std::FILE* file = std::fopen(list.c_str(), "r");
        long child = 0;
        pid_t found = 0;
        while (file != nullptr && found == 0 && std::fscanf(file, "%ld", &child) == 1)
            if (child != getpid()) found = static_cast<pid_t>(child);
        if (file != nullptr) std::fclose(file);
        if (found != 0) return found;
        usleep(1000);
    }
    return 0;
}

// A worker ended by a signal is reported with the signal's name. The picture is
// a FIFO that nobody writes, so the worker waits on it until a process of the
// test's own sends it the signal.
TEST(Sc7convertBatch, WorkerEndedBySignalIsNamed) {
    const std::pair<int, const char*> cases[] = {
        {SIGSEGV, "p.png: the conversion crashed (SIGSEGV)\n"},
        {SIGKILL, "p.png: the conversion was ended by SIGKILL\n"},
    };
    for (const auto& [signal, says] : cases) {
        SCOPED_TRACE(says);
        ScratchDir in, temp;
        ASSERT_EQ(mkfifo(in.file("p.png").c_str(), 0600), 0);
        const std::string tmpdir = temp.path();
        const char* const asan = std::getenv("ASAN_OPTIONS");
        const std::string asan_options = std::string(asan != nullptr ? asan : "") + ":handle_segv=0";
        const int sent = signal;
        const RunResult run = run_program_with(
            [&] {
                const rlimit no_core{0, 0};
                setrlimit(RLIMIT_CORE, &no_core);
                setenv("TMPDIR", tmpdir.c_str(), 1);
                setenv("ASAN_OPTIONS", asan_options.c_str(), 1);  // a SIGSEGV as without AddressSanitizer
                const pid_t converter = getpid();
                if (fork() == 0) {  // the sender: it holds none of the run's output open
                    for (int fd = 0; fd < 3; ++fd) close(fd);
                    const pid_t worker = first_other_child(converter);
                    if (worker > 0) kill(worker, sent);
                    _exit(0);
                }
            },
            PROGRAM_sc7convert, {"p.png"}, in.path());
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output, says);
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UNDER_ASAN = true;
#else
constexpr bool UNDER_ASAN = false;
#endif

// --classic under a memory limit: wherever the limit bites, in the worker or
// in the child that runs the programs, the picture fails with one message of
// its own (the child never unwinds into the worker's code), and at some limit
// it is the programs that ran out.
TEST(Sc7convertBatch, ClassicRouteOutOfMemoryIsOneMessage) {
    if (UNDER_ASAN) GTEST_SKIP() << "a limit on address space does not combine with AddressSanitizer";
    ScratchDir in, temp;
    ASSERT_TRUE(write_picture_bmp(in.file("p.bmp"), PictureKind::Photo, 1, 64, 48).ok());
    const std::string tmpdir = temp.path();
    bool programs_ran_out = false;
    for (rlim_t megabytes = 14; megabytes <= 40; megabytes += 2) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        const RunResult run = run_program_with(
            [&] {
                const rlimit limit{megabytes << 20, megabytes << 20};
                setrlimit(RLIMIT_AS, &limit);
                setenv("TMPDIR", tmpdir.c_str(), 1);
            },
            PROGRAM_sc7convert, {"--classic", "--force", "p.bmp"}, in.path());
        if (run.status == 0) continue;
        EXPECT_EQ(run.status, 1) << run.output;
        ASSERT_EQ(lines_of(run.output).size(), 1u) << run.output;
        EXPECT_EQ(run.output.rfind("p.bmp: ", 0), 0u) << run.output;
        EXPECT_EQ(run.output.find("memoryconversion"), std::string::npos) << run.output;
        if (run.output == "p.bmp: conversion failed: out of memory\n") programs_ran_out = true;
        EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
    }
    EXPECT_TRUE(programs_ran_out);
}

// Breaks at moments spread over a --classic conversion (the work folder made,
// the child forked, its files written, the outputs renamed): whenever it comes,
// no work folder is left in TMPDIR and no staged file in the output folder.
TEST(Sc7convertBatch, BreakDuringTheClassicRouteLeavesNoWorkFolder) {
    ScratchDir in, temp;
    ASSERT_TRUE(write_picture_bmp(in.file("p.bmp"), PictureKind::Photo, 1, 64, 48).ok());
    const std::string tmpdir = temp.path(), input = in.file("p.bmp");
    for (useconds_t delay = 0; delay <= 60000; delay += 2000) {
        SCOPED_TRACE(std::to_string(delay) + " us");
        ScratchDir out;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            setenv("TMPDIR", tmpdir.c_str(), 1);
            execl(PROGRAM_sc7convert, PROGRAM_sc7convert, "--classic", input.c_str(), "-o", out.path().c_str(), nullptr);
            _exit(127);
        }
        usleep(delay);
        kill(pid, SIGTERM);
        int raw = 0;
        ASSERT_EQ(waitpid(pid, &raw, 0), pid);
        const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        EXPECT_TRUE(status == 0 || status == 130 || status == 128 + SIGTERM) << status;  // done, broken, or not yet started
        std::map<std::string, int> per_stem;
        EXPECT_TRUE(complete_sets(out, per_stem));
        for (const auto& [stem, count] : per_stem) EXPECT_EQ(count, 6) << stem;
        EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
    }
}

}  // namespace
