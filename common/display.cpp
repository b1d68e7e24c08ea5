// The progress screen on a terminal (stand-in until the resizer needs it).
#include "common/display.h"

void display_start() {}
void display_set_text_colour(int, int, int) {}
void display_clear() {}
void display_move_to_row(int) {}
bool display_restore() { return false; }
