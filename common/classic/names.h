// File names as the programs give them, mapped onto this file system: "/" and "\"
// both separate directories, a component is matched exactly first and then without
// regard to ASCII letter case, and blanks at the end of a component are ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/classic/failure.h"

enum class NameCheck { Open, Delete };  // deleting allows * and ? in the last component

// The failure a name deserves before the file system is asked, or none.
bool name_refusal(std::string_view name, NameCheck check, FailureCode* code);

struct ResolvedName {
    std::string directory;  // existing directory, as found on disk ("." for none given)
    std::string last;       // last component, trailing blanks removed
};

// Resolves the directory part; false (with *code) when a directory does not exist.
bool resolve_directory(std::string_view name, ResolvedName* out, FailureCode* code);

// The path to open: the existing entry that matches `last` exactly, else the first
// (in byte order) that matches without regard to case, else `last` as written.
std::string resolve_entry(const ResolvedName& name);

// True when both names stand for the same entry: the same existing directory and
// last components equal without regard to case (the files need not exist).
bool names_same_entry(std::string_view a, std::string_view b);

// Every entry of the directory that the pattern (* and ?, case-blind) matches.
std::vector<std::string> matching_entries(const ResolvedName& name);
