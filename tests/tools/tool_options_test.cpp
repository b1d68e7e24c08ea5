// The small tools' help and version, as a new user asks for them.
#include <gtest/gtest.h>

#include <string>

#include "support/fixture.h"

#if defined(PROGRAM_sc7metrics) && defined(PROGRAM_makepicture)

namespace {

TEST(ToolOptions, HelpAndVersion) {
    ScratchDir dir;
    const struct {
        const char* program;
        const char* name;
    } tools[] = {{PROGRAM_sc7metrics, "sc7metrics"}, {PROGRAM_makepicture, "makepicture"}};
    for (const auto& tool : tools) {
        for (const char* asked : {"-h", "--help"}) {
            const RunResult help = run_program(tool.program, {asked}, dir.path());
            EXPECT_EQ(help.status, 0) << tool.name << " " << asked;
            EXPECT_EQ(help.output.rfind(std::string("usage: ") + tool.name, 0), 0u) << help.output;
            ASSERT_FALSE(help.output.empty());
            EXPECT_EQ(help.output.back(), '\n') << tool.name << " " << asked << ": the text ends with a newline";
        }
        const RunResult version = run_program(tool.program, {"--version"}, dir.path());
        EXPECT_EQ(version.status, 0) << tool.name;
        EXPECT_EQ(version.output, std::string(tool.name) + " 1.0\n");
    }
}

}  // namespace

#endif
