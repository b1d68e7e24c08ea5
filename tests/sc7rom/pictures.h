// Test support: the pictures the MSX tests show, made and run through rescale,
// reduc1 and reduc2 as a user would, leaving reduc2's five files in the folder.
#pragma once

#include <string>

#include "support/fixture.h"

enum class TestPicture {
    Photo,  // a photo-like test card
    Busy,   // noise: all 16 registers, two real changes on nearly every line
    Dark,   // dark, with a first line of 15 registers: the next finds one free
    PhotoByQuality,  // the test card through sc7quality instead of reduc1 and reduc2
};

// False (with the failing step's output in *why) when a step fails.
bool convert_picture(const std::string& dir, TestPicture picture, std::string* why);

// Register of pixel x on field line `line` of a page file.
int page_register(const Bytes& page, int line, int x);
