// Output names for the MSX2: a stem of at most eight characters from A-Z, 0-9,
// "_" and "-", taken from the input's name; a stem an earlier input of the same
// run already has gets "~1", "~2", ... in its last characters, as DOS does. The
// order of the command line decides, so every run gives the same names.
#include <set>

#include "sc7convert/sc7convert.h"

namespace {

constexpr size_t STEM_LENGTH = 8;

bool kept_as_is(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

}  // namespace

std::string short_stem(std::string_view input_path) {
    if (input_path == "-") return "STDIN";  // the picture on standard input
    std::string_view name = input_path.substr(input_path.find_last_of('/') + 1);
    if (const size_t dot = name.find_last_of('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    std::string stem;
    for (char c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (kept_as_is(c)) {
            stem += c;
        } else if (!stem.empty() && stem.back() != '_') {
            stem += '_';  // a run of other characters (blanks, dots, accents) becomes one "_"
        }
        if (stem.size() == STEM_LENGTH) break;
    }
    while (!stem.empty() && stem.back() == '_') stem.pop_back();
    return stem.empty() ? "PICTURE" : stem;
}

std::vector<std::string> unique_stems(const std::vector<std::string>& inputs) {
    std::set<std::string> taken;
    std::vector<std::string> stems;
    for (const std::string& input : inputs) {
        const std::string stem = short_stem(input);
        std::string unique = stem;
        for (int n = 1; taken.count(unique) != 0; ++n) {
            std::string suffix = std::to_string(n);
            suffix.insert(suffix.begin(), '~');
            unique = stem.substr(0, STEM_LENGTH - suffix.size()) + suffix;
        }
        taken.insert(unique);
        stems.push_back(unique);
    }
    return stems;
}

OutputNames output_names(const std::string& stem) { return output_names(stem, ConvertOptions{}); }

OutputNames output_names(const std::string& stem, const ConvertOptions& options) {
    OutputNames names = picture_set(*options.mode, stem);
    if (!options.rom) names.rom.clear();
    if (!options.disk) names.disk.clear();
    return names;
}
