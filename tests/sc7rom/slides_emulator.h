// Test support: a slideshow cartridge in openMSX, stepped through by keys in
// one run, a screenshot of every picture as it shows, and the emulated time
// from each key to the next picture.
#pragma once

#include <string>
#include <vector>

#include "emulator.h"

struct MatrixKey {
    int row = 8;
    int mask = 0x01;  // space
};
constexpr MatrixKey SPACE_KEY{8, 0x01}, LEFT_KEY{8, 0x10}, ESC_KEY{7, 0x04}, BS_KEY{7, 0x20};
constexpr MatrixKey NO_KEY{-1, 0};  // a screenshot, and no key

struct SlideshowRun {
    std::vector<Screenshot> shots;         // one a key, before it is pressed
    std::vector<double> key_to_picture;    // emulated seconds from a key to the next picture's first field
    std::vector<double> arrivals;          // emulated time of each picture's first field
    bool returned = false;                 // after the last key the show had ended (interlace off, PC out of it)
    std::string after_last_key;
    int reported = -1;                     // after the last key, the byte at the run's report address
    double seconds = 0;                    // wall time of the run
    std::string log;
};

// Runs the ASCII16 `rom` on `machine`: at each arrival at `loop_address` (the
// viewer's `show`: once a picture) a screenshot 0.12 s on, then the next key,
// held for 60 ms.
SlideshowRun run_slideshow(const std::string& dir, const std::string& machine, const std::string& rom,
                           uint32_t loop_address, const std::vector<MatrixKey>& keys);

// The same for a disk's show on a machine without a disk: the BDOS, at
// `bdos_address`, answered by the script from the files in `files_dir` (as
// mtools copied them off the disk); `loads` as BLOAD puts them; the show
// called at `entry` as USR calls it, returning to a loop at `return_address`;
// `reported`: the byte at `report_address` once the show has ended.
SlideshowRun run_disk_slideshow(const std::string& dir, const std::string& machine, const std::string& files_dir,
                                const std::vector<BloadLoad>& loads, uint32_t entry, uint32_t bdos_address,
                                uint32_t return_address, uint32_t loop_address, const std::vector<MatrixKey>& keys,
                                uint32_t report_address = 0);

// VIEW.COM (`com_path`) started as MSX-DOS starts `VIEW ARGUMENT` (argument
// empty: `VIEW`), on C-BIOS with page 0 turned to RAM and MSX-DOS's entries
// there played by the script; returns to a loop at `return_address`. What
// the program prints through the BDOS goes to DIR/console.txt, its CALSLT
// calls (IX, IY) to DIR/dos.txt.
SlideshowRun run_dos_slideshow(const std::string& dir, const std::string& machine, const std::string& files_dir,
                               const std::string& com_path, const std::string& argument, uint32_t return_address,
                               uint32_t loop_address, const std::vector<MatrixKey>& keys);
