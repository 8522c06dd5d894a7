// Port 2's pad in the serial-port savestate section: a block after the tail while it is connected.
#pragma once

#include <cstdint>

#include "runtime/pst_writer.h"

struct SioPad;

// "PAD2", then connection, type, buttons, transfer phase, reply, command, modes and sticks.
constexpr uint32_t kSioPad2Bytes = 31;

// 1 when port 2's pad is connected, so the section carries the block.
int sio_pad2_in_section(void);
int sio_pad2_emit(PstWriter* w);
// Parses a block of kSioPad2Bytes into `pad` (port 2's live record first); false when a field is
// refused.
bool sio_pad2_parse(const uint8_t* data, SioPad* pad);
