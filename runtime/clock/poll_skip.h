// Poll skip: a short interpreted loop that waits on a device register (I_STAT, GPUSTAT, the serial
// port's, the root counters', the drive's), each pass loading it once and leaving the CPU as it
// found it, is run ahead by whole passes up to just before the next device event, or before the
// register's answer may change of itself. Until then the passes skipped would have read the same
// answer and charged the same cycles, and the counts their loads move are moved as theirs: the
// guest sees exactly what running them shows.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// The device-access count at the last look; the interpreter looks again only after it moved.
extern uint64_t g_poll_skip_seen_mmio;
extern uint64_t g_poll_skip_count;   // skips made
extern uint64_t g_poll_skip_cycles;  // cycles skipped

// A short backward transfer to pc, a device register having been accessed since the last look:
// observes the loop at pc and may advance guest time by whole passes of it (then returns 1).
// `index` (may be null) is the caller's count of the instructions its run has made, which the
// passes skipped advance as running them would, to at most index_limit.
int psx_poll_skip_note(CPUState* cpu, uint32_t pc, uint64_t* index, uint64_t index_limit);
// Forgets the observed loop (savestate loads, boot).
void psx_poll_skip_reset(void);
// On (1, the default) or off (0); turning it either way forgets the observed loop. Tests run
// without the skip through it.
void psx_poll_skip_set_enabled(int flag);

}  // extern "C"

namespace poll_skip {

// The span a loop's backward transfer may cover: from the start of the block or step that made it
// back to the loop's first word.
constexpr uint32_t kLoopSpan = 64;
// The words a loop whose passes change registers is read in: at most this many from its first one
// to the branch back, then the branch's slot.
constexpr uint32_t kMaxLoopWords = 16;

// Whether the interpreter should call psx_poll_skip_note for the entry at pc after a block or step
// that started at `from`: pc lies at most kLoopSpan bytes before (or at) it, and a device register
// was accessed since the last look.
__attribute__((always_inline)) inline bool worth_a_look(uint32_t from, uint32_t pc, uint64_t mmio_count) {
    return from - pc <= kLoopSpan && mmio_count != g_poll_skip_seen_mmio;
}

// The words of the loop at pc, from its first to the slot of the first branch back to it; 0 when
// none comes within kMaxLoopWords.
uint32_t loop_words(uint32_t pc);

// A pass of the `words` words of the loop at pc that loads the count at `address` once, started from
// the registers `regs` (those the loop writes are taken as unknown: they must be written before
// they are read): true when, for every count in [lo, hi] the load may answer, the pass follows the
// reading (ALU words, the one load, plain branches; the count kept, moved, masked to its low bits,
// added to or subtracted from known values and compared), takes the branch back and no other. With
// lo == hi, *out holds the registers the pass leaves and *loaded the value its load gave.
bool count_pass(uint32_t pc, uint32_t words, uint32_t address, const uint32_t* regs, uint32_t lo, uint32_t hi,
                uint32_t* out, uint32_t* loaded);

}  // namespace poll_skip
