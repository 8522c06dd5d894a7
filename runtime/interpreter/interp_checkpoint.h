// The interpreter checkpoint: where interpreted code stood when an interrupt check could enter an
// exception, kept in savestates (section 23) so that a restored run resumes at that instruction.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

constexpr uint32_t kDirtyRamCheckpointBytes = 36;

void dirty_ram_checkpoint_enter(uint32_t resume_pc, uint32_t in_delay_slot, uint32_t branch_target,
                                uint32_t branch_taken);
void dirty_ram_checkpoint_leave(void);
// The resume PC while a checkpoint is active, else pc.
uint32_t dirty_ram_checkpoint_pc(uint32_t pc);
// Writes as many whole words of the 36-byte payload as fit into size bytes.
void dirty_ram_checkpoint_write(uint8_t* out, uint32_t size);
// 1 when the payload is acceptable; validation changes nothing.
int dirty_ram_checkpoint_validate(const uint8_t* data, uint32_t size);
// Validates, then applies the carried delayed load and the checkpoint; resume is then pending.
int dirty_ram_checkpoint_read(const uint8_t* data, uint32_t size);
int dirty_ram_checkpoint_resume_pending(void);
// Runs the interpreter precisely from cpu->pc when a resume is pending there: 1 when it ran. A
// pending resume recorded for another PC is dropped (0).
int dirty_ram_checkpoint_resume(CPUState* cpu);
// Clears the checkpoint and any pending resume (power-on, scheduler reset).
void dirty_ram_checkpoint_reset(void);

}  // extern "C"

// Consumes a pending resume: 1 with where the checkpoint stood (its resume PC first), and the
// checkpoint is cleared; 0 (outputs untouched) when none is pending.
int dirty_ram_checkpoint_take(uint32_t* resume_pc, uint32_t* in_delay_slot, uint32_t* branch_target,
                              uint32_t* branch_taken);
