// A child process under a deadline: output read as it comes (so a chatty child
// never blocks on a full pipe), killed at the deadline.
//
// The child is started with posix_spawn, not fork: forking a test process that
// runs under AddressSanitizer copies its large mappings (slow), and a forked
// child's peak resident size would count the test's own memory. Its peak is
// read instead from VmHWM of /proc/<pid>/status, sampled every few milliseconds
// while it runs; posix_spawn returns after the exec, so every sample is of the
// program itself. A peak in the child's last milliseconds can be missed, but
// memory that a run really needs is held for longer than that.
#include "robustness/bounded_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

// Output beyond this is read and dropped: a hostile run must not fill the test's memory.
constexpr size_t OUTPUT_KEPT = 4 << 20;
constexpr int SAMPLE_MS = 3;

long peak_resident_kb(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE* status = std::fopen(path, "r");
    if (status == nullptr) return 0;
    long kb = 0;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(status);
    return kb;
}

pid_t spawn(const std::string& program, const std::vector<std::string>& args, const std::string& cwd, int in_fd,
            int out_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(err));
    return pid;
}

void feed_input(int fd, const std::string& input) {
    // Answers are a few lines, far below a pipe's capacity, so this cannot block.
    size_t done = 0;
    while (done < input.size()) {
        const ssize_t n = write(fd, input.data() + done, input.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
}

}  // namespace

BoundedRun run_bounded(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                       const std::string& input, int time_limit) {
    int out_pipe[2];
    int in_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = spawn(program, args, cwd, in_pipe[0], out_pipe[1]);
    close(out_pipe[1]);
    close(in_pipe[0]);
    signal(SIGPIPE, SIG_IGN);  // a child that ends before reading its answers
    feed_input(in_pipe[1], input);

    BoundedRun run;
    const auto deadline = start + std::chrono::seconds(time_limit);
    char buffer[65536];
    for (;;) {
        run.max_rss_kb = std::max(run.max_rss_kb, peak_resident_kb(pid));
        if (std::chrono::steady_clock::now() >= deadline) {
            run.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd watch{out_pipe[0], POLLIN, 0};
        if (poll(&watch, 1, SAMPLE_MS) <= 0) continue;
        const ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
        if (n <= 0) break;  // every writer is gone: the child has ended
        if (run.output.size() < OUTPUT_KEPT) run.output.append(buffer, static_cast<size_t>(n));
    }
    close(out_pipe[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return run;
}
