// Pre-decoded blocks for the fast interpretation loop: straight-line runs of RAM words, each
// ending with a control transfer and its delay slot, or before a word a block does not hold.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/clock/step_boundary.h"
#include "runtime/cpu_state.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_cycles_inline.h"
#include "runtime/interpreter/interp_decode.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "runtime/mod_guest_hooks.h"
#include "runtime/trace/lockstep.h"

namespace interp {

constexpr uint32_t kBlockMaxWords = 32;

struct Block {
    uint32_t pc;      // first word's address; 0: the entry holds no block
    uint32_t words;   // words held, the transfer and its slot included
    uint32_t body;    // words before the transfer (all of them when there is none)
    uint32_t ram_size;            // RAM size the marks below were placed for
    uint32_t mark_index[2];       // executed-mark bitmap words covering the block
    uint32_t mark_mask[2];
    uint32_t access;  // bit k: word k reads or writes memory or a coprocessor
    uint32_t stores;  // bit k: word k stores
    uint32_t word[kBlockMaxWords];  // the words as built, for the check against RAM
    Decoded d[kBlockMaxWords];
};

constexpr uint32_t kBlockCacheSize = 1024;
// Blocks by address, direct-mapped; an entry serves only while its words still stand in RAM.
extern Block block_cache[kBlockCacheSize];

// Counts the blocks built: a block runner that sees it move knows its block may have been replaced.
extern uint64_t block_builds;
// Counts the blocks entered by the fast loop.
extern uint64_t block_runs;

// The block starting at pc, built from the words in RAM now; nullptr where no block starts there
// (not RAM, or no word a block holds).
const Block* block_build(uint32_t pc);

// Whether nothing asks to observe single fetches or steps: the cycle mode is plain (cyc_time_plain;
// a batch a load opens is folded by the block's own charge), there is no fetch observer or mod
// instruction hook, and no isolated store can change the instruction cache's tags.
inline bool block_mode_plain(const CPUState* cpu) {
    return cyc_time_plain() &&
           (g_psx_mod_instruction_hooks | uint32_t(g_input_instruction_histogram_active) |
            (cpu->cop0[PSX_COP0_SR] & 0x10000u)) == 0 &&
           g_psx_cpu_step_boundary_callback == nullptr;
}

// Whether every word of the block hits the instruction cache's tags, so that no fetch of it
// charges a refill (always true while the cache model is off).
inline bool block_fetches_hit(const Block* b) {
    if (g_psx_icache_active == 0) return true;
    const uint32_t first = (b->pc >> 2) & 0x3FF;
    uint32_t miss = 0;
    for (uint32_t k = 0; k < b->words; ++k) miss |= g_psx_icache_tv[first + k] ^ (b->pc + 4 * k);
    return miss == 0;
}

// Whether the block's words from word `from` on still stand in RAM.
inline bool block_words_intact(const Block* b, uint32_t from) {
    const uint32_t p = b->pc & 0x1FFFFFFFu;
    const uint8_t* host = g_psx_ram + (p & g_psx_ram_mask) + 4 * from;
    return std::memcmp(host, b->word + from, 4 * (b->words - from)) == 0;
}

// Whether every word of the block carries its executed mark.
inline bool block_marked(const Block* b) {
    return (g_dirty_ram_exec_pc_bitmap[b->mark_index[0]] & b->mark_mask[0]) == b->mark_mask[0] &&
           (g_dirty_ram_exec_pc_bitmap[b->mark_index[1]] & b->mark_mask[1]) == b->mark_mask[1];
}

// The block starting at pc as RAM holds it now; nullptr where none starts there.
inline const Block* block_find(uint32_t pc) {
    const Block& b = block_cache[(pc >> 2) & (kBlockCacheSize - 1)];
    if (b.pc == pc && b.ram_size == g_psx_ram_size && block_words_intact(&b, 0)) return &b;
    return block_build(pc);
}

}  // namespace interp
