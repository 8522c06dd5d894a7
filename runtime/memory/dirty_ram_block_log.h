// The dirty-RAM interpreter's block log: its last block entry and how many were logged.
#pragma once

#include <cstdint>

extern "C" {

struct DirtyRamBlockLogEntry {
    uint64_t seq;
    uint32_t target, ra, a0, a1, a2, a3, t0, t1, t2, sp, frame;
};

extern DirtyRamBlockLogEntry g_dirty_ram_block_log;
extern uint64_t g_dirty_ram_block_log_seq;

}  // extern "C"
