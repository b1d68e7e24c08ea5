// An independent reading of the four files the quality converter writes: each
// field's table and page are walked line by line as the machine would, and every
// rule of the machine is checked on the way. Shares nothing with the converter
// but the file names and the BLOAD header bytes.
#pragma once

#include <string>
#include <vector>

#include "common/msx_format.h"

struct CheckedPicture {
    std::vector<std::string> faults;   // empty when every rule holds
    std::vector<MsxColour> shown;      // width x height as the machine shows it
};

// `backdrop`: the colour register 0 (the border) must hold on every line of both fields.
CheckedPicture check_files(const MsxFiles& files, int width, int height, MsxColour backdrop = {});
