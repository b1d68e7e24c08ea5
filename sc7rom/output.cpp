// Writing the results whole or not at all: a temporary name beside the target,
// then a rename. The disk image is made by mtools in a temporary folder beside it.
#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return path + ": cannot write (" + cause() + ")";
    const mode_t mask = umask(0);
    umask(mask);
    const bool written = fchmod(fd, 0666 & ~mask) == 0 && write_all(fd, bytes.data(), bytes.size());
    const std::string failure = cause();
    if (close(fd) != 0 || !written) {
        unlink(temporary.c_str());
        return path + ": cannot write (" + failure + ")";
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string why = cause();
        unlink(temporary.c_str());
        return path + ": cannot write (" + why + ")";
    }
    return std::nullopt;
}

std::optional<std::string> write_disk_image(const std::string& path, const std::vector<DiskFile>& files) {
    std::string folder = path + ".XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) return path + ": cannot write (" + cause() + ")";
    const std::string image = folder + "/disk.dsk";
    std::optional<std::string> problem;
    std::string output;
    if (!run_tool({"mformat", "-i", image, "-f", "720", "-C", "::"}, output)) problem = path + ": mformat failed: " + output;
    std::vector<std::string> copy = {"mcopy", "-i", image};
    for (const DiskFile& file : files) {
        copy.push_back(folder + "/" + file.name);
        if (problem) break;
        if (auto failed = write_file_replacing(copy.back(), file.bytes)) problem = failed;
    }
    copy.push_back("::");
    if (!problem && !run_tool(copy, output)) problem = path + ": mcopy failed: " + output;
    if (!problem && rename(image.c_str(), path.c_str()) != 0) problem = path + ": cannot write (" + cause() + ")";
    remove_folder(folder);
    return problem;
}
