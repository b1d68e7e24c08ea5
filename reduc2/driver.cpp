// The converter's run: input checks, the five output files, and the two fields
// converted line by line, even lines first, then odd lines.
#include "common/bmp.h"
#include "common/console.h"
#include "common/failure.h"
#include "reduc2/converter.h"

ConverterState converter;

BinaryFile& open_emptied(const std::string& name, int slot) {
    BinaryFile& file = open_binary(name, slot);
    if (file_length(file) == 0) return file;
    // Opening never shortens a file, so an old one goes first.
    close_file(slot);
    delete_file(name);
    return open_binary(name, slot);
}

void convert_line(ConverterState& s) {
    analyse_line(s);
    if (s.line_number < 2) {
        build_first_palette(s);
    } else {
        update_line_palette(s);
    }
    write_line_output(s);
}

namespace {

struct FieldFiles {
    const char* page_name;
    const char* table_name;
    uint16_t table_start;
    uint16_t table_end;
};

constexpr FieldFiles FIELD_FILES[2] = {
    {"out514.sc7", "paldump0", 0xA000, 0xA800},
    {"out514.s17", "paldump1", 0xA800, 0xB000},
};

// The page's end address is fixed at 0xD401 whatever follows, as the MSX side expects.
constexpr uint16_t PAGE_START = 0x0000;
constexpr uint16_t PAGE_END = 0xD401;

void open_field_files(int field) {
    const FieldFiles& names = FIELD_FILES[field];
    BinaryFile& table = open_emptied(names.table_name, SLOT_PALETTE_TABLE);
    BinaryFile& page = open_emptied(names.page_name, SLOT_PAGE);
    write_bload_header(page, PAGE_START, PAGE_END, 0x0000);
    write_bload_header(table, names.table_start, names.table_end, 0x0000);
}

void close_output(int slot) {
    finish_output(slot_file(slot));
    close_file(slot);
}

// Lines first_line, first_line + 2, ... up to the field's bound, kept in 16 bits.
void convert_field(ConverterState& s, int first_line) {
    const auto bound = static_cast<int16_t>(s.image_height - 2 + first_line);
    for (int line = first_line; line <= bound; line += 2) {
        s.line_number = static_cast<int16_t>(line);
        convert_line(s);
        poll_break();
    }
}

}  // namespace

void run_converter(ConverterState& s, const std::string& input_name) {
    start_program();
    s.palette_budget = 14;
    s.changes_per_line = 2;
    BinaryFile& input = bmp_open_input(input_name, SLOT_INPUT);
    BmpDimensions size;
    const BmpLayout layout = bmp_accept_input(input, size, MAX_WIDTH, MAX_HEIGHT);
    // The line steps read rows bottom-up only.
    if (layout.top_down) stop_program("infile has no pixels");
    // An output that another run holds is found before any output is written.
    for (const char* name : {"out522.bmp", "out514.sc7", "paldump0", "out514.s17", "paldump1"})
        reserve_output(name, SLOT_PAGE);
    s.image_width = size.width;
    s.image_height = size.height;
    s.data_offset = layout.data_offset;

    BinaryFile& preview = open_binary("out522.bmp", SLOT_PREVIEW);
    open_field_files(0);
    bmp_copy_header(input, preview);
    print_line("field 0...");
    convert_field(s, 0);
    close_output(SLOT_PALETTE_TABLE);
    close_output(SLOT_PAGE);

    open_field_files(1);
    print_line("field 1...");
    convert_field(s, 1);

    // The bottom line of an odd height belongs to neither field. Its row lies
    // inside the preview, so it is written black, as a new file would hold it,
    // rather than left with whatever an older file had there.
    if (s.image_height % 2 == 1) write_blank_preview_row(s, s.image_height - 1);

    close_file(SLOT_INPUT);
    if (!layout.classic) bmp_normalise_header(preview, layout);
    close_output(SLOT_PREVIEW);
    close_output(SLOT_PALETTE_TABLE);
    close_output(SLOT_PAGE);
    end_program(EXIT_DONE);
}
