// The ways a program ends: the orderly end, its own stop messages, the failure
// report with its code table, and the break on Ctrl+C or a termination signal.
// The one circle in common/ starts here: console and files may fail at any call,
// and every failure writes to the console and closes every file.
#pragma once

#include <csignal>
#include <cstdint>
#include <source_location>
#include <string_view>

// Codes and texts of the failure report. The code never reaches the user; the text does.
enum class FailureCode : int16_t {
    IllegalFunctionCall = 5,
    Overflow = 6,
    OutOfMemory = 7,
    SubscriptOutOfRange = 9,
    DivisionByZero = 11,
    OutOfStringSpace = 14,
    BadFileNameOrNumber = 52,
    FileNotFound = 53,
    DeviceIoError = 57,
    DiskFull = 61,
    InputPastEnd = 62,
    BadRecordNumber = 63,
    BadFileName = 64,
    TooManyFiles = 67,
    DeviceUnavailable = 68,
    PermissionDenied = 70,
    DiskNotReady = 71,
    DiskMediaError = 72,
    PathFileAccessError = 75,
    PathNotFound = 76,
};

// Exit statuses: the whole job was done, or the run ended any other way.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_STOPPED = 1;

// A call site, as the failure report names it.
using FailureSite = std::source_location;

std::string_view failure_text(FailureCode code);

// "XXXX:XXXX": a fixed location for each call site (file and line).
void format_failure_location(const FailureSite& site, char out[10]);

// The eight-character name the report shows ("REDUC1  ").
void set_module_name(std::string_view name8);

// The report line without its leading line end, e.g.
// "Disk full in module REDUC1   at address 1A2B:0042".
void format_failure_report(FailureCode code, const FailureSite& site, char* out, int capacity);

// Orderly end: every file closed with its buffers written, display restored, exit.
// A buffer that cannot be written out then is reported as a failure of `site`.
[[noreturn]] void end_program(int status, FailureSite site = FailureSite::current());

// The program's own stop message on a line of its own, then the end with EXIT_STOPPED.
[[noreturn]] void stop_program(std::string_view message, FailureSite site = FailureSite::current());

// The failure report, files closed, the key wait at a terminal, display restored, exit 1.
[[noreturn]] void fail(FailureCode code, FailureSite site = FailureSite::current());

// The failure code that an operating system error number stands for.
FailureCode failure_code_of_os_error(int err);

// Fails with the code that the operating system error `err` stands for.
[[noreturn]] void fail_os_error(int err, FailureSite site);

// "*Break*" on a line of its own, files closed, display restored, exit 1; no key wait.
[[noreturn]] void break_program();

// The signals that end a run as a break: Ctrl+C, Ctrl+\\, SIGTERM and SIGHUP.
constexpr int BREAK_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// Installs the handlers of the break signals (without restarting system calls).
void install_break_handlers();

// What a run sets up before it opens any file: descriptors 0, 1 and 2 open (on
// /dev/null where they were closed, so that no file of the run gets one), the
// break handlers, SIGXFSZ ignored (a write beyond the file-size limit is then
// "Disk full"), and a failed allocation reported as "Out of memory".
void start_program();

// True once a break signal has arrived; poll_break ends the program then. It
// also stops the program on Ctrl+Z (SIGTSTP), with the terminal as the program
// found it, and takes the progress screen or raw mode up again when it goes on.
bool break_requested();
void poll_break();

// Stops the program if Ctrl+Z has arrived (see poll_break); for code that waits.
void poll_stop();
