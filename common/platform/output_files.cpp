// Whole-file reads and the staged writes (see output_files.h).
#include "common/platform/output_files.h"

#include "common/platform/break_cleanup.h"
#include "common/platform/tool_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <cstring>

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error, uint64_t max_bytes) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fileno(in), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "not a regular file";
        std::fclose(in);
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > max_bytes) {
        error = std::to_string(info.st_size) + " bytes, more than any file of this kind holds";
        std::fclose(in);
        return false;
    }
    bytes.clear();
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    const bool good = std::ferror(in) == 0;
    if (!good) error = "read error";
    std::fclose(in);
    return good;
}

std::string path_in(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool stage_file(const std::string& folder, const std::string& name, std::span<const uint8_t> bytes,
                std::string& temp, std::string& error) {
    temp = path_in(folder, "." + name + ".XXXXXX");
    hold_breaks();  // the file is noted before a break can leave it behind
    const int fd = mkstemp(temp.data());
    const int cause = fd < 0 ? errno : 0;
    const bool noted = fd >= 0 && remove_at_break(temp);
    if (fd >= 0 && !noted) {  // a break could not remove it: nothing is made
        close(fd);
        unlink(temp.c_str());
    }
    release_breaks();
    if (!noted) {
        error = fd < 0 ? write_failure_text(cause) : "too many files under way at once";
        temp.clear();
        return false;
    }
    size_t done = 0;
    int failure = 0;
    while (done < bytes.size() && failure == 0) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failure = n < 0 ? errno : ENOSPC;
        else done += static_cast<size_t>(n);
    }
    if (fchmod(fd, 0644) != 0 && failure == 0) failure = errno;
    if (close(fd) != 0 && failure == 0) failure = errno;
    if (failure != 0) {
        error = write_failure_text(failure);
        discard_file(temp);
        temp.clear();
        return false;
    }
    return true;
}

bool stage_beside(const std::string& path, std::span<const uint8_t> bytes, std::string& temp, std::string& error) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return stage_file(folder, name, bytes, temp, error);
}

bool write_whole_file(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    std::string temp;
    if (!stage_beside(path, bytes, temp, error)) return false;
    if (commit_file(temp, path, error)) return true;
    discard_file(temp);
    return false;
}

bool write_file_set(const std::vector<NamedBytes>& files, std::string& error) {
    std::vector<std::string> staged, final_paths;
    bool good = true;
    for (const NamedBytes& file : files) {
        if (!good) break;
        std::string temp, cause;
        good = stage_beside(file.path, file.bytes, temp, cause);
        if (!good) error = file.path + ": cannot write (" + cause + ")";
        if (good) staged.push_back(temp), final_paths.push_back(file.path);
    }
    if (good && commit_files(staged, final_paths, error)) return true;
    for (const std::string& temp : staged) discard_file(temp);
    return false;
}

bool commit_file(const std::string& temp, const std::string& final_path, std::string& error) {
    if (std::rename(temp.c_str(), final_path.c_str()) == 0) {
        keep_at_break(temp);
        return true;
    }
    error = std::strerror(errno);
    return false;
}

namespace {

// Moves an existing file (not a folder) at `path` to a new hidden name beside
// it, given back in `aside`; empty when nothing was there to move.
bool move_aside(const std::string& path, std::string& aside, std::string& error) {
    aside.clear();
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return true;  // the rename says what is wrong
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = path_in(folder, "." + name + ".old.XXXXXX");
    const int fd = mkstemp(temp.data());
    if (fd < 0 || close(fd) != 0 || std::rename(path.c_str(), temp.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        if (fd >= 0) unlink(temp.c_str());
        return false;
    }
    aside = temp;
    return true;
}

// Undoes the first `count` renames, and the moving aside of the next one's old file.
void put_back(const std::vector<std::string>& final_paths, const std::vector<std::string>& aside, size_t count) {
    for (size_t i = aside.size(); i-- > 0;) {
        if (i < count && aside[i].empty()) unlink(final_paths[i].c_str());
        if (!aside[i].empty()) std::rename(aside[i].c_str(), final_paths[i].c_str());
    }
}

}  // namespace

bool commit_files(const std::vector<std::string>& staged, const std::vector<std::string>& final_paths,
                  std::string& error) {
    std::vector<std::string> aside;
    for (size_t i = 0; i < staged.size() && i < final_paths.size(); ++i) {
        aside.emplace_back();
        std::string cause;
        const bool moved = move_aside(final_paths[i], aside.back(), cause);
        if (!moved || !commit_file(staged[i], final_paths[i], cause)) {
            error = moved ? final_paths[i] + ": " + cause : cause;
            put_back(final_paths, aside, i);
            return false;
        }
    }
    for (const std::string& old : aside)
        if (!old.empty()) unlink(old.c_str());
    return true;
}

void discard_file(const std::string& temp) {
    unlink(temp.c_str());
    keep_at_break(temp);
}

bool file_identity(const std::string& path, FileIdentity& identity) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return true;
}

bool make_folder(const std::string& folder, std::string& error) {
    std::error_code cause;
    if (std::filesystem::is_directory(folder, cause)) return true;
    std::filesystem::create_directories(folder, cause);
    if (!cause) return true;
    error = cause.message();
    return false;
}

bool is_regular_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

const std::string* input_replaced_by(const std::string& output, std::span<const std::string> inputs) {
    FileIdentity written;
    if (!file_identity(output, written)) return nullptr;
    for (const std::string& input : inputs)
        if (FileIdentity read; file_identity(input, read) && read == written) return &input;
    return nullptr;
}
