// The converter's run: input checks, the five output files, and the two fields
// converted line by line, even lines first, then odd lines.
#include "common/classic/bmp_file.h"
#include "common/classic/console.h"
#include "common/classic/failure.h"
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

void convert_line(ConverterState& s, int line) {
    analyse_line(s.run, line, s.colours);
    if (line < 2) {
        build_first_palette(s.run, s.colours, s.merged, s.registers.line, s.output);
    } else {
        choose_line_palette(s.run, s.colours, s.merged, s.registers, s.output);
        write_palette_records(line, s.registers);
    }
    adopt_line_palette(s.registers);
    write_line_output(s.run, line, s.output);
}

namespace {

void open_field_files(int field) {
    BinaryFile& table = open_emptied(std::string(MSX_TABLE_NAMES[field]), SLOT_PALETTE_TABLE);
    BinaryFile& page = open_emptied(std::string(MSX_PAGE_NAMES[field]), SLOT_PAGE);
    write_block_next(page, page_bload_header());
    write_block_next(table, table_bload_header(field));
}

void close_output(int slot) {
    finish_output(slot_file(slot));
    close_file(slot);
}

// Lines first_line, first_line + 2, ... up to the field's bound, kept in 16 bits.
void convert_field(ConverterState& s, int first_line) {
    const auto bound = static_cast<int16_t>(s.run.height - 2 + first_line);
    for (int line = first_line; line <= bound; line += 2) {
        convert_line(s, line);
        poll_break();
    }
}

}  // namespace

void run_converter(ConverterState& s, const std::string& input_name) {
    BinaryFile& input = bmp_open_input(input_name, SLOT_INPUT);
    BmpDimensions size;
    const BmpLayout layout = bmp_accept_input(input, size, MAX_WIDTH, MAX_HEIGHT);
    // An output that another run holds is found before any output is written.
    for (const std::string_view name :
         {MSX_PREVIEW_NAME, MSX_PAGE_NAMES[0], MSX_TABLE_NAMES[0], MSX_PAGE_NAMES[1], MSX_TABLE_NAMES[1]})
        reserve_output(name, SLOT_PAGE);
    s.run.width = size.width;
    s.run.height = size.height;
    s.run.input = layout;

    BinaryFile& preview = open_binary(std::string(MSX_PREVIEW_NAME), SLOT_PREVIEW);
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
    if (s.run.height % 2 == 1) write_blank_preview_row(s.run, s.run.height - 1);

    close_file(SLOT_INPUT);
    if (!layout.classic) bmp_normalise_header(preview, layout);
    close_output(SLOT_PREVIEW);
    close_output(SLOT_PALETTE_TABLE);
    close_output(SLOT_PAGE);
    end_program(EXIT_DONE);
}
