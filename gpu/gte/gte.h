// GTE entry points for translated code, overlay units and the interpreter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// Runs one command (the low 25 bits of a COP2 instruction with bit 25 set) on the registers in
// cpu and records its busy time. An unknown command ends the process through psx_fatal_halt.
void gte_execute(CPUState* cpu, uint32_t command);
// Non-zero sends every command through the general path, which unpacks all registers (the
// reference the fast paths are tested against); 0 (the default) lets the fast paths run.
void gte_set_exact_only(int on);
// gte_execute without the busy-time charge.
void psx_hle_gte_execute(CPUState* cpu, uint32_t command);

// MFC2/SWC2 and CFC2: the read rules; n above 31 gives 0. The CPUState is left as it is.
uint32_t gte_read_data(CPUState* cpu, uint32_t n);
uint32_t gte_read_ctrl(CPUState* cpu, uint32_t n);
// MTC2/LWC2 and CTC2: normalise all 64 words, then apply the write rule of n; n above 31 does
// nothing.
void gte_write_data(CPUState* cpu, uint32_t n, uint32_t value);
void gte_write_ctrl(CPUState* cpu, uint32_t n, uint32_t value);

// Brings all 64 words to their stored forms.
void gte_cpu_canonicalize_backing(CPUState* cpu);
// Normalises the 64 words and forgets all precise-geometry state (new precision epoch).
void gte_canonicalize_cpu_state(CPUState* cpu);

// Brackets a re-execution of guest code whose GTE commands must leave no side effects beyond
// the registers. begin returns 0 when a bracket is already open, else opens it and returns 1.
int gte_replay_side_effects_begin(void);
void gte_replay_side_effects_end(void);

// This runtime keeps no command counter and no GTE trace rings: counts are 0 and the dumps
// write an empty string into a non-null buffer of non-zero size and return 0.
uint64_t gte_get_exec_count(void);
uint64_t gte_rtp_ring_total(void);
uint64_t gte_latch_total(void);
uint64_t gte_intpl_ring_total(void);
int gte_rtp_ring_dump_json(char* buffer, size_t size);
int gte_latch_dump_json(char* buffer, size_t size);
int gte_intpl_ring_dump_json(char* buffer, size_t size);
int gte_fstat_dump_json(char* buffer, size_t size, int unused);

}  // extern "C"
