// The 7-byte header of the MSX BSAVE/BLOAD format that precedes each page and
// palette table: FE, then start, end and execution address, little-endian.
#include "reduc2/converter.h"

// The header bytes are the shared format's; this writes them through a file slot.

void write_bload_header(BinaryFile& file, uint16_t start_address, uint16_t end_address, uint16_t exec_address) {
    const auto bytes = bload_header_bytes(start_address, end_address, exec_address);
    write_block_next(file, bytes);
}
