// The 7-byte header of the MSX BSAVE/BLOAD format that precedes each page and
// palette table: FE, then start, end and execution address, little-endian.
#include "reduc2/converter.h"

BloadHeader bload_header_bytes(uint16_t start_address, uint16_t end_address, uint16_t exec_address) {
    const auto low = [](uint16_t value) { return static_cast<uint8_t>(value & 0xFF); };
    const auto high = [](uint16_t value) { return static_cast<uint8_t>(value >> 8); };
    return {0xFE, low(start_address), high(start_address), low(end_address), high(end_address),
            low(exec_address), high(exec_address)};
}

void write_bload_header(BinaryFile& file, uint16_t start_address, uint16_t end_address, uint16_t exec_address) {
    const auto bytes = bload_header_bytes(start_address, end_address, exec_address);
    write_block_next(file, bytes);
}
