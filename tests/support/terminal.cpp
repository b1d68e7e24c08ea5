// Test support: a child process driven through a pseudo-terminal or pipes.
#include "support/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "common/classic/failure.h"
#include "support/fixture.h"

namespace {

[[noreturn]] void run_body(int fd, const std::function<void()>& body) {
    dup2(fd, 0);
    if (fd > 2) close(fd);
    set_module_name("RESCALE ");
    install_break_handlers();
    body();
    end_program(EXIT_DONE);
}

}  // namespace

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
    auto last_step = std::chrono::steady_clock::now();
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
            if (step.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.delay_ms));
            if (step.snapshot && terminal) {
                run.snapshots.emplace_back();
                tcgetattr(slave, &run.snapshots.back());
            }
            if (step.signal != 0) kill(pid, step.signal);
            if (!step.keys.empty() && write(input, step.keys.data(), step.keys.size()) < 0) ADD_FAILURE() << "write";
            last_step = std::chrono::steady_clock::now();
        }
        int wstatus = 0;
        if (waitpid(pid, &wstatus, WNOHANG) == pid) {
            run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
            run.seconds_after_steps = std::chrono::duration<double>(std::chrono::steady_clock::now() - last_step).count();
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

