// The ways a program ends: orderly end, own stop message, failure report, break.
#include "common/classic/failure.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/classic/console.h"
#include "common/classic/display.h"
#include "common/classic/files.h"

namespace {

char g_module_name[9] = "PROGRAM ";
volatile sig_atomic_t g_break = 0;
volatile sig_atomic_t g_stop = 0;
bool g_ending = false;  // set once an end has begun, so that nothing ends twice

void on_break_signal(int) { g_break = 1; }
void on_stop_signal(int) { g_stop = 1; }

// Pause, drop what was typed before, then wait for one key without echo.
void wait_for_key() {
    print_line("");
    print_text("Hit any key to return to system");
    console_flush();
    usleep(250000);
    termios found{};
    if (tcgetattr(STDIN_FILENO, &found) == 0) {
        termios raw = found;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (terminal_raw_begin(found, raw)) tcflush(STDIN_FILENO, TCIFLUSH);
    }
    char key;
    for (;;) {
        poll_stop();
        if (g_break != 0 || read(STDIN_FILENO, &key, 1) >= 0 || errno != EINTR) break;
    }
    terminal_raw_end();
    print_line("");
}

[[noreturn]] void exit_now(int status) {
    console_flush();
    _exit(status);
}

void print_report(FailureCode code, const FailureSite& site, char* report, int capacity) {
    format_failure_report(code, site, report, capacity);
    print_line("");
    print_line(report);
}

// A failure end once its report is out: files closed (a buffer that cannot be
// written out then is not reported: one failure, one report), the key wait,
// then the display of the start.
[[noreturn]] void end_after_report(const char* report) {
    int err = 0;
    close_all_files(&err);
    if (console_is_interactive() && g_break == 0) wait_for_key();
    if (display_restore()) print_line(report);  // readable again on the restored screen
    exit_now(EXIT_STOPPED);
}

}  // namespace

std::string_view failure_text(FailureCode code) {
    switch (code) {
        case FailureCode::IllegalFunctionCall: return "Illegal function call";
        case FailureCode::Overflow: return "Overflow";
        case FailureCode::OutOfMemory: return "Out of memory";
        case FailureCode::SubscriptOutOfRange: return "Subscript out of range";
        case FailureCode::DivisionByZero: return "Division by zero";
        case FailureCode::OutOfStringSpace: return "Out of string space";
        case FailureCode::BadFileNameOrNumber: return "Bad file name or number";
        case FailureCode::FileNotFound: return "File not found";
        case FailureCode::DeviceIoError: return "Device I/O error";
        case FailureCode::DiskFull: return "Disk full";
        case FailureCode::InputPastEnd: return "Input past end of file";
        case FailureCode::BadRecordNumber: return "Bad record number";
        case FailureCode::BadFileName: return "Bad file name";
        case FailureCode::TooManyFiles: return "Too many files";
        case FailureCode::DeviceUnavailable: return "Device unavailable";
        case FailureCode::PermissionDenied: return "Permission denied";
        case FailureCode::DiskNotReady: return "Disk not ready";
        case FailureCode::DiskMediaError: return "Disk-media error";
        case FailureCode::PathFileAccessError: return "Path/File access error";
        case FailureCode::PathNotFound: return "Path not found";
    }
    return "Device I/O error";
}

FailureCode failure_code_of_os_error(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return FailureCode::DiskFull;
        case EROFS:
        case ETXTBSY:
        case EBUSY:
        case EAGAIN: return FailureCode::PermissionDenied;
        case ENOENT:
        case ENOTDIR: return FailureCode::PathNotFound;
        case ENAMETOOLONG:
        case EILSEQ: return FailureCode::BadFileName;
        case EMFILE:
        case ENFILE: return FailureCode::TooManyFiles;
        case EIO: return FailureCode::DeviceIoError;
        case ENXIO:
        case ENODEV: return FailureCode::DeviceUnavailable;
        case ENOMEDIUM: return FailureCode::DiskNotReady;
        case EMEDIUMTYPE: return FailureCode::DiskMediaError;
        default: return FailureCode::PathFileAccessError;
    }
}

void format_failure_location(const FailureSite& site, char out[10]) {
    // The file's base name hashed (FNV-1a) gives the first half, the line the second.
    const char* name = site.file_name();
    for (const char* p = name; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    uint32_t hash = 2166136261u;
    for (const char* p = name; *p != '\0'; ++p) hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
    const unsigned segment = (hash ^ hash >> 16) & 0xFFFFu;
    const unsigned offset = site.line() & 0xFFFFu;
    std::snprintf(out, 10, "%04X:%04X", segment, offset);
}

void set_module_name(std::string_view name8) {
    for (size_t i = 0; i < 8; ++i) g_module_name[i] = i < name8.size() ? name8[i] : ' ';
    g_module_name[8] = '\0';
}

void format_failure_report(FailureCode code, const FailureSite& site, char* out, int capacity) {
    char location[10];
    format_failure_location(site, location);
    const std::string_view text = failure_text(code);
    std::snprintf(out, static_cast<size_t>(capacity), "%.*s in module %s at address %s", static_cast<int>(text.size()),
                  text.data(), g_module_name, location);
}

void end_program(int status, FailureSite site) {
    if (g_ending) exit_now(status);
    g_ending = true;
    int err = 0;
    if (!close_all_files(&err)) {
        char report[128];
        print_report(failure_code_of_os_error(err), site, report, sizeof report);
        end_after_report(report);
    }
    display_restore();
    exit_now(status);
}

void stop_program(std::string_view message, FailureSite site) {
    print_line(message);
    end_program(EXIT_STOPPED, site);
}

void fail(FailureCode code, FailureSite site) {
    const bool nested = g_ending;  // a failure while already ending stops at once
    g_ending = true;
    char report[128];
    print_report(code, site, report, sizeof report);
    if (nested) exit_now(EXIT_STOPPED);
    end_after_report(report);
}

void fail_os_error(int err, FailureSite site) { fail(failure_code_of_os_error(err), site); }

void break_program() {
    if (g_ending) exit_now(EXIT_STOPPED);
    g_ending = true;
    if (!console_at_line_start()) print_line("");
    print_line("*Break*");
    int err = 0;
    char report[128] = "";
    if (!close_all_files(&err)) print_report(failure_code_of_os_error(err), FailureSite::current(), report, sizeof report);
    // Readable again on the restored screen, as a failure report is.
    if (display_restore()) {
        print_line("*Break*");
        if (report[0] != '\0') print_line(report);
    }
    exit_now(EXIT_STOPPED);
}

void install_break_handlers() {
    struct sigaction action {};
    action.sa_handler = on_break_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a waiting read returns so that the break is seen
    for (const int signal_number : BREAK_SIGNALS) sigaction(signal_number, &action, nullptr);
    action.sa_handler = on_stop_signal;
    sigaction(SIGTSTP, &action, nullptr);
    // A console that went away (a closed pipe) takes no more text; the work goes on.
    signal(SIGPIPE, SIG_IGN);
}

void start_program() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one, as the lower ones are open by now.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) _exit(EXIT_STOPPED);  // nowhere safe to say so
    }
    install_break_handlers();
    signal(SIGXFSZ, SIG_IGN);
    std::set_new_handler([] { fail(FailureCode::OutOfMemory); });
}

bool break_requested() { return g_break != 0; }

void poll_break() {
    poll_stop();
    if (g_break != 0 && !g_ending) break_program();
}

void poll_stop() {
    if (g_stop == 0) return;
    g_stop = 0;
    display_suspend();
    terminal_suspend();
    // SIGSTOP, not SIGTSTP again: it stops a process in an orphaned process group too.
    kill(getpid(), SIGSTOP);
    terminal_resume();  // here after SIGCONT (fg)
    display_resume();
}
