// One picture from file to outputs, and many pictures on worker processes, one
// picture each, as many at a time as there are cores. A picture's outputs
// depend only on its file, its options and its stem, never on which worker
// made them or when. Messages are printed by the parent alone, so that they
// never cut into the progress line.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <exception>
#include <map>
#include <new>

#include "common/break_cleanup.h"
#include "common/output_files.h"
#include "common/processes.h"
#include "common/status_line.h"
#include "sc7convert/sc7convert.h"

std::string convert_picture_file(const std::string& input, const std::string& folder, const std::string& stem,
                                 const ConvertOptions& options) {
    std::string error;
    RgbImage screen;
    Conversion conversion;
    try {
        if (screen_picture(input, options, screen, error) && convert_screen(screen, options, conversion, error) &&
            write_outputs(folder, output_names(stem, options), conversion, error))
            return "";
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    } catch (const std::exception& e) {
        error = e.what();
    }
    return error.empty() ? "failed" : error;
}

namespace {

using Clock = std::chrono::steady_clock;

struct Progress {
    size_t total = 0;
    size_t done = 0;
    size_t failed = 0;
    Clock::time_point start = Clock::now();
    bool bar = false;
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

void report(Progress& progress, const std::string& input, const std::string& stem, const WorkerEnd& end,
            const Options& options) {
    ++progress.done;
    if (progress.bar) status_line_clear();
    if (end.status != 0) {
        ++progress.failed;
        const std::string cause = end.message.empty() ? "worker ended with status " + std::to_string(end.status) : end.message;
        std::fprintf(stderr, "%s: %s\n", input.c_str(), cause.c_str());
    } else if (!progress.bar) {
        const OutputNames names = output_names(stem, options.convert);
        std::string machine;
        for (const std::string* name : {&names.rom, &names.disk})
            if (!name->empty()) machine += " " + *name;
        std::printf("%s: %s %s %s %s %s %s%s in %s\n", input.c_str(), names.page[0].c_str(), names.page[1].c_str(),
                    names.table[0].c_str(), names.table[1].c_str(), names.view.c_str(), names.preview.c_str(),
                    machine.c_str(), options.output_folder.c_str());
        std::fflush(stdout);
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

bool prepare_folder(const std::string& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return true;
    std::filesystem::create_directories(folder, error);
    if (!error) return true;
    std::fprintf(stderr, "sc7convert: %s: cannot make the output folder (%s)\n", folder.c_str(), error.message().c_str());
    return false;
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
        const OutputNames names = output_names(stems[i], options.convert);
        for (const std::string* name : {&names.page[0], &names.page[1], &names.table[0], &names.table[1], &names.view,
                                        &names.preview, &names.rom, &names.disk}) {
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
void start_workers(const Options& options, const std::vector<std::string>& stems,
                   const std::vector<std::string>& refusals, size_t jobs, size_t& next, std::vector<Worker>& running,
                   Progress& progress) {
    while (next < options.inputs.size() && running.size() < jobs) {
        if (!refusals[next].empty()) {
            report(progress, options.inputs[next], stems[next], {next, 1, refusals[next]}, options);
            ++next;
            continue;
        }
        int message = -1;
        const pid_t pid = start_worker(next, running, message);
        if (pid == 0) {
            // A picture alone decodes on a core of its own; in a run of many, the
            // pictures keep the cores busy, one each.
            ConvertOptions convert = options.convert;
            convert.read_ahead = options.inputs.size() == 1;
            const std::string error = convert_picture_file(options.inputs[next], options.output_folder, stems[next], convert);
            end_worker(message, error, error.empty() ? 0 : 1);
        }
        if (pid < 0) report(progress, options.inputs[next], stems[next], {next, 1, "cannot start a worker process"}, options);
        ++next;
    }
}

}  // namespace

int convert_all(const Options& options) {
    if (!prepare_folder(options.output_folder)) return 1;
    const std::vector<std::string> stems = unique_stems(options.inputs);
    const std::vector<std::string> refusals = inputs_replaced(options, stems);
    const size_t jobs = static_cast<size_t>(options.jobs > 0 ? options.jobs : available_cores());
    install_break_flag();
    Progress progress;
    progress.total = options.inputs.size();
    progress.bar = status_line_available();
    if (progress.bar) status_line_show(progress_text(progress));
    std::fflush(stdout);  // nothing buffered is copied into the workers
    std::fflush(stderr);
    std::vector<Worker> running;
    size_t next = 0;
    while ((next < options.inputs.size() || !running.empty()) && !break_flagged()) {
        start_workers(options, stems, refusals, jobs, next, running, progress);
        if (running.empty()) continue;
        const WorkerEnd end = wait_for_worker(running);
        // Ctrl+C reaches the workers too: one that the break ended is neither done nor failed.
        if (end.job != NO_JOB && !(break_flagged() && end.status == BREAK_STATUS))
            report(progress, options.inputs[end.job], stems[end.job], end, options);
    }
    if (break_flagged()) return stop_after_break(running, progress, stems, options);
    if (progress.bar) {
        status_line_clear();
        std::fprintf(stderr, "%zu of %zu pictures converted into %s\n", progress.total - progress.failed, progress.total,
                     options.output_folder.c_str());
    }
    return progress.failed == 0 ? 0 : 1;
}
