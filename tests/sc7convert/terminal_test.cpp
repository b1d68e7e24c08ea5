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
        EXPECT_TRUE(write_picture_bmp(dir.file(name), PictureKind::Photo, static_cast<uint32_t>(i), width, width * 3 / 4).ok());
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

// The boot disk is made in memory, with no tool run: an mformat and an mcopy
// on the PATH that would only fail change nothing, for sc7convert's worker and
// for sc7rom, and the disk holds the picture's files.
TEST(Sc7convertTerminal, TheDiskIsMadeWithoutRunningATool) {
    ScratchDir in, made, tools, out;
    const std::string picture = make_pictures(in, 1, 64).front();
    ASSERT_EQ(run_program(PROGRAM_sc7convert, {picture, "-o", made.path()}, in.path()).status, 0);
    for (const char* tool : {"mformat", "mcopy"}) {
        std::FILE* script = std::fopen(tools.file(tool).c_str(), "w");
        ASSERT_NE(script, nullptr);
        std::fputs("#!/bin/sh\necho not to be run >&2\nexit 1\n", script);
        std::fclose(script);
        std::filesystem::permissions(tools.file(tool), std::filesystem::perms::owner_all);
    }
    const std::string path = "PATH=" + tools.path() + ":" + std::getenv("PATH");
    const RunResult by_sc7rom =
        run_program("/usr/bin/env", {path, PROGRAM_sc7rom, made.file("P0.SC7"), "--disk", out.file("ROM.DSK")}, in.path());
    EXPECT_EQ(by_sc7rom.status, 0) << by_sc7rom.output;
    const RunResult by_sc7convert = run_program("/usr/bin/env", {path, PROGRAM_sc7convert, picture, "--disk", "-o", out.path()}, in.path());
    EXPECT_EQ(by_sc7convert.status, 0) << by_sc7convert.output;
    for (const char* disk : {"ROM.DSK", "P0.DSK"}) {
        const RunResult listing = run_program("/usr/bin/env", {"MTOOLS_SKIP_CHECK=1", "mdir", "-b", "-i", out.file(disk), "::"}, in.path());
        EXPECT_EQ(listing.status, 0) << listing.output;
        EXPECT_NE(listing.output.find("::/P0.SC7"), std::string::npos) << disk << ":\n" << listing.output;
    }
}

}  // namespace
