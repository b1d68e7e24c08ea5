// One program, one input file, a fresh folder, a time limit and the verdict.
#include "robustness/hostile.h"

std::string rescale_answers(const std::string& mode, const std::string& height, const std::string& width) {
    std::string answers = "in.bmp\nout.bmp\n" + mode + "\n";
    if (mode == "1" || mode == "3") answers += height + "\n";
    if (mode == "2" || mode == "3") answers += width + "\n";
    return answers;
}

std::string small_rescale_answers() { return rescale_answers("3", "7", "9"); }

HostileRun run_hostile(Program program, const Bytes& input, const std::string& answers) {
    ScratchDir dir;
    write_file(dir.file("in.bmp"), input);
    HostileRun result;
    if (program == Program::Rescale) {
        result.run = run_bounded(program_path(program), {}, dir.path(), answers, TIME_LIMIT);
    } else {
        result.run = run_bounded(program_path(program), {"in.bmp"}, dir.path(), "", TIME_LIMIT);
    }
    result.problem = verdict(program, result.run, dir.path());
    result.ending = ending_of(program, result.run.output, &result.last_line);
    return result;
}
