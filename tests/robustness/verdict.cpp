// The rules every run must keep, checked on its status, its output and the
// files in its folder.
#include "robustness/verdict.h"

#include <array>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <sstream>
#include <vector>

#include "support/fixture.h"

namespace {

constexpr std::array<const char*, 20> FAILURE_TEXTS = {
    "Illegal function call", "Overflow", "Out of memory", "Subscript out of range", "Division by zero",
    "Out of string space", "Bad file name or number", "File not found", "Device I/O error", "Disk full",
    "Input past end of file", "Bad record number", "Bad file name", "Too many files", "Device unavailable",
    "Permission denied", "Disk not ready", "Disk-media error", "Path/File access error", "Path not found",
};

const char* module_name(Program program) {
    switch (program) {
        case Program::Reduc1: return "REDUC1  ";
        case Program::Reduc2: return "REDUC2  ";
        case Program::Rescale: return "RESCALE ";
    }
    return "";
}

std::vector<std::string> lines_of(const std::string& output) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find("\r\n", start);
        if (end == std::string::npos) end = output.size();
        lines.push_back(output.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Scanning helpers for lines that hold numbers (std::regex is far too slow for
// the many progress lines of a long run under the sanitizers).
bool take(std::string_view& rest, std::string_view word) {
    if (!rest.starts_with(word)) return false;
    rest.remove_prefix(word.size());
    return true;
}

int take_while(std::string_view& rest, bool (*accept)(char)) {
    int count = 0;
    while (!rest.empty() && accept(rest.front())) {
        rest.remove_prefix(1);
        ++count;
    }
    return count;
}

bool is_blank(char c) { return c == ' '; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper_hex(char c) { return is_digit(c) || (c >= 'A' && c <= 'F'); }

// "<text> in module <NAME> at address XXXX:XXXX"
bool is_failure_report(Program program, const std::string& line) {
    for (const char* text : FAILURE_TEXTS) {
        std::string_view rest = line;
        if (!take(rest, text) || !take(rest, " in module ") || !take(rest, module_name(program)) ||
            !take(rest, " at address "))
            continue;
        if (take_while(rest, is_upper_hex) == 4 && take(rest, ":") && take_while(rest, is_upper_hex) == 4 &&
            rest.empty())
            return true;
    }
    return false;
}

// "line  12  of  480  "
bool is_progress_line(const std::string& line) {
    std::string_view rest = line;
    return take(rest, "line") && take_while(rest, is_blank) > 0 && take_while(rest, is_digit) > 0 &&
           take_while(rest, is_blank) > 0 && take(rest, "of") && take_while(rest, is_blank) > 0 &&
           take_while(rest, is_digit) > 0 && take_while(rest, is_blank) > 0 && rest.empty();
}

bool is_refusal(Program program, const std::string& line) {
    const std::string wider = program == Program::Reduc2 ? "512" : "32767";
    for (const std::string& refusal : {std::string("infile is not a 'BM'"), std::string("infile is not a 24-bit BMP"),
                                      "infile is wider than " + wider + " pixels",
                                      std::string("infile is higher than 32767 lines"),
                                      std::string("infile has no pixels")}) {
        if (line == refusal) return true;
    }
    return false;
}

// A line of the program's normal text (dialogue, titles, progress).
bool is_normal_line(Program program, const std::string& line) {
    switch (program) {
        case Program::Reduc1: return line == "Quorbin bitmap color reduction step 1";
        case Program::Reduc2:
            return line == "Quorbin bitmap color reduction step 2 (interlaced mode)" || line == "field 0..." ||
                   line == "field 1...";
        case Program::Rescale:
            for (const char* text : {"Quorbin true color BMP resizer V1.2", "", "infile ? ", "outfile ? ",
                                     "1. resize to height", "2. resize to width", "3. resize to height and width", "? ",
                                     "new height ? ", "new width ? ", "Redo from start", "Overflow", "Type mismatch",
                                     "resizing horizontally", "resizing vertically", "making BMP"}) {
                if (line == text) return true;
            }
            return is_progress_line(line);
    }
    return false;
}

bool is_normal_end(Program program, const std::string& line) {
    switch (program) {
        case Program::Reduc1: return line == "Quorbin bitmap color reduction step 1";
        case Program::Reduc2: return line == "field 1...";
        case Program::Rescale: return line == "making BMP";
    }
    return false;
}

bool has_sanitizer_report(const std::string& output) {
    for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:"}) {
        if (output.find(mark) != std::string::npos) return true;
    }
    return false;
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
}

std::vector<const char*> output_names(Program program) {
    switch (program) {
        case Program::Reduc1: return {"out512.bmp"};
        case Program::Reduc2: return {"out522.bmp", "out514.sc7", "out514.s17", "paldump0", "paldump1"};
        case Program::Rescale: return {"out.bmp"};
    }
    return {};
}

int64_t signed_field(const Bytes& bytes, size_t offset) {
    return bytes.size() >= offset + 4 ? static_cast<int32_t>(get_le(bytes, offset, 4)) : 0;
}

// The first bytes of a file, and its length (outputs can be large: read no more).
struct FileHead {
    Bytes head;
    int64_t size = 0;
};

FileHead head_of(const std::string& path) {
    FileHead file;
    file.size = static_cast<int64_t>(std::filesystem::file_size(path));
    std::ifstream in(path, std::ios::binary);
    file.head.resize(static_cast<size_t>(std::min<int64_t>(file.size, 54)));
    in.read(reinterpret_cast<char*>(file.head.data()), static_cast<std::streamsize>(file.head.size()));
    return file;
}

// An output header is the input's 54 bytes (zeros past a short input's end)
// with only the resizer's size fields patched; an input with another data
// offset or info header size, or rows stored top line first, gets 54 and 40
// there, a positive height and its real length in the two size fields.
std::string check_header(Bytes input, const FileHead& output, bool resized) {
    input.resize(54, 0);
    if (output.head.size() < 54) return "output header cut short; ";
    const bool top_down = signed_field(input, 22) < 0;
    const bool classic = get_le(input, 10, 4) == 54 && get_le(input, 14, 4) == 40 && !top_down;
    std::ostringstream wrong;
    for (size_t at = 0; at < 54; ++at) {
        const bool size_field = (at >= 2 && at < 6) || (at >= 34 && at < 38);
        const bool layout_field = at >= 10 && at < 18;
        const bool dimension = at >= 18 && at < 26;
        const bool height = at >= 22 && at < 26;
        if ((resized && (size_field || dimension)) || (!classic && (size_field || layout_field)) || (top_down && height))
            continue;
        if (output.head[at] != input[at]) wrong << "header byte " << at << " changed; ";
    }
    if (!classic && (get_le(output.head, 10, 4) != 54 || get_le(output.head, 14, 4) != 40 ||
                     get_le(output.head, 2, 4) != static_cast<uint32_t>(output.size) ||
                     get_le(output.head, 34, 4) != static_cast<uint32_t>(output.size - 54)))
        wrong << "header not normalised; ";
    if (top_down && !resized && signed_field(output.head, 22) != -signed_field(input, 22))
        wrong << "top-down height not made positive; ";
    return wrong.str();
}

// The files a normal end leaves: wrong sizes mean garbage or missing data.
std::string check_normal_outputs(Program program, const std::string& dir) {
    for (const char* name : output_names(program)) {
        if (!file_exists(dir + "/" + name)) return std::string(name) + " is missing; ";
    }
    const Bytes input = head_of(dir + "/in.bmp").head;
    const int64_t width = signed_field(input, 18);
    const int64_t height = std::abs(signed_field(input, 22));  // lines, in either row order
    const int64_t padded = (3 * width + 3) / 4 * 4;
    std::ostringstream wrong;
    switch (program) {
        case Program::Reduc1: {
            const int64_t expected = 54 + padded * height;
            const FileHead output = head_of(dir + "/out512.bmp");
            if (output.size != expected) wrong << "out512.bmp holds " << output.size << " bytes, not " << expected;
            wrong << check_header(input, output, false);
            break;
        }
        case Program::Reduc2: {
            const FileHead preview = head_of(dir + "/out522.bmp");
            if (preview.size > 54 + padded * height) wrong << "out522.bmp holds " << preview.size << " bytes; ";
            wrong << check_header(input, preview, false);
            for (const char* name : {"out514.sc7", "out514.s17", "paldump0", "paldump1"}) {
                const FileHead bload = head_of(dir + "/" + name);
                if (bload.size < 7 || bload.head[0] != 0xFE) wrong << name << " has no BLOAD header; ";
            }
            break;
        }
        case Program::Rescale: {
            const FileHead output = head_of(dir + "/out.bmp");
            const int64_t new_width = signed_field(output.head, 18);
            const int64_t new_height = signed_field(output.head, 22);
            if (new_width < 0 || new_height < 0 || new_width % 4 != 0 ||
                output.size != 54 + 3 * new_width * new_height || signed_field(output.head, 2) != output.size ||
                signed_field(output.head, 34) != output.size - 54)
                wrong << "out.bmp of " << output.size << " bytes claims " << new_width << " x " << new_height << "; ";
            wrong << check_header(input, output, true);
            break;
        }
    }
    return wrong.str();
}

}  // namespace

const char* program_name(Program program) {
    switch (program) {
        case Program::Reduc1: return "reduc1";
        case Program::Reduc2: return "reduc2";
        case Program::Rescale: return "rescale";
    }
    return "";
}

std::string program_path(Program program) {
    switch (program) {
        case Program::Reduc1: return PROGRAM_reduc1;
        case Program::Reduc2: return PROGRAM_reduc2;
        case Program::Rescale: return PROGRAM_rescale;
    }
    return "";
}

Ending ending_of(Program program, const std::string& output, std::string* last) {
    const auto lines = lines_of(output);
    *last = lines.empty() ? std::string() : lines.back();
    if (is_failure_report(program, *last)) return Ending::Failure;
    if (is_refusal(program, *last)) return Ending::Refusal;
    if (is_normal_end(program, *last)) return Ending::Normal;
    return Ending::Unknown;
}

std::string verdict(Program program, const BoundedRun& run, const std::string& dir) {
    std::ostringstream wrong;
    if (run.timed_out) wrong << "still running after " << TIME_LIMIT << " s; ";
    if (run.status != 0 && run.status != 1) wrong << "exit status " << run.status << "; ";
    if (run.max_rss_kb > MAX_RSS_KB) wrong << "held " << run.max_rss_kb / 1024 << " MB; ";
    if (has_sanitizer_report(run.output)) wrong << "sanitizer report; ";
    const auto lines = lines_of(run.output);
    std::string last;
    const Ending ending = ending_of(program, run.output, &last);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        // The failure report opens with a line end of its own.
        const bool report_gap = lines[i].empty() && i + 2 == lines.size() && ending == Ending::Failure;
        if (!report_gap && !is_normal_line(program, lines[i])) wrong << "unexpected line \"" << lines[i] << "\"; ";
    }
    if (ending == Ending::Unknown) wrong << "ends with \"" << last << "\"; ";
    if (ending == Ending::Normal && run.status != 0) wrong << "normal end with status " << run.status << "; ";
    if ((ending == Ending::Refusal || ending == Ending::Failure) && run.status != 1)
        wrong << "\"" << last << "\" with status " << run.status << "; ";
    if (ending == Ending::Refusal && files_in(dir) != std::vector<std::string>{"in.bmp"})
        wrong << "refused, but wrote files; ";
    if (ending == Ending::Normal && run.status == 0) wrong << check_normal_outputs(program, dir);
    return wrong.str();
}
