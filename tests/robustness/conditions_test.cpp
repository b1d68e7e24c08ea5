// The three programs under conditions a user or another program can set up
// around them: closed standard descriptors, a file-size limit, a memory limit,
// and a second run that holds one of their files.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "robustness/hostile.h"
#include "support/fixture.h"

namespace {

constexpr std::array<Program, 3> PROGRAMS = {Program::Reduc1, Program::Reduc2, Program::Rescale};

std::vector<std::string> args_of(Program program) {
    return program == Program::Rescale ? std::vector<std::string>{} : std::vector<std::string>{"in.bmp"};
}

// rescale's answers resize to the input's own size, so that its output is as
// large as the others'.
std::string answers_for(int32_t width, int32_t height) {
    return rescale_answers("3", std::to_string(height), std::to_string(width));
}

RunResult run_in(const ScratchDir& dir, Program program, const std::function<void()>& setup,
                 int32_t width = 16, int32_t height = 6) {
    return run_program_with(setup, program_path(program), args_of(program), dir.path(), answers_for(width, height));
}

Bytes small_input(int32_t width, int32_t height) {
    Bytes pixels(3 * static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 41 + i / 7);
    return make_bmp(width, height, pixels);
}

std::map<std::string, Bytes> files_in(const ScratchDir& dir) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files[entry.path().filename().string()] = read_file(entry.path().string());
    return files;
}

// The names of the files that differ between two looks at a folder (empty when none).
std::string changed_files(const std::map<std::string, Bytes>& before, const std::map<std::string, Bytes>& after) {
    std::string changed;
    for (const auto& [name, bytes] : after) {
        const auto it = before.find(name);
        if (it == before.end() || it->second != bytes) changed += name + " ";
    }
    for (const auto& [name, bytes] : before)
        if (after.count(name) == 0) changed += name + " (gone) ";
    return changed;
}

std::string last_line(const std::string& output) {
    const size_t end = output.find_last_not_of("\r\n");
    if (end == std::string::npos) return "";
    const size_t start = output.find_last_of('\n', end);
    return output.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// With standard output (or all three descriptors) closed, the first file a
// program opens would get descriptor 1 and its console text: every file must
// come out as in a run with the descriptors open.
TEST(Conditions, ClosedStandardDescriptorsTakeNoFile) {
    for (Program program : PROGRAMS) {
        ScratchDir reference;
        write_file(reference.file("in.bmp"), small_input(16, 6));
        ASSERT_EQ(run_in(reference, program, [] {}).status, 0) << program_name(program);
        const auto expected = files_in(reference);
        // rescale takes its answers from standard input, so that one stays open for it.
        const std::vector<std::vector<int>> closings =
            program == Program::Rescale ? std::vector<std::vector<int>>{{1}, {1, 2}}
                                        : std::vector<std::vector<int>>{{1}, {0, 1, 2}};
        for (const auto& closed : closings) {
            SCOPED_TRACE(std::string(program_name(program)) + ", " + std::to_string(closed.size()) + " closed");
            ScratchDir dir;
            write_file(dir.file("in.bmp"), small_input(16, 6));
            const RunResult run = run_in(dir, program, [&] {
                for (int fd : closed) close(fd);
            });
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(changed_files(expected, files_in(dir)), "");
        }
    }
}

// Under `ulimit -f 100` a write beyond 100 KB is the failure "Disk full", not a
// death by SIGXFSZ.
TEST(Conditions, FileSizeLimitIsDiskFull) {
    for (Program program : PROGRAMS) {
        SCOPED_TRACE(program_name(program));
        ScratchDir dir;
        write_file(dir.file("in.bmp"), small_input(512, 100));  // outputs of 153654 bytes
        const RunResult run = run_in(
            dir, program,
            [] {
                const rlimit limit{100 * 1024, 100 * 1024};
                setrlimit(RLIMIT_FSIZE, &limit);
            },
            512, 100);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(last_line(run.output).rfind("Disk full in module ", 0), 0u) << run.output.substr(0, 500);
    }
}

// Under a limit on the address space every program either has the memory it
// needs or ends with "Out of memory"; somewhere between the loader's needs and
// plenty, each one meets the second case.
TEST(Conditions, MemoryLimitIsOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit here";
#else
    for (Program program : PROGRAMS) {
        SCOPED_TRACE(program_name(program));
        int out_of_memory = 0;
        for (rlim_t kilobytes = 4000; kilobytes <= 16000; kilobytes += 1000) {
            ScratchDir dir;
            write_file(dir.file("in.bmp"), small_input(512, 20));
            const RunResult run = run_in(
                dir, program,
                [kilobytes] {
                    const rlimit limit{kilobytes * 1024, kilobytes * 1024};
                    setrlimit(RLIMIT_AS, &limit);
                },
                512, 20);
            if (run.status == 127) continue;  // too little for the loader: the program never ran
            const std::string last = last_line(run.output);
            if (run.status == 0) continue;
            EXPECT_EQ(run.status, 1) << kilobytes << " KB: " << run.output.substr(0, 300);
            EXPECT_EQ(last.rfind("Out of memory in module ", 0), 0u) << kilobytes << " KB: " << last;
            ++out_of_memory;
        }
        EXPECT_GT(out_of_memory, 0);
    }
#endif
}

// Holds an advisory lock on a file as another run of the programs would.
class HeldFile {
public:
    HeldFile(const std::string& path, int operation) : fd_(open(path.c_str(), O_RDWR)) {
        locked_ = fd_ >= 0 && flock(fd_, operation | LOCK_NB) == 0;
    }
    ~HeldFile() {
        if (fd_ >= 0) close(fd_);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool locked() const { return locked_; }

private:
    int fd_;
    bool locked_ = false;
};

// A file that another run holds, read or written, is "Permission denied" before
// the program writes anything: every file in the folder stays as it was. A
// file another run only reads may be read at the same time.
TEST(Conditions, FileHeldByAnotherRunIsPermissionDenied) {
    const std::map<Program, std::vector<const char*>> held_files = {
        {Program::Reduc1, {"in.bmp", "out512.bmp"}},
        {Program::Reduc2, {"in.bmp", "out522.bmp", "paldump0", "out514.s17", "paldump1"}},
        {Program::Rescale, {"in.bmp", "out.bmp", "cred", "craw2", "cblue2"}},
    };
    for (const auto& [program, names] : held_files) {
        for (const char* held_name : names) {
            SCOPED_TRACE(std::string(program_name(program)) + " with " + held_name + " held");
            ScratchDir dir;
            write_file(dir.file("in.bmp"), small_input(16, 6));
            for (const char* name : names)
                if (std::string(name) != "in.bmp") write_file(dir.file(name), Bytes{1, 2, 3});
            const auto before = files_in(dir);
            const HeldFile held(dir.file(held_name), LOCK_EX);
            ASSERT_TRUE(held.locked());
            const RunResult run = run_in(dir, program, [] {});
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(last_line(run.output).rfind("Permission denied in module ", 0), 0u) << run.output;
            EXPECT_EQ(changed_files(before, files_in(dir)), "");
        }
        ScratchDir dir;
        write_file(dir.file("in.bmp"), small_input(16, 6));
        const HeldFile reader(dir.file("in.bmp"), LOCK_SH);
        ASSERT_TRUE(reader.locked());
        EXPECT_EQ(run_in(dir, program, [] {}).status, 0) << program_name(program);
    }
}

// Two rescale runs in one folder: the first, held up in its passes by an output
// pipe nobody reads, holds its files; the second (another output name) ends
// with "Permission denied" before it writes a byte, and the first, let go,
// finishes with the picture it was given.
TEST(Conditions, SecondRunInTheSameFolderIsRefusedWhileTheFirstWorks) {
    const Bytes input = small_input(4, 6000);  // a counter line for each of 6000 lines fills the pipe
    ScratchDir reference;
    write_file(reference.file("in.bmp"), input);
    ASSERT_EQ(run_program(PROGRAM_rescale, {}, reference.path(), "in.bmp\nout.bmp\n3\n5\n4\n").status, 0);

    ScratchDir dir;
    write_file(dir.file("in.bmp"), input);
    int answers[2], output[2];
    ASSERT_EQ(pipe(answers), 0);
    ASSERT_EQ(pipe(output), 0);
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        dup2(answers[0], 0);
        dup2(output[1], 1);
        dup2(output[1], 2);
        for (int fd : {answers[0], answers[1], output[0], output[1]}) close(fd);
        execl(PROGRAM_rescale, PROGRAM_rescale, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(answers[0]);
    close(output[1]);
    const std::string typed = "in.bmp\nout.bmp\n3\n5\n4\n";
    ASSERT_EQ(write(answers[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    close(answers[1]);
    // The first run is held up once its output pipe is full and stays full.
    int queued = 0, before = -1;
    for (int wait = 0; wait < 500 && !(queued > 60000 && queued == before); ++wait) {
        before = queued;
        usleep(20000);
        ioctl(output[0], FIONREAD, &queued);
    }
    ASSERT_GT(queued, 60000);
    const auto held_up = files_in(dir);

    const RunResult second = run_program(PROGRAM_rescale, {}, dir.path(), "in.bmp\nother.bmp\n3\n5\n4\n");
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(last_line(second.output).rfind("Permission denied in module RESCALE", 0), 0u) << last_line(second.output);
    EXPECT_EQ(changed_files(held_up, files_in(dir)), "");

    const RunResult rest = collect_child(first, output[0]);
    EXPECT_EQ(rest.status, 0);
    EXPECT_EQ(read_file(dir.file("out.bmp")), read_file(reference.file("out.bmp")));
}

}  // namespace
