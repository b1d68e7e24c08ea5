// Whole files in and out for the tools, with nothing half-written: each output
// goes to a temporary name beside its final one and is renamed once complete.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The whole file; false with the cause when it cannot be read: the strerror
// text, "not a regular file", or a length above `max_bytes` (refused before
// anything is read, so a huge file costs nothing).
bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                     uint64_t max_bytes = UINT64_MAX);

// Writes the bytes under a new temporary name in `folder` (".NAME.XXXXXX") and
// gives that name back in `temp`; false with the cause, and nothing left behind.
bool stage_file(const std::string& folder, const std::string& name, std::span<const uint8_t> bytes,
                std::string& temp, std::string& error);

// stage_file in the folder of `path`, under its name.
bool stage_beside(const std::string& path, std::span<const uint8_t> bytes, std::string& temp, std::string& error);

// The whole file under `path`, staged beside it and renamed once complete, so
// that no reader ever finds it half-written; false with the cause.
bool write_whole_file(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

// Renames a staged file to its final name (replacing an older one).
bool commit_file(const std::string& temp, const std::string& final_path, std::string& error);

// Renames each staged file to its final path as one step. The files replaced
// are kept aside until every rename is done: when one fails, the new files
// already in place are taken back and the old ones put back, so the folder is
// as it was. False with "path: cause"; the staged files are then the caller's.
bool commit_files(const std::vector<std::string>& staged, const std::vector<std::string>& final_paths,
                  std::string& error);

// Writes a set of files whole or not at all: each is staged beside its path,
// then all are renamed by commit_files. False with "path: cannot write (cause)"
// or commit_files' "path: cause"; the folder is
// then as it was, with nothing staged left.
struct NamedBytes {
    std::string path;
    std::span<const uint8_t> bytes;
};
bool write_file_set(const std::vector<NamedBytes>& files, std::string& error);

// Deletes a staged file that will not be committed.
void discard_file(const std::string& temp);

// The folder, made with its parents when missing; false with the cause.
bool make_folder(const std::string& folder, std::string& error);

// "folder/name", without doubling a slash.
std::string path_in(const std::string& folder, const std::string& name);

// What names one file, whatever the path (links, letter case on a FAT disk);
// false when nothing is there.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};
bool file_identity(const std::string& path, FileIdentity& identity);

// A plain file (links followed), not a folder, FIFO or device.
bool is_regular_file(const std::string& path);

// The first of `inputs` that writing `output` would replace: the same file, found
// by identity; nullptr when there is none (or no file is at `output` yet).
const std::string* input_replaced_by(const std::string& output, std::span<const std::string> inputs);
