// The verdict itself: each way a run can break the rules is caught, and runs
// that keep them pass. Made-up runs, so that a verdict that lets everything
// through cannot go unnoticed.
#include <gtest/gtest.h>

#include "robustness/verdict.h"
#include "support/fixture.h"

namespace {

const std::string R1_BANNER = "Quorbin bitmap color reduction step 1\r\n";
const std::string R2_RUN =
    "Quorbin bitmap color reduction step 2 (interlaced mode)\r\nfield 0...\r\nfield 1...\r\n";

// What the run left next to its input.
enum class Left { Nothing, Copy, ChangedHeader };  // out512.bmp: none, the input, the input with a byte changed

struct VerdictCase {
    const char* name;
    Program program;
    int status;
    std::string output;
    Left left;
    bool keeps_rules;
    bool timed_out = false;
    long rss_kb = 10000;
};

TEST(Verdict, CatchesEachBrokenRule) {
    const std::string not_bm = R1_BANNER + "infile is not a 'BM'\r\n";
    const std::vector<VerdictCase> cases = {
        {"normal end", Program::Reduc1, 0, R1_BANNER, Left::Copy, true},
        {"refusal", Program::Reduc1, 1, not_bm, Left::Nothing, true},
        {"failure report", Program::Reduc2, 1,
         R2_RUN.substr(0, 57) + "\r\nDisk full in module REDUC2   at address 1A2B:00FF\r\n", Left::Nothing, true},
        {"refusal with status 0", Program::Reduc1, 0, R1_BANNER + "infile has no pixels\r\n", Left::Nothing, false},
        {"normal end with status 1", Program::Reduc1, 1, R1_BANNER, Left::Copy, false},
        {"signal death", Program::Reduc1, 139, R1_BANNER, Left::Copy, false},
        {"status 2", Program::Reduc1, 2, not_bm, Left::Nothing, false},
        {"sanitizer report", Program::Reduc1, 1,
         R1_BANNER + "==1==ERROR: AddressSanitizer: heap-buffer-overflow\r\n", Left::Nothing, false},
        {"ends in the middle", Program::Reduc2, 0,
         "Quorbin bitmap color reduction step 2 (interlaced mode)\r\nfield 0...\r\n", Left::Nothing, false},
        {"wrong module name", Program::Reduc1, 1, R1_BANNER + "Disk full in module REDUC2   at address 1A2B:00FF\r\n",
         Left::Nothing, false},
        {"lower-case location", Program::Reduc1, 1,
         R1_BANNER + "Disk full in module REDUC1   at address 1a2b:00ff\r\n", Left::Nothing, false},
        {"refused, but wrote a file", Program::Reduc1, 1, R1_BANNER + "infile is not a 24-bit BMP\r\n", Left::Copy,
         false},
        {"normal end without its output", Program::Reduc1, 0, R1_BANNER, Left::Nothing, false},
        {"stray line", Program::Reduc1, 0, "debug\r\n" + R1_BANNER, Left::Copy, false},
        {"header changed", Program::Reduc1, 0, R1_BANNER, Left::ChangedHeader, false},
        {"hung", Program::Reduc1, 137, R1_BANNER, Left::Copy, false, true},
        {"too much memory", Program::Reduc1, 0, R1_BANNER, Left::Copy, false, false, 4L << 20},
    };
    const Bytes input = make_bmp(4, 1, Bytes(12, 0));
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_file(dir.file("in.bmp"), input);
        Bytes output = input;
        if (c.left == Left::ChangedHeader) output[38] ^= 1;
        if (c.left != Left::Nothing) write_file(dir.file("out512.bmp"), output);
        BoundedRun run;
        run.status = c.status;
        run.output = c.output;
        run.timed_out = c.timed_out;
        run.max_rss_kb = c.rss_kb;
        const std::string problem = verdict(c.program, run, dir.path());
        EXPECT_EQ(problem.empty(), c.keeps_rules) << problem;
    }
}

TEST(Verdict, ChecksTheResizedFileAgainstItsHeader) {
    const std::string output = "Quorbin true color BMP resizer V1.2\r\n\r\ninfile ? \r\noutfile ? \r\n? \r\n"
                               "resizing horizontally\r\nline  1  of  1  \r\nmaking BMP\r\n";
    BoundedRun run;
    run.status = 0;
    run.output = output;
    Bytes resized = make_bmp(4, 2, Bytes(24, 9));
    for (const auto& [cut, keeps] : {std::pair{0, true}, std::pair{1, false}}) {
        ScratchDir dir;
        write_file(dir.file("in.bmp"), make_bmp(4, 1, Bytes(12, 0)));
        Bytes written = resized;
        written.resize(written.size() - static_cast<size_t>(cut));
        write_file(dir.file("out.bmp"), written);
        EXPECT_EQ(verdict(Program::Rescale, run, dir.path()).empty(), keeps) << cut;
    }
}

}  // namespace
