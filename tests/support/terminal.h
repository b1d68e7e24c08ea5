// Test support: a child process whose standard input and output are a
// pseudo-terminal or pipes, driven step by step like a user at the keyboard.
#pragma once

#include <termios.h>

#include <functional>
#include <string>
#include <vector>

// A child process fed from a pseudo-terminal (when `terminal`) or a pipe. Each step
// waits until its text shows in the output after the previous step's text, then its
// keys are written or its signal is sent.
struct Step {
    std::string wait_for;
    std::string keys;
    int signal = 0;
    int delay_ms = 0;  // waited after the text shows, before the keys or the signal
    bool snapshot = false;  // the terminal's settings are taken after the delay
};

struct ChildRun {
    int status = -1;
    std::string output;
    termios after{};  // the terminal's settings once the child has ended
    std::vector<termios> snapshots;  // taken by the steps that ask for them
    double seconds_after_steps = 0;  // from the last step's keys or signal to the child's end
};

// Runs `body` in a child (module "RESCALE ", break handlers installed, an orderly
// end when it returns) fed from a pseudo-terminal when `terminal`, else pipes.
ChildRun drive(bool terminal, const std::vector<Step>& steps, const std::function<void()>& body);
