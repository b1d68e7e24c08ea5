// sc7convert at a terminal: the progress line, and a break in the middle of a
// run that keeps the pictures done and leaves nothing half-written.
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "support/fixture.h"
#include "support/terminal.h"
#include "tools/picture.h"

namespace {

std::vector<std::string> make_pictures(const ScratchDir& dir, int count, int32_t width) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        std::string name(1, 'p');
        name += std::to_string(i);
        name += ".bmp";
        EXPECT_TRUE(write_picture_bmp(dir.file(name), PictureKind::Photo, static_cast<uint32_t>(i), width, width * 3 / 4));
        paths.push_back(dir.file(name));
    }
    return paths;
}

[[noreturn]] void exec_sc7convert(const std::vector<std::string>& args, const std::string& temp) {
    setenv("TMPDIR", temp.c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>(PROGRAM_sc7convert)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(PROGRAM_sc7convert, argv.data());
    _exit(127);
}

TEST(Sc7convertTerminal, ProgressLineInsteadOfPlainLines) {
    ScratchDir in, out, temp;
    std::vector<std::string> args = make_pictures(in, 3, 64);
    args.insert(args.end(), {"-j", "1", "-o", out.path()});
    const ChildRun run = drive(true, {{"pictures converted", "", 0, 0}}, [&] { exec_sc7convert(args, temp.path()); });
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\r[##########                    ] 1/3 pictures, 0:"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("3 of 3 pictures converted into " + out.path()), std::string::npos) << run.output;
    for (int i = 0; i < 3; ++i)  // each picture's MSX name as it is done, above the progress line
        EXPECT_NE(run.output.find(args[static_cast<size_t>(i)] + " -> P" + std::to_string(i)), std::string::npos)
            << run.output;
    EXPECT_EQ(run.output.find(".SC7"), std::string::npos) << run.output;  // no plain lines
}

// A break sent to sc7convert alone, and Ctrl+C at the terminal, which reaches the
// workers too: either way the count in the last message is the pictures kept,
// and a worker stopped by the break is not reported as a failed picture.
TEST(Sc7convertTerminal, BreakKeepsWholePicturesAndNothingElse) {
    for (const Step& brk : {Step{"/40 pictures", "", SIGINT, 150}, Step{"/40 pictures", "\x03", 0, 150}}) {
        SCOPED_TRACE(brk.signal != 0 ? "SIGINT to sc7convert" : "Ctrl+C at the terminal");
        ScratchDir in, out, temp;
        std::vector<std::string> args = make_pictures(in, 40, 400);
        args.insert(args.end(), {"-j", "4", "-o", out.path()});
        const ChildRun run = drive(true, {brk}, [&] { exec_sc7convert(args, temp.path()); });
        EXPECT_EQ(run.status, 130) << run.output;
        std::map<std::string, int> files_per_stem;
        for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_NE(name[0], '.') << "a staged file is left: " << name;
            ++files_per_stem[name.substr(0, name.find('.'))];
        }
        EXPECT_LT(files_per_stem.size(), 40u);  // the break came before the end
        for (const auto& [stem, count] : files_per_stem) EXPECT_EQ(count, 6) << stem;
        const std::string last = "sc7convert: interrupted after " + std::to_string(files_per_stem.size()) + " of 40 pictures";
        EXPECT_NE(run.output.find(last), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("worker ended"), std::string::npos) << run.output;
        EXPECT_TRUE(std::filesystem::is_empty(temp.path()));  // no private work folder left
    }
}

// A break while the boot disk is being made, in sc7convert's worker and in
// sc7rom: an mformat that says so on the terminal and then takes its time
// stands in for the real one. It is ended, and no work folder, staged file or
// output is left.
TEST(Sc7convertTerminal, BreakWhileTheDiskIsMadeLeavesNothing) {
    ScratchDir in, made, tools;
    const std::string picture = make_pictures(in, 1, 64).front();
    ASSERT_EQ(run_program(PROGRAM_sc7convert, {picture, "-o", made.path()}, in.path()).status, 0);
    {
        std::FILE* script = std::fopen(tools.file("mformat").c_str(), "w");
        ASSERT_NE(script, nullptr);
        std::fputs("#!/bin/sh\necho making the disk > /dev/tty\nsleep 5\nexec /usr/bin/mformat \"$@\"\n", script);
        std::fclose(script);
        std::filesystem::permissions(tools.file("mformat"), std::filesystem::perms::owner_all);
    }
    const std::string path = tools.path() + ":" + std::getenv("PATH");
    for (const bool by_sc7rom : {false, true}) {
        SCOPED_TRACE(by_sc7rom ? "sc7rom" : "sc7convert");
        ScratchDir out, temp;
        const ChildRun run = drive(true, {{"making the disk", "", SIGTERM, 100}}, [&] {
            setenv("PATH", path.c_str(), 1);
            setenv("TMPDIR", temp.path().c_str(), 1);
            if (by_sc7rom) {
                const std::string sc7 = made.file("P0.SC7"), disk = out.file("P0.DSK");
                execl(PROGRAM_sc7rom, PROGRAM_sc7rom, sc7.c_str(), "--disk", disk.c_str(), nullptr);
                _exit(127);
            }
            exec_sc7convert({picture, "--disk", "-o", out.path()}, temp.path());
        });
        EXPECT_EQ(run.status, 130) << run.output;
        EXPECT_LT(run.seconds_after_steps, 2.0) << run.output;  // the slow mformat did not hold it up
        EXPECT_TRUE(std::filesystem::is_empty(out.path()));
        EXPECT_TRUE(std::filesystem::is_empty(temp.path()));  // no work folder for the disk left
    }
}

}  // namespace
