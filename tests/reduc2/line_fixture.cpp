// Converter states for the unit tests.
#include "line_fixture.h"

std::unique_ptr<ConverterState> fresh_state() { return std::make_unique<ConverterState>(); }

std::vector<Colour9> line_of(const CodeRuns& runs) {
    std::vector<Colour9> codes;
    for (const auto& [code, count] : runs) codes.insert(codes.end(), static_cast<size_t>(count), code);
    return codes;
}

void load_line(ConverterState& s, const std::vector<Colour9>& codes) {
    std::vector<uint8_t> bytes;
    for (const Colour9 c : codes) {
        bytes.push_back(static_cast<uint8_t>(blue_level(c) * 32));
        bytes.push_back(static_cast<uint8_t>(green_level(c) * 32));
        bytes.push_back(static_cast<uint8_t>(red_level(c) * 32));
    }
    s.run.width = static_cast<int32_t>(codes.size());
    take_line_pixels(bytes, s.colours);
    build_frequency_list(s.colours);
}

void first_palette(ConverterState& s) { build_first_palette(s.run, s.colours, s.merged, s.registers.line, s.output); }

void choose_line(ConverterState& s) { choose_line_palette(s.run, s.colours, s.merged, s.registers, s.output); }

void set_previous_palette(ConverterState& s, const std::vector<Colour9>& colours) {
    RegisterSet& previous = s.registers.previous;
    previous.colour.fill(NO_COLOUR);
    previous.in_use.fill(0);
    for (size_t r = 0; r < colours.size(); ++r) {
        previous.colour[r] = colours[r];
        previous.in_use[r] = 1;
    }
}
