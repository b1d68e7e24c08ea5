// Every file kept in inputs/ (inputs found by fuzzing, and hand-made ones) run
// through the programs its name gives: "reduc1-...", "reduc2-...",
// "rescale3-..." (answers of fuzz/answers_mode3.txt), "rescale1-..." (those of
// answers_mode1.txt) or "all-..." (every program, rescale with mode 3).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "robustness/hostile.h"

namespace {

const std::filesystem::path INPUTS = std::filesystem::path(__FILE__).parent_path() / "inputs";

struct Target {
    Program program;
    std::string answers;
};

std::vector<Target> targets_of(const std::string& name) {
    const std::string mode3 = rescale_answers("3", "7", "9");
    const std::string mode1 = rescale_answers("1", "5", "");
    if (name.starts_with("reduc1-")) return {{Program::Reduc1, ""}};
    if (name.starts_with("reduc2-")) return {{Program::Reduc2, ""}};
    if (name.starts_with("rescale3-")) return {{Program::Rescale, mode3}};
    if (name.starts_with("rescale1-")) return {{Program::Rescale, mode1}};
    if (name.starts_with("all-")) return {{Program::Reduc1, ""}, {Program::Reduc2, ""}, {Program::Rescale, mode3}};
    return {};
}

std::vector<std::string> saved_inputs() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(INPUTS)) {
        if (entry.is_regular_file() && entry.path().extension() == ".bmp") names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SavedInputs, EveryNameSaysWhichProgramsToRun) {
    const auto names = saved_inputs();
    ASSERT_FALSE(names.empty()) << INPUTS;
    for (const auto& name : names) EXPECT_FALSE(targets_of(name).empty()) << name;
}

TEST(SavedInputs, EachKeepsTheRules) {
    for (const auto& name : saved_inputs()) {
        const Bytes input = read_file((INPUTS / name).string());
        for (const Target& target : targets_of(name)) {
            SCOPED_TRACE(name + " through " + program_name(target.program));
            const HostileRun result = run_hostile(target.program, input, target.answers);
            EXPECT_EQ(result.problem, "") << result.run.output.substr(0, 2000);
        }
    }
}

}  // namespace
