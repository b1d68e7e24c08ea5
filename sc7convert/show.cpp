// Many pictures with --rom or --disk: once every picture is converted, one
// slideshow of them all in the command line's order, SLIDES.ROM (a MegaROM)
// and SLIDES.DSK, packed as sc7rom packs a show from the files just written.
// The show is made whole, or refused with the reason, before either is written.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/platform/output_files.h"
#include "sc7convert/sc7convert.h"
#include "sc7rom/sc7rom.h"

namespace {

// A file of the show's name that sc7convert did not write (its boot header
// differs) is not replaced without --force.
bool ours_or_absent(const std::string& path, std::span<const uint8_t> header) {
    MsxBytes bytes;
    std::string cause;
    std::error_code ignored;
    if (!read_whole_file(path, bytes, cause, 8u << 20)) return !std::filesystem::exists(path, ignored);
    return bytes.size() >= header.size() && std::equal(header.begin(), header.end(), bytes.begin());
}

// One converted picture, read back from its files, as the show's record.
Status picture_record(const Options& options, const std::string& stem, MsxBytes& record, std::string& page) {
    const OutputNames set = output_names(stem, options.convert);
    page = path_in(options.output_folder, set.page[0]);
    PictureNames names;
    const ScreenMode* mode = nullptr;
    Picture picture;
    FirstPalettes palettes;
    if (Status found = find_picture(page, names, mode); !found.ok()) return found;
    if (const std::vector<std::string> problems = read_picture(*mode, names, picture); !problems.empty())
        return Failure{"", problems.front()};
    if (Status fits = first_line_palettes(picture, palettes); !fits.ok()) return fits;
    const Background& background = options.convert.background;
    const MsxColour border = nearest_colour(background.red, background.green, background.blue);
    palettes.fixed_border = fixed_colour_byte(border);
    if (yjk_screen(*mode) && mode->registers == 0) set_yjk_border(palettes, border);  // SCREEN 12's border: register 0
    record = slide_record(*mode, picture.files, palettes);
    return {};
}

}  // namespace


int make_show(const Options& options, const std::vector<std::string>& stems) {
    const ConvertOptions& convert = options.convert;
    std::vector<MsxBytes> records(stems.size());
    std::vector<std::string> pages(stems.size());
    for (size_t k = 0; k < stems.size(); ++k)
        if (Status read = picture_record(options, stems[k], records[k], pages[k]); !read.ok()) {
            std::fprintf(stderr, "sc7convert: %s: %s; no slideshow written\n", options.inputs[k].c_str(), read.text().c_str());
            return 1;
        }
    MsxBytes rom, disk;
    const std::string rom_path = path_in(options.output_folder, SHOW_ROM_NAME);
    const std::string disk_path = path_in(options.output_folder, SHOW_DISK_NAME);
    Status made;
    if (convert.rom && made.ok())
        if (made = slideshow_rom(records, convert.seconds, rom); !made.ok()) made = failure_under(rom_path, made.failure());
    if (convert.disk && made.ok()) {
        std::vector<DiskFile> files;
        made = slideshow_disk_files(records, slide_stems(pages), convert.seconds, files);
        if (made.ok()) made = disk_image(files, disk, convert.single_sided ? DiskSize::SingleSided360 : DiskSize::DoubleSided720);
        if (!made.ok()) made = failure_under(disk_path, made.failure());
    }
    if (!made.ok()) {
        std::fprintf(stderr, "sc7convert: %s; no slideshow written\n", made.text().c_str());
        return 1;
    }
    std::vector<NamedBytes> files;
    const struct {
        bool wanted;
        const std::string* path;
        const MsxBytes* bytes;
        size_t header;  // the bytes every such file of ours starts with
    } outputs[] = {{convert.rom, &rom_path, &rom, 16}, {convert.disk, &disk_path, &disk, 11}};
    for (const auto& output : outputs) {
        if (!output.wanted) continue;
        if (!convert.force && !ours_or_absent(*output.path, std::span<const uint8_t>(*output.bytes).first(output.header))) {
            std::fprintf(stderr, "sc7convert: %s: exists, not written by sc7convert; no slideshow written (--force replaces it)\n",
                         output.path->c_str());
            return 1;
        }
        files.push_back({*output.path, *output.bytes});
    }
    if (std::string error; !write_file_set(files, error)) {
        std::fprintf(stderr, "sc7convert: %s; no slideshow written\n", error.c_str());
        return 1;
    }
    for (const NamedBytes& file : files) std::printf("%s: a slideshow of %zu pictures\n", file.path.c_str(), stems.size());
    return std::fflush(stdout) == 0 ? 0 : 1;
}
