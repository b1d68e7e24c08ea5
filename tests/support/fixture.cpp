// Test support: scratch folders, files, child processes and BMP pictures.
#include "support/fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/classic/console.h"

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "msxtest-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

namespace {

// A program that never reads its input may end before the answers are written:
// the broken pipe is then no fault of the test, so its SIGPIPE is held back and
// taken off again instead of ending the test program.
void write_all(int fd, const std::string& text) {
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

// Reads the child's output to its end, then waits for its status.
RunResult collect_child(pid_t pid, int output_fd) {
    RunResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(output_fd, buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
    close(output_fd);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return result;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const std::optional<std::string>& input) {
    return run_program_with([] {}, program, args, cwd, input);
}

RunResult run_program_with(const std::function<void()>& setup, const std::string& program,
                           const std::vector<std::string>& args, const std::string& cwd,
                           const std::optional<std::string>& input) {
    int out_pipe[2];
    int in_pipe[2] = {-1, -1};
    if (pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
    if (input && pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        int in_fd = input ? in_pipe[0] : open("/dev/null", O_RDONLY);
        dup2(in_fd, 0);
        dup2(out_pipe[1], 1);
        dup2(out_pipe[1], 2);
        close(out_pipe[0]);
        close(out_pipe[1]);
        if (input) close(in_pipe[1]);
        setup();
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    if (input) {
        close(in_pipe[0]);
        write_all(in_pipe[1], *input);
        close(in_pipe[1]);
    }
    return collect_child(pid, out_pipe[0]);
}

RunResult run_in_child(const std::function<void()>& body, const std::string& cwd) {
    int out_pipe[2];
    if (pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        dup2(out_pipe[1], 1);
        dup2(out_pipe[1], 2);
        close(out_pipe[0]);
        body();
        console_flush();  // what the body printed is held back until a line end at a terminal
        _exit(0);
    }
    close(out_pipe[1]);
    return collect_child(pid, out_pipe[0]);
}

uint32_t get_le(const Bytes& bytes, size_t offset, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes.at(offset + static_cast<size_t>(i));
    return value;
}

void put_le(Bytes& bytes, size_t offset, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.at(offset + static_cast<size_t>(i)) = static_cast<uint8_t>(value >> (8 * i));
}

void expect_classic_header(const Bytes& file) {
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(get_le(file, 2, 4), file.size());
    EXPECT_EQ(get_le(file, 10, 4), 54u);
    EXPECT_EQ(get_le(file, 14, 4), 40u);
    EXPECT_EQ(get_le(file, 34, 4), file.size() - 54);
}

namespace {

Bytes build_bmp(int32_t width, int32_t height, const Bytes& pixels, uint32_t info_size, bool top_down = false) {
    const size_t row = (3 * static_cast<size_t>(width) + 3) / 4 * 4;
    const size_t offset = 14 + info_size;
    Bytes file(offset + row * static_cast<size_t>(height), 0);
    file[0] = 'B';
    file[1] = 'M';
    put_le(file, 2, static_cast<uint32_t>(file.size()), 4);
    put_le(file, 10, static_cast<uint32_t>(offset), 4);
    put_le(file, 14, info_size, 4);
    put_le(file, 18, static_cast<uint32_t>(width), 4);
    put_le(file, 22, static_cast<uint32_t>(top_down ? -height : height), 4);
    put_le(file, 26, 1, 2);
    put_le(file, 28, 24, 2);
    put_le(file, 34, static_cast<uint32_t>(row * static_cast<size_t>(height)), 4);
    put_le(file, 38, 2835, 4);
    put_le(file, 42, 2835, 4);
    for (int32_t line = 0; line < height; ++line) {
        const size_t dst = offset + row * static_cast<size_t>(top_down ? line : height - 1 - line);
        const size_t src = 3 * static_cast<size_t>(width) * static_cast<size_t>(line);
        for (size_t i = 0; i < 3 * static_cast<size_t>(width); ++i) file.at(dst + i) = pixels.at(src + i);
    }
    return file;
}

}  // namespace

Bytes make_bmp(int32_t width, int32_t height, const Bytes& pixels) { return build_bmp(width, height, pixels, 40); }

Bytes make_bmp_v5(int32_t width, int32_t height, const Bytes& pixels) {
    return build_bmp(width, height, pixels, 124);
}

Bytes make_bmp_top_down(int32_t width, int32_t height, const Bytes& pixels) {
    return build_bmp(width, height, pixels, 40, true);
}
