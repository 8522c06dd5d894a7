// Register fingerprint log: the registers before and after dispatches of run-time code, with a
// CRC of each side, kept in a ring of 65,536 records and written out as JSON.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

enum { OVERLAY_FP_REGS = 34 };

// 1 when PSX_OVERLAY_FP_LOG is set, non-empty and does not begin with '0' (read once).
int overlay_fp_enabled(void);
// r0..r31, hi, lo.
void overlay_regs_snap(uint32_t* snapshot, const CPUState* cpu);
// CRC-32 of r1..r31, hi and lo (132 bytes, little-endian words).
uint32_t overlay_regs_crc(const CPUState* cpu);
// Appends a record: address AND 0x1FFFFFFF, the guest cycle, the entry snapshot, the registers of
// `after` and whether a native unit ran the code.
void overlay_fp_log(uint32_t address, const uint32_t* entry, const CPUState* after, int native);
// Writes the last min(n, 65,536) records oldest first as a JSON array; the records written, or
// 0xFFFFFFFF (-1) when the file cannot be written.
int overlay_loader_write_fp_file(const char* path);

}  // extern "C"

// Forgets every record and reads PSX_OVERLAY_FP_LOG again on next use (tests).
void overlay_fp_reset(void);
