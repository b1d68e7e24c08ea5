// The outputs of one picture: the mode's MSX files as the converter made them,
// and the two PNGs (picture_pngs.cpp). All are staged first, so that a failure
// leaves none of them, and none replaces a file that sc7convert did not write
// unless --force says so.
#include "common/platform/break_cleanup.h"
#include "common/platform/output_files.h"
#include "sc7convert/sc7convert.h"

Status write_outputs(const std::string& folder, const OutputNames& names, const Conversion& conversion, bool force,
                     bool single_sided) {
    MsxBytes view, preview, rom, disk;
    if (Status made = picture_pngs(conversion, view, preview); !made.ok()) return made;
    if (!names.rom.empty() || !names.disk.empty())
        if (Status made = machine_files(names, conversion, rom, disk, single_sided); !made.ok()) return made;
    // Headers that every file of ours starts with: the BLOAD header (pages and tables), the
    // cartridge's 16 bytes, the boot sector's jump and maker's name.
    constexpr size_t ROM_HEADER = 16, DISK_HEADER = 11;
    std::vector<OutputFile> files;
    for (int k = 0; k < 2; ++k) {
        if (!names.page[k].empty()) files.push_back({&names.page[k], &conversion.files.page[k], BLOAD_HEADER_SIZE, false});
        if (!names.table[k].empty()) files.push_back({&names.table[k], &conversion.files.table[k], BLOAD_HEADER_SIZE, false});
    }
    files.push_back({&names.view, &view, 0, true});
    files.push_back({&names.preview, &preview, 0, true});
    if (!names.rom.empty()) files.push_back({&names.rom, &rom, ROM_HEADER, false});
    if (!names.disk.empty()) files.push_back({&names.disk, &disk, DISK_HEADER, false});
    if (!force)
        if (Status free = foreign_output(folder, names.view, files); !free.ok()) return free;
    std::vector<std::string> staged, final_paths;
    std::string error;
    Status written;
    for (const OutputFile& file : files) {
        std::string temp;
        if (!stage_file(folder, *file.name, *file.bytes, temp, error)) {
            written = Failure{path_in(folder, *file.name), error};
            break;
        }
        staged.push_back(temp);
        final_paths.push_back(path_in(folder, *file.name));
    }
    hold_breaks();  // a break waits until all have their names
    if (written.ok() && !commit_files(staged, final_paths, error)) written = Failure{"", error};
    if (written.ok()) return written;  // breaks stay held: the picture is done, and its worker ends as done
    release_breaks();
    for (const std::string& temp : staged) discard_file(temp);
    return written;
}
