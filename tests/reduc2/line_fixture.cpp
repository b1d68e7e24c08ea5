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
    s.image_width = static_cast<int32_t>(codes.size());
    take_line_pixels(s, bytes);
    build_frequency_list(s);
}

void set_previous_palette(ConverterState& s, const std::vector<Colour9>& colours) {
    s.palette.fill(NO_COLOUR);
    s.in_use.fill(0);
    for (size_t r = 0; r < colours.size(); ++r) {
        s.palette[r] = colours[r];
        s.in_use[r] = 1;
    }
}
