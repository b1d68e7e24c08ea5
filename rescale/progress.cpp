// The progress screen: the channel colours and the counter lines.
#include "rescale/progress.h"

#include "common/classic/console.h"
#include "common/classic/display.h"

namespace {

struct ChannelColour {
    int red, green, blue;  // 6-bit components
};

// The colour follows the channel number, not the bytes the channel holds.
constexpr ChannelColour CHANNEL_COLOURS[3] = {{63, 0, 0}, {0, 63, 0}, {0, 0, 63}};

}  // namespace

void progress_start() { display_start(); }

void progress_channel(int channel) {
    const ChannelColour& colour = CHANNEL_COLOURS[channel >= 1 && channel <= 3 ? channel - 1 : 0];
    display_set_text_colour(colour.red, colour.green, colour.blue);
    display_clear();
}

void progress_line(int row, int32_t count, int32_t total) {
    display_move_to_row(row);
    print_text("line ");
    print_number(count);
    print_text(" of ");
    print_number(total);
    print_line(" ");
}
