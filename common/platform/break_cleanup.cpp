// Break handling for the workers and their parent (see break_cleanup.h). The
// handlers use only async-signal-safe calls (kill, waitpid, unlink, rmdir,
// _exit) on a fixed table of paths.
#include "common/platform/break_cleanup.h"
#include "common/classic/failure.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace {

// Fixed storage, as the handler may not allocate: room for the longest path a
// system call takes, for more files than any tool has under way at once.
constexpr int MAX_PATHS = 64;
constexpr size_t MAX_PATH_BYTES = PATH_MAX;

struct NotedPath {
    char path[MAX_PATH_BYTES];
    volatile sig_atomic_t in_use;
    bool folder;
};

NotedPath g_paths[MAX_PATHS];
volatile sig_atomic_t g_flag = 0;
volatile pid_t g_child = -1;

void on_break_flag(int) { g_flag = 1; }

void on_break_cleanup(int) {
    if (g_child > 0) {
        kill(g_child, SIGKILL);
        waitpid(g_child, nullptr, 0);
    }
    for (NotedPath& p : g_paths)
        if (p.in_use && !p.folder) unlink(p.path);
    for (NotedPath& p : g_paths)
        if (p.in_use && p.folder) rmdir(p.path);
    _exit(BREAK_STATUS);
}

void install(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a wait returns so that the flag is seen
    for (int signal : BREAK_SIGNALS) sigaction(signal, &action, nullptr);
}

}  // namespace

void install_break_flag() { install(on_break_flag); }
bool break_flagged() { return g_flag != 0; }
void install_break_cleanup() { install(on_break_cleanup); }

bool remove_at_break(const std::string& path, bool folder) {
    if (path.empty() || path.size() >= MAX_PATH_BYTES) return false;
    for (NotedPath& p : g_paths)
        if (!p.in_use) {
            std::memcpy(p.path, path.c_str(), path.size() + 1);
            p.folder = folder;
            std::atomic_signal_fence(std::memory_order_seq_cst);  // the path is whole before the handler sees it
            p.in_use = 1;
            return true;
        }
    return false;
}

void keep_at_break(const std::string& path) {
    for (NotedPath& p : g_paths)
        if (p.in_use && path == p.path) p.in_use = 0;
}

void end_at_break(pid_t child) { g_child = child; }

namespace {

sigset_t break_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : BREAK_SIGNALS) sigaddset(&set, signal);
    return set;
}

}  // namespace

void hold_breaks() {
    const sigset_t set = break_signals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void release_breaks() {
    const sigset_t set = break_signals();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}
