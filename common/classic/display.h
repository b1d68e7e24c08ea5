// The progress screen: a 40 x 25 text grid whose text colour is register 15.
// On a terminal the alternate screen stands for the graphics mode.
#pragma once

#include <cstdint>

// Switches to the progress screen and clears it (nothing without a terminal).
void display_start();

// Sets text colour register 15 from three 6-bit components (0 to 63).
void display_set_text_colour(int red, int green, int blue);

// Clears the screen; the cursor goes to row 1, column 1.
void display_clear();

// Moves the cursor to a row of the grid (counted from 1), column 1, cursor hidden.
void display_move_to_row(int row);

// Restores the display of the start. Returns true when the progress screen was showing.
bool display_restore();

// For a stop (Ctrl+Z): the display of the start while the program is stopped,
// then the progress screen taken up again (cleared; text colour as it was).
void display_suspend();
void display_resume();
