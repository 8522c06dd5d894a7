// Snapshot safety: host calls made for mods, the resume-PC safety queries, the resynchronisation of
// delivery state after a load and the resume-timing record saved with states.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

void psx_snapshot_host_call_begin(void);
// Lowers the depth unless it is 0.
void psx_snapshot_host_call_end(void);
void psx_snapshot_host_call_reset(void);
uint32_t psx_snapshot_host_call_depth(void);
void psx_snapshot_host_call_restore(uint32_t depth);

uint32_t psx_irq_resume_context_snapshot_site(void);
uint32_t psx_irq_resume_context_snapshot_pc(void);
// Whether a snapshot taken now may later resume at `pc`.
int psx_irq_resume_context_snapshot_safe_at(uint32_t pc);
int psx_irq_resume_context_snapshot_safe(void);

// Resume-timing record, fields in this order (saved with states).
struct PsxResumeTiming {
    uint64_t cooldown_cycle;
    uint32_t sio_seq;
    uint64_t sio_cycle;
    uint32_t defer_from_tcb;
    uint32_t defer_to_tcb;
    uint32_t defer_flag;  // 0 or 1
};

// After a savestate, rewind or self-check load: delivery state back to idle, keeping what the
// last interrupts_resume_timing_set supplied.
void interrupts_resync_after_restore(void);
// Copy the record out / in (in also marks it for the next resynchronisation); null does nothing.
void interrupts_resume_timing_get(PsxResumeTiming* record);
void interrupts_resume_timing_set(const PsxResumeTiming* record);

}  // extern "C"
