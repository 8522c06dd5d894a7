// Pre-decoded blocks for the fast interpretation loops: straight-line runs of RAM or BIOS ROM
// words, each ending with a control transfer and its delay slot, or before a word a block does
// not hold.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/clock/step_boundary.h"
#include "runtime/cpu_state.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_cycles_inline.h"
#include "runtime/interpreter/interp_decode.h"
#include "runtime/interpreter/interp_ws.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "runtime/mod_guest_hooks.h"
#include "runtime/trace/lockstep.h"

namespace interp {

constexpr uint32_t kBlockMaxWords = 32;

// A pre-decoded plain ALU word: its operation with its register indices and immediate extracted.
// Plain words read and write registers only, never trap, and leave the load and cycle state alone
// beyond their issue cycle; a plain word writing r0 runs as a no-op.
enum : uint8_t {
    kMicroNone = 0,  // not a plain word
    kMicroNop, kMicroSll, kMicroSrl, kMicroSra, kMicroSllv, kMicroSrlv, kMicroSrav, kMicroAddu, kMicroSubu,
    kMicroAnd, kMicroOr, kMicroXor, kMicroNor, kMicroSlt, kMicroSltu, kMicroAddiu, kMicroSlti, kMicroSltiu,
    kMicroAndi, kMicroOri, kMicroXori, kMicroLui,
};
struct MicroOp {
    uint8_t kind;     // kMicro*
    uint8_t d, s, t;  // destination, sources
    uint32_t imm;     // sign- or zero-extended, LUI's already shifted; a register word's shift amount
};

// Runs a plain word's micro-op on the registers (never kMicroNone).
__attribute__((always_inline)) inline void micro_run(uint32_t* r, const MicroOp& o) {
    switch (o.kind) {
    case kMicroSll: r[o.d] = r[o.t] << o.imm; break;
    case kMicroSrl: r[o.d] = r[o.t] >> o.imm; break;
    case kMicroSra: r[o.d] = uint32_t(int32_t(r[o.t]) >> o.imm); break;
    case kMicroSllv: r[o.d] = r[o.t] << (r[o.s] & 31); break;
    case kMicroSrlv: r[o.d] = r[o.t] >> (r[o.s] & 31); break;
    case kMicroSrav: r[o.d] = uint32_t(int32_t(r[o.t]) >> (r[o.s] & 31)); break;
    case kMicroAddu: r[o.d] = r[o.s] + r[o.t]; break;
    case kMicroSubu: r[o.d] = r[o.s] - r[o.t]; break;
    case kMicroAnd: r[o.d] = r[o.s] & r[o.t]; break;
    case kMicroOr: r[o.d] = r[o.s] | r[o.t]; break;
    case kMicroXor: r[o.d] = r[o.s] ^ r[o.t]; break;
    case kMicroNor: r[o.d] = ~(r[o.s] | r[o.t]); break;
    case kMicroSlt: r[o.d] = int32_t(r[o.s]) < int32_t(r[o.t]) ? 1 : 0; break;
    case kMicroSltu: r[o.d] = r[o.s] < r[o.t] ? 1 : 0; break;
    case kMicroAddiu: r[o.d] = r[o.s] + o.imm; break;
    case kMicroSlti: r[o.d] = int32_t(r[o.s]) < int32_t(o.imm) ? 1 : 0; break;
    case kMicroSltiu: r[o.d] = r[o.s] < o.imm ? 1 : 0; break;
    case kMicroAndi: r[o.d] = r[o.s] & o.imm; break;
    case kMicroOri: r[o.d] = r[o.s] | o.imm; break;
    case kMicroXori: r[o.d] = r[o.s] ^ o.imm; break;
    case kMicroLui: r[o.d] = o.imm; break;
    case kMicroNop: break;
    default: __builtin_unreachable();
    }
}

// How a block's transfer may run without the single steps: a branch or a jump whose slot is a
// plain word, a store or a load (the slot after a JAL too; the call is then followed as the single
// step follows it).
enum : uint8_t { kXferNone = 0, kXferBeq, kXferBne, kXferBlez, kXferBgtz, kXferBltz, kXferBgez, kXferJ, kXferJr, kXferJal };

// Whether the transfer goes to its target on rs `a` and rt `t`: the branch's condition; a jump
// always does.
__attribute__((always_inline)) inline bool transfer_taken(uint8_t xfer, uint32_t a, uint32_t t) {
    switch (xfer) {
    case kXferBeq: return a == t;
    case kXferBne: return a != t;
    case kXferBlez: return int32_t(a) <= 0;
    case kXferBgtz: return int32_t(a) > 0;
    case kXferBltz: return int32_t(a) < 0;
    case kXferBgez: return int32_t(a) >= 0;
    default: return true;  // J, JR, JAL
    }
}

// A block whose transfer the blocks' route takes, not a JAL, keeps the code module's quiet run open
// (kQuietKeep), its counts added first where a word touches memory or a coprocessor (kQuietFlush);
// any other block closes it (kQuietClose).
enum : uint8_t { kQuietKeep = 0, kQuietFlush, kQuietClose };

struct Block {
    uint32_t pc;      // first word's address; 0: the entry holds no block
    uint32_t words;   // words held, the transfer and its slot included
    uint32_t body;    // words before the transfer (all of them when there is none)
    uint32_t mark_index[2];       // executed-mark bitmap words covering the block (placed for block_cache_ram_size)
    uint32_t mark_mask[2];
    uint32_t access;  // bit k: word k reads or writes memory or a coprocessor
    uint32_t stores;  // bit k: word k stores to memory
    uint64_t ws_kinds[2];  // bit kind: some word of that kind (kind_of) may meet a widescreen hook
    // When the words were last found standing in memory: a block entered again with the same count
    // of code stores (g_psx_code_stores) and, in RAM, the same block serial and device generation
    // needs no comparison. The BIOS ROM changes only where RAM is set up afresh, which moves the count.
    uint64_t checked_stores;
    uint32_t checked_serial;
    uint32_t checked_gen;
    bool in_rom;
    uint8_t quiet_run;  // kQuiet*: what the block does to the code module's open quiet run
    uint32_t target;  // the branch or jump target of a transfer with an immediate one
    // block_fetch_cycles as last worked out, while the cache tags stay as they were then
    // (g_psx_icache_tag_serial; 0: not worked out).
    mutable uint64_t fetch_serial;
    mutable int32_t fetch_cycles;
    mutable uint32_t fetch_span;  // the cycles of the block's words then: words * (1 + fetch_cycles)
    // g_dirty_ram_exec_marks_cleared when every word was last found marked executed (~0: not found).
    mutable uint64_t marked_at;
    // g_interp_ws_serial when no word was last found to meet a widescreen hook (0: not found).
    mutable uint32_t ws_quiet_serial;
    // The chain (block_chain_serial) that last found the block ready to enter (0: none), and the
    // blocks that chain found ready at its transfer's target and after its slot (nullptr: none yet).
    mutable uint64_t chain_serial;
    mutable const Block* chain_next[2];
    uint8_t xfer;     // kXfer*: how the transfer runs on the plain route, its slot a plain word
    uint8_t xfer_access;  // the same where the slot is a store (SB, SH, SW) or a load (block_load_op)
    uint8_t xfer_any;     // xfer | xfer_access (at most one of them is set)
    // Every word before the transfer is plain and the transfer a branch, J or JR (xfer, not JAL):
    // the block changes nothing but registers and the cycle count (block_chain.h).
    bool pure;
    // As pure, but for words before the transfer that are stores (SB, SH, SW) or a word load (LW)
    // followed by a plain word: the words a chain runs where they reach RAM or the scratchpad.
    bool chains;
    // The block is pure and its transfer a branch or J: a chain runs it on its quick path
    // (block_chain_quick.h), which takes the transfer where r[xfer_rs] - r[xfer_rt] + taken_bias,
    // wrapped to 32 bits, is at most taken_span (block_transfer_taken).
    bool chain_quick;
    uint8_t xfer_rs, xfer_rt;  // the registers a branch compares (rt 0 where it compares with zero)
    uint32_t taken_bias, taken_span;
    uint8_t plain[kBlockMaxWords];  // plain words from word k on, before the transfer
    uint8_t store_width[kBlockMaxWords];  // SB, SH, SW: the bytes stored (their operands in op); else 0
    uint32_t word[kBlockMaxWords];  // the words as built, for the check against RAM
    // Bit r: word k's roles name register r, its cycle step ending r's load countdown (r0's goes to
    // the no-register slot instead).
    uint32_t named[kBlockMaxWords];
    Decoded d[kBlockMaxWords];
    MicroOp op[kBlockMaxWords];
};

// The loads a block runs without their single steps: LB, LH, LW, LBU and LHU (not LWL or LWR).
inline bool block_load_op(uint32_t op) { return op - 0x20 < 6 && ((0x3Bu >> (op - 0x20)) & 1) != 0; }

constexpr uint32_t kBlockCacheSize = 1024;
// Blocks by address, direct-mapped; an entry serves only while its words still stand in RAM.
extern Block block_cache[kBlockCacheSize];

// The RAM size every cached block's executed marks were placed for.
extern uint32_t block_cache_ram_size;
// Empties the cache for blocks placed at the RAM size now.
void block_cache_resize();
// Empties the cache where the RAM size moved since its blocks were built. Only a reset or a test
// moves it, never a block: a lookup that follows another with only blocks run between them need
// not ask again.
inline void block_cache_sized() {
    if (__builtin_expect(block_cache_ram_size != g_psx_ram_size, 0)) block_cache_resize();
}

// Counts the blocks built: a block runner that sees it move knows its block may have been replaced.
extern uint64_t block_builds;
// Counts the blocks entered by the fast loop.
extern uint64_t block_runs;
// Counts the chains of pure blocks started (block_chain.h).
extern uint64_t block_chain_serial;
// Raised wherever RAM may have been written unseen by the store count and the device generation
// (a run's start, a word run outside a block, a call out of the interpreter).
extern uint32_t block_serial;

// The block starting at pc, built from the words in RAM now; nullptr where no block starts there
// (not RAM, or no word a block holds).
const Block* block_build(uint32_t pc);

// Whether nothing asks to observe single fetches or steps: the cycle mode is plain (cyc_time_plain;
// a batch a load opens is folded by the block's own charge), there is no fetch observer or mod
// instruction hook, no isolated store can change the instruction cache's tags, and no render pass
// is active (its stores change RAM without moving the store count). Decoded blocks hold the words
// as fetched, so mod immediate patching keeps them unused.
inline bool block_mode_plain(const CPUState* cpu) {
    return cyc_time_plain() && g_psx_mod_immediate_patch == nullptr &&
           (g_psx_mod_instruction_hooks | uint32_t(g_input_instruction_histogram_active) |
            (cpu->cop0[PSX_COP0_SR] & 0x10000u) | uint32_t(g_psx_render_pass_active)) == 0 &&
           g_psx_cpu_step_boundary_callback == nullptr;
}

// Whether the CPU is in the state where a plain word costs exactly its issue cycle: no delayed load,
// no load window or countdown running, no batch open. Plain words keep it so.
inline bool block_state_plain(const CPUState* cpu) {
    return (cpu->interp_delayed_reg | (g_psx_cyc_batch | g_psx_cyc_batch_limit)) == 0 && cpu->ld_which >= kNoReg &&
           no_countdown_running(cpu);
}

// Charges n plain words: the issue cycles and `fetch` cycles more for each word's fetch (no service
// falls due inside a running block) and the empty load placement each of them makes. An uncached
// fetch ends the load in flight, of which the plain state has none beyond its record.
inline void block_charge_plain(CPUState* cpu, uint32_t n, uint32_t fetch) {
    psx_cycle_count += n * (1 + fetch);
    if (fetch != 0) cpu->read_absorb_which = 0;
    cyc_place_none(cpu);
}

// The host bytes of the guest code at pc (RAM or BIOS ROM); nullptr elsewhere.
inline const uint8_t* block_host(uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    if (pc >= 0xC0000000u) return nullptr;
    if (p < 0x00800000u) return g_psx_ram + (p & g_psx_ram_mask);
    if (p >= 0x1FC00000u && p < 0x1FC80000u) return memory_get_bios_rom_ptr() + (p - 0x1FC00000u);
    return nullptr;
}

// Whether no word of the block meets a widescreen hook, as the single steps would test each: no
// word of a hooked kind that automatic recognition looks at or that a site table names.
bool block_ws_quiet_with(const InterpWsHooks* h, const Block* b);
inline bool block_ws_quiet(const Block* b) {
    return __builtin_expect(g_interp_ws == nullptr, 1) || b->ws_quiet_serial == g_interp_ws_serial ||
           block_ws_quiet_with(g_interp_ws, b);
}

// Whether every word of the block hits the instruction cache's tags, so that no fetch of it
// charges a refill (always true while the cache model is off).
inline bool block_fetches_hit(const Block* b) {
    if (g_psx_icache_active == 0) return true;
    const uint32_t first = (b->pc >> 2) & 0x3FF;
    uint32_t miss = 0;
    for (uint32_t k = 0; k < b->words; ++k) miss |= g_psx_icache_tv[(first + k) & 0x3FF] ^ (b->pc + 4 * k);
    return miss == 0;
}

// Cycles each fetch of the block's words adds to its issue cycle, or -1 where they differ: while the
// cache model is on, a cached word must hit its tag (0) and an uncached (KSEG1) word must miss it,
// the fetch then costing kUncachedFetchCycles; while it is off, no fetch costs anything.
inline int32_t block_fetch_cycles_from_tags(const Block* b) {
    const uint32_t first = (b->pc >> 2) & 0x3FF;
    if (b->pc >= 0xA0000000u) {
        for (uint32_t k = 0; k < b->words; ++k)
            if (g_psx_icache_tv[(first + k) & 0x3FF] == b->pc + 4 * k) return -1;
        return kUncachedFetchCycles;
    }
    return block_fetches_hit(b) ? 0 : -1;
}
// Works out the fetch cycles and the span again where the cache tags moved since they were.
inline void block_fetch_update(const Block* b) {
    if (b->fetch_serial != g_psx_icache_tag_serial) {
        b->fetch_cycles = block_fetch_cycles_from_tags(b);
        b->fetch_span = b->words * (1 + uint32_t(b->fetch_cycles));
        b->fetch_serial = g_psx_icache_tag_serial;
    }
}
inline int32_t block_fetch_cycles(const Block* b) {
    if (g_psx_icache_active == 0) return 0;
    block_fetch_update(b);
    return b->fetch_cycles;
}
// block_fetch_cycles, with *span the cycles of the block's issues and fetches where they are not -1.
__attribute__((always_inline)) inline int32_t block_fetch_cycles(const Block* b, uint32_t* span) {
    if (g_psx_icache_active == 0) {
        *span = b->words;
        return 0;
    }
    block_fetch_update(b);
    *span = b->fetch_span;
    return b->fetch_cycles;
}

// Whether the fetch of the word at pc leaves the instruction cache's tags as they are: an uncached
// word, or one that hits its tag (a miss is fetched by a single step, which refills the line).
inline bool block_first_fetch_settled(uint32_t pc) {
    return g_psx_icache_active == 0 || pc >= 0xA0000000u || g_psx_icache_tv[(pc >> 2) & 0x3FF] == pc;
}

// Whether the block's words from word `from` on still stand in memory.
inline bool block_words_intact(const Block* b, uint32_t from) {
    const uint8_t* host = block_host(b->pc);
    return host != nullptr && std::memcmp(host + 4 * from, b->word + from, 4 * (b->words - from)) == 0;
}

// Whether every word of the block carries its executed mark.
inline bool block_marked(const Block* b) {
    if (b->marked_at == g_dirty_ram_exec_marks_cleared) return true;
    if ((g_dirty_ram_exec_pc_bitmap[b->mark_index[0]] & b->mark_mask[0]) != b->mark_mask[0] ||
        (g_dirty_ram_exec_pc_bitmap[b->mark_index[1]] & b->mark_mask[1]) != b->mark_mask[1])
        return false;
    b->marked_at = g_dirty_ram_exec_marks_cleared;
    return true;
}

// The block starting at pc as RAM holds it now, where the cache holds it; nullptr elsewhere. The
// caller has sized the cache (block_cache_sized).
__attribute__((always_inline)) inline const Block* block_cached(uint32_t pc) {
    Block& b = block_cache[(pc >> 2) & (kBlockCacheSize - 1)];
    if (b.pc == pc) {
        if (b.checked_stores == g_psx_code_stores &&
            (b.in_rom || (b.checked_serial == block_serial && b.checked_gen == g_psx_device_gen)))
            return &b;
        if (block_words_intact(&b, 0)) {
            b.checked_serial = block_serial;
            b.checked_stores = g_psx_code_stores;
            b.checked_gen = g_psx_device_gen;
            return &b;
        }
    }
    return nullptr;
}

// The block starting at pc as RAM holds it now; nullptr where none starts there. The caller has
// sized the cache (block_cache_sized).
__attribute__((always_inline)) inline const Block* block_find(uint32_t pc) {
    const Block* b = block_cached(pc);
    return b != nullptr ? b : block_build(pc);
}

}  // namespace interp
