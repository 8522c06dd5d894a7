// MDEC savestate section: registers, tables, counters, pending parameters and unread output.
#pragma once

#include <cstdint>

extern "C" {

enum { MDEC_SNAPSHOT_FIXED_BYTES = 340, MDEC_SNAPSHOT_VERSION = 2 };

// 340 + 2 x input_count + output_size, plus the reference model's 913-byte tail while it runs; 0
// when that does not fit in 32 bits.
uint32_t mdec_snapshot_bytes(void);
// Writes exactly mdec_snapshot_bytes() bytes; a null buffer or an oversized section writes nothing.
void mdec_snapshot_write(uint8_t* buffer);
// 1 when the section may be applied; changes nothing.
int mdec_snapshot_validate(const uint8_t* section, uint32_t size);
// Validates, then grows the input and output buffers to what the section needs, so that applying
// it cannot fail for memory; 0 when the section is refused or memory is short (buffers grown so
// far stay grown, nothing else changes).
int mdec_snapshot_prepare(const uint8_t* section, uint32_t size);
// Validates, prepares and applies; 0 leaves the MDEC's state unchanged.
int mdec_snapshot_read(const uint8_t* section, uint32_t size);

}  // extern "C"
