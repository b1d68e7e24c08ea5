// Writing the results whole or not at all: a temporary name beside the target,
// then a rename. The disk image is made by mtools in a private temporary folder.
#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/break_cleanup.h"
#include "sc7rom/sc7rom.h"

extern char** environ;

namespace {

std::string cause() { return std::strerror(errno); }

bool write_all(int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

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

bool read_back(const std::string& path, MsxBytes& bytes) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    bytes.clear();
    uint8_t buffer[16384];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    const bool good = std::ferror(in) == 0;
    std::fclose(in);
    return good;
}

void remove_folder(const std::string& folder) {
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") unlink((folder + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

}  // namespace

std::optional<std::string> write_file_replacing(const std::string& path, const MsxBytes& bytes) {
    std::string temporary = path + ".XXXXXX";
    hold_breaks();  // the file is noted before a break can leave it behind
    const int fd = mkstemp(temporary.data());
    if (fd >= 0) remove_at_break(temporary);
    release_breaks();
    if (fd < 0) return path + ": cannot write (" + cause() + ")";
    const mode_t mask = umask(0);
    umask(mask);
    const bool written = fchmod(fd, 0666 & ~mask) == 0 && write_all(fd, bytes.data(), bytes.size());
    const std::string failure = cause();
    if (close(fd) != 0 || !written) {
        unlink(temporary.c_str());
        keep_at_break(temporary);
        return path + ": cannot write (" + failure + ")";
    }
    hold_breaks();
    const bool renamed = rename(temporary.c_str(), path.c_str()) == 0;
    const std::string why = cause();
    if (!renamed) unlink(temporary.c_str());
    keep_at_break(temporary);
    release_breaks();
    if (!renamed) return path + ": cannot write (" + why + ")";
    return std::nullopt;
}

std::optional<std::string> disk_image(const std::vector<DiskFile>& files, MsxBytes& image) {
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/sc7rom-XXXXXX";
    hold_breaks();  // the folder and everything made in it are noted for a break to remove
    if (mkdtemp(folder.data()) == nullptr) {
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
    if (!problem && !read_back(path, image)) problem = "cannot read the disk image back (" + cause() + ")";
    remove_folder(folder);
    for (const std::string& name : noted) keep_at_break(name);
    return problem;
}

std::optional<std::string> write_disk_image(const std::string& path, const std::vector<DiskFile>& files) {
    MsxBytes image;
    if (auto problem = disk_image(files, image)) return path + ": " + *problem;
    return write_file_replacing(path, image);
}
