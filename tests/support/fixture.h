// Test support: scratch folders, whole-file reads and writes, running a program
// as a child process, and small BMP pictures built in memory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed with its contents.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& bytes);
bool file_exists(const std::string& path);

struct RunResult {
    int status = -1;     // exit status, or 128 + signal number
    std::string output;  // standard output and standard error together
};

// Runs `program` with `args` in folder `cwd`. Standard input is `input` when given,
// else /dev/null; output goes to a pipe, so neither is a terminal.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const std::optional<std::string>& input = std::nullopt);

// The same, with `setup` called in the child just before the program starts
// (limits to set, descriptors to close).
RunResult run_program_with(const std::function<void()>& setup, const std::string& program,
                           const std::vector<std::string>& args, const std::string& cwd,
                           const std::optional<std::string>& input = std::nullopt);

// Reads a child's output from `output_fd` to its end (then closes it) and waits
// for the child's status.
RunResult collect_child(pid_t pid, int output_fd);

// Runs `body` in a forked child in folder `cwd`, its output captured as above;
// a body that returns ends the child with status 0. For code that ends the process.
RunResult run_in_child(const std::function<void()>& body, const std::string& cwd);

// Little-endian helpers for building and checking headers.
uint32_t get_le(const Bytes& bytes, size_t offset, int count);
void put_le(Bytes& bytes, size_t offset, uint32_t value, int count);

// Checks that a BMP file's header says what a classic header of its real length
// says: file size, pixels at 54, a 40-byte information header, image size.
void expect_classic_header(const Bytes& file);

// A 24-bit BMP in memory: classic 54-byte header, padded rows, bottom row first.
// pixels holds width x height x 3 bytes, top line first, each pixel blue, green, red.
Bytes make_bmp(int32_t width, int32_t height, const Bytes& pixels);
// The same picture with a V5 (124-byte) information header: pixels at offset 138.
Bytes make_bmp_v5(int32_t width, int32_t height, const Bytes& pixels);
// The same picture stored top line first: height field -height, rows in picture order.
Bytes make_bmp_top_down(int32_t width, int32_t height, const Bytes& pixels);
