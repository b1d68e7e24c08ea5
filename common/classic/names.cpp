// File names mapped onto a case-sensitive file system with "/" directories.
#include "common/classic/names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
    if (pattern.empty()) return text.empty();
    if (pattern[0] == '*') {
        for (size_t skip = 0; skip <= text.size(); ++skip)
            if (wildcard_match(pattern.substr(1), text.substr(skip))) return true;
        return false;
    }
    if (text.empty()) return false;
    if (pattern[0] != '?' && fold(pattern[0]) != fold(text[0])) return false;
    return wildcard_match(pattern.substr(1), text.substr(1));
}

std::string trim_trailing_blanks(std::string_view component) {
    size_t end = component.size();
    while (end > 0 && component[end - 1] == ' ') --end;
    return std::string(component.substr(0, end));
}

std::string join(const std::string& directory, const std::string& entry) {
    if (directory == ".") return entry;
    if (!directory.empty() && directory.back() == '/') return directory + entry;
    return directory + "/" + entry;
}

bool is_directory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Names in `directory` equal to `wanted` without regard to case, in byte order.
std::vector<std::string> folded_matches(const std::string& directory, std::string_view wanted, bool directories_only) {
    std::vector<std::string> found;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return found;
    while (dirent* entry = readdir(dir)) {
        const std::string_view entry_name(entry->d_name);
        if (!equal_folded(entry_name, wanted)) continue;
        if (directories_only && !is_directory(join(directory, std::string(entry_name)))) continue;
        found.emplace_back(entry_name);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

bool name_refusal(std::string_view name, NameCheck check, FailureCode* code) {
    if (name.empty()) {
        *code = FailureCode::BadFileNameOrNumber;
        return true;
    }
    const bool drive = name.size() >= 2 && name[1] == ':' &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    const size_t last_start = [&] {
        size_t start = 0;
        for (size_t i = 0; i < name.size(); ++i)
            if (is_separator(name[i])) start = i + 1;
        return start;
    }();
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool wildcard = c == '*' || c == '?';
        if (wildcard && check == NameCheck::Delete && i >= last_start) continue;
        if (c < 0x20 || c == 0x7F || wildcard || std::strchr("\"+,;<=>[]|", c) != nullptr ||
            (c == ':' && !(drive && i == 1))) {
            *code = FailureCode::BadFileName;
            return true;
        }
    }
    if (drive) {  // this system has no drive letters
        *code = FailureCode::DeviceUnavailable;
        return true;
    }
    return false;
}

bool resolve_directory(std::string_view name, ResolvedName* out, FailureCode* code) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || is_separator(name[i])) {
            parts.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    std::string directory = is_separator(name[0]) ? "/" : ".";
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string part = trim_trailing_blanks(parts[i]);
        if (part.empty()) continue;  // a leading or doubled separator
        const std::string exact = join(directory, part);
        if (is_directory(exact)) {
            directory = exact;
            continue;
        }
        const auto found = folded_matches(directory, part, true);
        if (found.empty()) {
            *code = FailureCode::PathNotFound;
            return false;
        }
        directory = join(directory, found.front());
    }
    out->directory = directory;
    out->last = trim_trailing_blanks(parts.back());
    return true;
}

std::string resolve_entry(const ResolvedName& name) {
    const std::string exact = join(name.directory, name.last);
    if (name.last.empty()) return name.directory;  // names a directory: refused on opening
    struct stat info {};
    if (lstat(exact.c_str(), &info) == 0) return exact;
    const auto found = folded_matches(name.directory, name.last, false);
    return found.empty() ? exact : join(name.directory, found.front());
}

std::vector<std::string> matching_entries(const ResolvedName& name) {
    std::vector<std::string> found;
    DIR* dir = opendir(name.directory.c_str());
    if (dir == nullptr) return found;
    while (dirent* entry = readdir(dir)) {
        const std::string_view entry_name(entry->d_name);
        if (entry_name == "." || entry_name == "..") continue;
        if (wildcard_match(name.last, entry_name)) found.push_back(join(name.directory, std::string(entry_name)));
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

bool names_same_entry(std::string_view a, std::string_view b) {
    FailureCode code{};
    ResolvedName first, second;
    if (a.empty() || b.empty() || !resolve_directory(a, &first, &code) || !resolve_directory(b, &second, &code))
        return false;
    struct stat first_dir {}, second_dir {};
    if (stat(first.directory.c_str(), &first_dir) != 0 || stat(second.directory.c_str(), &second_dir) != 0) return false;
    return first_dir.st_dev == second_dir.st_dev && first_dir.st_ino == second_dir.st_ino &&
           equal_folded(first.last, second.last);
}
