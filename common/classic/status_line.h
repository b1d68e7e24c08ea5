// One line of progress at the bottom of a terminal, rewritten in place.
#pragma once

#include <string_view>

// True when standard error is a terminal (the line goes there).
bool status_line_available();

// Shows the text in place of the line shown before.
void status_line_show(std::string_view text);

// Removes the line, so that other output starts at the line's beginning.
void status_line_clear();
