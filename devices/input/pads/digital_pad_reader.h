// Digital-pad reader: a mod's record that follows the serial port's resolved digital pad from frame
// to frame, so that presses shorter than a frame still reach the mod once each.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devices/sio/sio.h"

extern "C" {

// Owned by the mod, zeroed by it before the first read.
struct DEZEvuDigitalPadReader {
    uint32_t struct_size;  // 152
    uint32_t identity;     // of the resolved pad it follows
    uint32_t last_result;
    uint32_t primed;
    uint64_t frame;  // of the last read
    uint32_t last_presses[16];
    uint32_t pending[16];  // presses not yet reported
};
static_assert(sizeof(DEZEvuDigitalPadReader) == 152, "DEZEvuDigitalPadReader is 152 bytes");
static_assert(offsetof(DEZEvuDigitalPadReader, frame) == 16 && offsetof(DEZEvuDigitalPadReader, pending) == 88,
              "DEZEvuDigitalPadReader's layout");

// All fields 0 but the struct size.
void digital_pad_reader_reset(DEZEvuDigitalPadReader* reader);
// The reader's mask (bit i: PS1 button i, active high) for `pad` at frame `frame`; 1 when written.
// A first read, a skipped frame, another pad identity or an implausible count (re)primes the reader
// with `initial` as the last result and returns 0.
int digital_pad_reader_read(const PSXResolvedDigitalPad* pad, DEZEvuDigitalPadReader* reader, uint64_t frame,
                            uint16_t initial, uint16_t* result);

}  // extern "C"
