// Writing the results whole or not at all: a temporary name beside the target,
// then a rename. The disk image is made by mtools in a private temporary folder.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/break_cleanup.h"
#include "common/output_files.h"
#include "common/processes.h"
#include "sc7rom/sc7rom.h"

extern char** environ;

namespace {

std::string cause() { return std::strerror(errno); }

// Runs an mtools command; its messages come back in `output`.
bool run_tool(const std::vector<std::string>& args, std::string& output) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) end_at_break(pid);  // a break ends the tool before it removes the disk's folder
    close(pipe_fds[1]);
    char buffer[512];
    ssize_t got = 0;
    while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0) output.append(buffer, static_cast<size_t>(got));
    close(pipe_fds[0]);
    if (spawned != 0) {
        output = args[0] + " cannot be started (" + std::strerror(spawned) + "; the package is mtools)";
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    end_at_break(-1);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<std::string> write_file_replacing(const std::string& path, const MsxBytes& bytes) {
    std::string error;
    if (write_whole_file(path, bytes, error)) return std::nullopt;
    return path + ": cannot write (" + error + ")";
}

std::optional<std::string> disk_image(const std::vector<DiskFile>& files, MsxBytes& image) {
    hold_breaks();  // the folder and everything made in it are noted for a break to remove
    const std::string folder = make_private_folder("sc7rom");
    if (folder.empty()) {
        release_breaks();
        return "cannot make a temporary folder for the disk (" + cause() + ")";
    }
    const std::string path = folder + "/disk.dsk";
    std::vector<std::string> noted = {folder, path};
    for (const DiskFile& file : files) noted.push_back(folder + "/" + file.name);
    remove_at_break(folder, true);
    for (size_t i = 1; i < noted.size(); ++i) remove_at_break(noted[i]);
    release_breaks();
    std::optional<std::string> problem;
    std::string output;
    if (!run_tool({"mformat", "-i", path, "-f", "720", "-C", "::"}, output)) problem = "mformat failed: " + output;
    std::vector<std::string> copy = {"mcopy", "-i", path};
    for (const DiskFile& file : files) {
        if (problem) break;
        copy.push_back(folder + "/" + file.name);
        if (auto failed = write_file_replacing(copy.back(), file.bytes)) problem = failed;
    }
    copy.push_back("::");
    if (!problem && !run_tool(copy, output)) problem = "mcopy failed: " + output;
    std::string error;
    if (!problem && !read_whole_file(path, image, error)) problem = "cannot read the disk image back (" + error + ")";
    remove_private_folder(folder);
    for (const std::string& name : noted) keep_at_break(name);
    return problem;
}

std::optional<std::string> write_disk_image(const std::string& path, const std::vector<DiskFile>& files) {
    MsxBytes image;
    if (auto problem = disk_image(files, image)) return path + ": " + *problem;
    return write_file_replacing(path, image);
}
