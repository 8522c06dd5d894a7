// Guest-memory peeks for diagnostic reports: scratchpad and RAM only, no bus side effects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/startup/reports/report_text.h"
#include "runtime/cpu_state.h"

// Copies up to `count` bytes from the guest address into out; returns the count copied (0 outside
// the scratchpad and the first 8 MiB, or when that memory is not there).
size_t guest_peek_bytes(uint32_t address, uint8_t* out, size_t count);

// The peek addresses of the reports; all zero without a CPU state.
struct GuestPeekSites {
    uint32_t ra;
    uint32_t s0;
    uint32_t jal_target;  // 0 when the word two instructions before ra is no J or JAL
    bool jal_found;
};
GuestPeekSites guest_peek_sites(const CPUState* cpu);

// Appends "name":{"addr":"0x%08X","len":n,"hex":"..."} with up to `count` (at most 1,024) bytes
// peeked at the address.
void guest_peek_member(ReportText* t, const char* name, uint32_t address, size_t count);
// Appends the members "ra", "s0", "jal_target" and "overlay_80165000", comma-separated, for the
// sites of the CPU state.
void guest_peek_site_members(ReportText* t, const CPUState* cpu);
