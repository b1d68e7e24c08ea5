// reduc1: cuts every colour component of a 24-bit BMP to three bits into "out512.bmp".
#include "common/classic/console.h"
#include "common/classic/failure.h"
#include "reduc1/quantise.h"

namespace {
QuantiserState g_state;
}

int main(int argc, char** argv) {
    start_program();
    set_module_name("REDUC1  ");
    print_line("Quorbin bitmap color reduction step 1");
    run_quantiser(g_state, command_tail_name(argc, argv));
    end_program(EXIT_DONE);
}
