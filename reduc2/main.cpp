// reduc2: converts a 3-bit-per-component BMP into two interlaced MSX2 SCREEN 7
// pages with per-line palette tables, and a preview of the result.
#include "common/classic/console.h"
#include "common/classic/failure.h"
#include "reduc2/converter.h"

int main(int argc, char** argv) {
    start_program();
    set_module_name("REDUC2  ");
    print_line("Quorbin bitmap color reduction step 2 (interlaced mode)");
    run_converter(converter, command_tail_name(argc, argv));
}
