// Render-pass store filter: what a guest store may change while a mod render pass runs.
#pragma once

#include <cstdint>

#include "runtime/memory/mod_memory.h"

extern "C" {

// Writes RAM (mirrors folded to the live size) and the scratchpad directly and hands the allowed
// device writes to the machine's callback: -1 when applied or absorbed (an isolated store), else the
// drop reason 0 SPU, 1 CD-ROM, 2 root counters, 3 other DMA registers, 4 other GPU forms, 5 the rest.
int render_pass_store_to(const RenderPassMachine* machine, uint32_t address, uint32_t value, uint32_t width);

}  // extern "C"
