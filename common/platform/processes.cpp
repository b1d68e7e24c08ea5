// Child processes and private folders (see processes.h).
#include "common/platform/processes.h"
#include "common/classic/failure.h"

#include "common/platform/break_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

int available_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

pid_t start_worker(size_t job, std::vector<Worker>& running, int& child_message) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    hold_breaks();  // a break before the worker's own handlers would go unheeded
    const pid_t pid = fork();
    if (pid == 0) {
        install_break_cleanup();
        release_breaks();
        close(ends[0]);
        for (const Worker& other : running) close(other.message);
        child_message = ends[1];
        return 0;
    }
    release_breaks();
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return -1;
    }
    running.push_back({pid, ends[0], job});
    return pid;
}

void end_worker(int child_message, std::string_view message, int status) {
    constexpr size_t MAX_MESSAGE = 4096;  // well inside a pipe's buffer: the write never waits
    const std::string_view text = message.substr(0, MAX_MESSAGE);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(child_message, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(child_message);
    _exit(status);
}

namespace {

int status_of(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

std::string read_to_end(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

}  // namespace

WorkerEnd wait_for_worker(std::vector<Worker>& running) {
    for (;;) {
        int raw = 0;
        const pid_t pid = waitpid(-1, &raw, 0);
        if (pid < 0 && errno == EINTR) return {NO_JOB, -1, ""};
        const auto it = std::find_if(running.begin(), running.end(), [pid](const Worker& w) { return w.pid == pid; });
        if (pid < 0 && !running.empty()) {  // nothing left to wait for: should not happen, but never hang
            const Worker lost = running.front();
            running.erase(running.begin());
            close(lost.message);
            return {lost.job, -1, "worker lost"};
        }
        if (it == running.end()) continue;  // some other child
        WorkerEnd end{it->job, status_of(raw), read_to_end(it->message), WIFSIGNALED(raw) ? WTERMSIG(raw) : 0};
        close(it->message);
        running.erase(it);
        return end;
    }
}

pid_t start_quiet_child(const std::string& folder, const std::string& console) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    for (int signal : BREAK_SIGNALS) std::signal(signal, SIG_DFL);  // the parent cleans up
    const int null_in = open("/dev/null", O_RDONLY);
    if (chdir(folder.c_str()) != 0 || null_in < 0) _exit(126);
    const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) _exit(126);
    dup2(null_in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    close(null_in);
    close(out);
    return 0;
}

int wait_for_child(pid_t pid) {
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0)
        if (errno != EINTR) return -1;
    return status_of(raw);
}

std::string make_private_folder(const std::string& program) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/" + program + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "";
    return pattern;
}

void remove_private_folder(const std::string& folder) {
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") unlink((folder + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

void stop_workers(const std::vector<Worker>& running) {
    for (const Worker& worker : running) kill(worker.pid, SIGTERM);
}
