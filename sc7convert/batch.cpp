// One picture from file to outputs, and many pictures on worker processes, one
// picture each, as many at a time as there are cores, the largest first. A
// picture's outputs depend only on its file, its options and its stem (from the
// command line's order), never on which worker made them or when. Messages are printed by the parent alone, so that they
// never cut into the progress line.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <exception>
#include <map>
#include <new>

#include "common/platform/break_cleanup.h"
#include "common/platform/output_files.h"
#include "common/platform/processes.h"
#include "common/classic/status_line.h"
#include "sc7convert/sc7convert.h"

Status convert_picture_file(const std::string& input, const std::string& folder, const std::string& stem,
                            const ConvertOptions& options) {
    try {
        const Result<RgbImage> screen = screen_picture(input, options);
        if (!screen.ok()) return failure_under(input, screen.failure());
        const Result<Conversion> conversion = convert_screen(screen.value(), options);
        if (!conversion.ok()) return failure_under(input, conversion.failure());
        const Status written = write_outputs(folder, output_names(stem, options), conversion.value(), options.force, options.single_sided);
        if (!written.ok()) return failure_under(input, written.failure());
        return {};
    } catch (const std::bad_alloc&) {  // the core throws nothing else
        return Failure{input, "out of memory"};
    }
}

namespace {

using Clock = std::chrono::steady_clock;

struct Progress {
    size_t total = 0;
    size_t done = 0;
    size_t failed = 0;
    Clock::time_point start = Clock::now();
    bool bar = false;
    std::string output_error;  // why standard output took no more; the run stops
};

std::string progress_text(const Progress& p) {
    constexpr size_t BAR = 30;
    const size_t filled = p.total == 0 ? BAR : p.done * BAR / p.total;
    std::string text(1, '[');
    text.append(filled, '#').append(BAR - filled, ' ').append("] ");
    text.append(std::to_string(p.done)).append("/").append(std::to_string(p.total)).append(" pictures");
    if (p.done > 0 && p.done < p.total) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - p.start).count();
        const auto left = static_cast<long>(elapsed / static_cast<double>(p.done) * static_cast<double>(p.total - p.done) + 0.5);
        char clock[32];
        std::snprintf(clock, sizeof clock, ", %ld:%02ld left", left / 60, left % 60);
        text += clock;
    }
    return text;
}

// Why a worker ended: its own message, else the signal that ended it, named.
std::string worker_cause(const WorkerEnd& end) {
    if (!end.message.empty()) return end.message;
    if (end.signal == 0) return "the conversion ended with status " + std::to_string(end.status);
    const char* abbreviation = sigabbrev_np(end.signal);
    const std::string name = abbreviation != nullptr ? std::string("SIG") + abbreviation : "signal " + std::to_string(end.signal);
    for (const int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
        if (end.signal == crash) return "the conversion crashed (" + name + ")";
    return "the conversion was ended by " + name;
}

void report(Progress& progress, const std::string& input, const std::string& stem, const WorkerEnd& end,
            const Options& options) {
    ++progress.done;
    if (progress.bar) status_line_clear();
    if (end.status != 0) {
        ++progress.failed;
        std::fprintf(stderr, "%s: %s\n", input.c_str(), worker_cause(end).c_str());
    } else if (progress.bar) {
        std::fprintf(stderr, "%s -> %s\n", input.c_str(), stem.c_str());
    } else if (progress.output_error.empty()) {
        const OutputNames names = output_names(stem, picture_options(options));
        std::string written;
        std::vector<const std::string*> all = msx_file_names(names);
        for (const std::string* name : {&names.view, &names.preview, &names.rom, &names.disk}) all.push_back(name);
        for (const std::string* name : all)
            if (!name->empty()) written += (written.empty() ? "" : " ") + *name;
        std::printf("%s: %s in %s\n", input.c_str(), written.c_str(), options.output_folder.c_str());
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) progress.output_error = std::strerror(errno);
    }
    if (progress.bar) status_line_show(progress_text(progress));
}

// The workers remove what they have not finished; the pictures done are kept,
// and so are those that a worker completed before the stop reached it.
int stop_after_break(std::vector<Worker>& running, Progress& progress, const std::vector<std::string>& stems,
                     const Options& options) {
    stop_workers(running);
    while (!running.empty()) {
        const WorkerEnd end = wait_for_worker(running);
        if (end.job != NO_JOB && end.status == 0) report(progress, options.inputs[end.job], stems[end.job], end, options);
    }
    if (progress.bar) status_line_clear();
    std::fprintf(stderr, "sc7convert: interrupted after %zu of %zu pictures\n", progress.done, progress.total);
    return BREAK_STATUS;
}

// Standard output failed (a closed pipe, a full disk): the workers are stopped
// as at a break, so that no picture is left half-written, and the run fails.
int stop_after_output_error(std::vector<Worker>& running, const Progress& progress) {
    stop_workers(running);
    while (!running.empty()) wait_for_worker(running);
    if (progress.bar) status_line_clear();
    std::fprintf(stderr, "sc7convert: standard output: %s (stopped after %zu of %zu pictures)\n",
                 progress.output_error.c_str(), progress.done, progress.total);
    return 1;
}

// The inputs in the order to start them: the largest first, so that no large
// picture runs alone at the end; equal sizes keep the command line's order.
std::vector<size_t> work_order(const std::vector<std::string>& inputs) {
    std::vector<uint64_t> pixels;
    for (const std::string& input : inputs) pixels.push_back(picture_pixels(input));
    std::vector<size_t> order(inputs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return pixels[a] > pixels[b]; });
    return order;
}

// For each picture, why it is not converted before it starts: an output that
// would replace one of the run's inputs (IMG_0001.PNG in its own folder, or
// A.JPG's view over an input A.PNG), found by file identity, so that links
// and a FAT disk's letter case are caught too. Empty where it may go ahead.
std::vector<std::string> inputs_replaced(const Options& options, const std::vector<std::string>& stems) {
    std::map<FileIdentity, const std::string*> inputs;
    for (const std::string& input : options.inputs)
        if (FileIdentity identity; file_identity(input, identity)) inputs.emplace(identity, &input);
    std::vector<std::string> refusals(options.inputs.size());
    for (size_t i = 0; i < stems.size(); ++i) {
        const OutputNames names = output_names(stems[i], picture_options(options));
        for (const std::string* name : {&names.page[0], &names.page[1], &names.table[0], &names.table[1], &names.view,
                                        &names.preview, &names.rom, &names.disk}) {  // the mode's unused names are empty
            const std::string path = path_in(options.output_folder, *name);
            FileIdentity identity;
            if (name->empty() || !file_identity(path, identity)) continue;
            if (const auto found = inputs.find(identity); found != inputs.end()) {
                refusals[i] = "its output " + path + " would replace the input " + *found->second;
                break;
            }
        }
    }
    return refusals;
}

}  // namespace

namespace {

// Starts workers for the next inputs while fewer than `jobs` run; a worker
// converts its picture and ends there.
// A worker's whole life: one picture, then its end, never a return into the batch.
[[noreturn]] void run_worker(const Options& options, const std::string& stem, size_t job, int message) {
    std::signal(SIGPIPE, SIG_DFL);
    std::string error;
    try {
        // A picture alone decodes on a core of its own; in a run of many, the
        // pictures keep the cores busy, one each.
        ConvertOptions convert = picture_options(options);
        convert.read_ahead = options.inputs.size() == 1;
        const Status converted = convert_picture_file(options.inputs[job], options.output_folder, stem, convert);
        if (!converted.ok()) error = converted.failure().cause;  // the parent names the input
    } catch (const std::bad_alloc&) {  // copying the options; the conversion catches its own
        error = "out of memory";
    } catch (const std::exception& e) {  // the last resort: the core throws nothing else
        error = e.what();
    } catch (...) {
        error = "failed";
    }
    end_worker(message, error, error.empty() ? 0 : 1);
}

// Starts workers for the next inputs (in `order`) while fewer than `jobs` run.
void start_workers(const Options& options, const std::vector<std::string>& stems,
                   const std::vector<std::string>& refusals, const std::vector<size_t>& order, size_t jobs,
                   size_t& next, std::vector<Worker>& running, Progress& progress) {
    while (next < order.size() && running.size() < jobs && progress.output_error.empty()) {
        const size_t job = order[next++];
        if (!refusals[job].empty()) {
            report(progress, options.inputs[job], stems[job], {job, 1, refusals[job]}, options);
            continue;
        }
        int message = -1;
        const pid_t pid = start_worker(job, running, message);
        if (pid == 0) run_worker(options, stems[job], job, message);
        if (pid < 0) report(progress, options.inputs[job], stems[job], {job, 1, "cannot start a worker process"}, options);
    }
}

}  // namespace

ConvertOptions picture_options(const Options& options) {
    ConvertOptions convert = options.convert;
    if (makes_show(options)) convert.rom = convert.disk = false;  // the show holds them all instead
    return convert;
}

int convert_all(const Options& options) {
    if (std::string cause; !make_folder(options.output_folder, cause)) {
        std::fprintf(stderr, "sc7convert: %s: cannot make the output folder (%s)\n", options.output_folder.c_str(), cause.c_str());
        return 1;
    }
    const std::vector<std::string> stems = unique_stems(options.inputs);
    const std::vector<std::string> refusals = inputs_replaced(options, stems);
    const std::vector<size_t> order = work_order(options.inputs);
    const size_t jobs = static_cast<size_t>(options.jobs > 0 ? options.jobs : available_cores());
    install_break_flag();
    std::signal(SIGPIPE, SIG_IGN);  // a closed standard output is a write error, seen and reported
    Progress progress;
    progress.total = options.inputs.size();
    progress.bar = status_line_available();
    if (progress.bar) status_line_show(progress_text(progress));
    std::fflush(stdout);  // nothing buffered is copied into the workers
    std::fflush(stderr);
    std::vector<Worker> running;
    size_t next = 0;
    while ((next < order.size() || !running.empty()) && !break_flagged() && progress.output_error.empty()) {
        start_workers(options, stems, refusals, order, jobs, next, running, progress);
        if (running.empty()) continue;
        const WorkerEnd end = wait_for_worker(running);
        // Ctrl+C reaches the workers too: one that the break ended is neither done nor failed.
        if (end.job != NO_JOB && !(break_flagged() && end.status == BREAK_STATUS))
            report(progress, options.inputs[end.job], stems[end.job], end, options);
    }
    if (!progress.output_error.empty()) return stop_after_output_error(running, progress);
    if (break_flagged()) return stop_after_break(running, progress, stems, options);
    if (progress.bar) {
        status_line_clear();
        std::fprintf(stderr, "%zu of %zu pictures converted into %s\n", progress.total - progress.failed, progress.total,
                     options.output_folder.c_str());
    }
    if (progress.failed != 0) {
        if (makes_show(options)) std::fprintf(stderr, "sc7convert: no slideshow written: not every picture was converted\n");
        return 1;
    }
    return makes_show(options) ? make_show(options, stems) : 0;
}
