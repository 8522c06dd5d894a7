// Call/return watch: a ring of the calls made from a window of guest code and how they ended.
#include "runtime/interpreter/callret_watch.h"

#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/dispatcher.h"

extern "C" {
uint32_t g_callret_lo = 0;
uint32_t g_callret_hi = 0;
uint64_t g_callret_seq = 0;
CallretRecord g_callret_ring[CALLRET_RING_SIZE];
}

extern "C" int callret_armed(void) { return g_callret_lo < g_callret_hi; }

extern "C" uint32_t callret_begin(CPUState* cpu, uint32_t site_pc, uint32_t target) {
    if (!callret_armed() || site_pc < g_callret_lo || site_pc >= g_callret_hi) return CALLRET_NOT_RECORDING;
    const uint32_t slot = static_cast<uint32_t>(g_callret_seq % CALLRET_RING_SIZE);
    ++g_callret_seq;
    CallretRecord& r = g_callret_ring[slot];
    r = CallretRecord{};
    r.cycle = psx_get_cycle_count();
    r.frame = psx_exception_frame();
    r.site_pc = site_pc;
    r.target = target;
    r.sp_before = cpu->r[29];
    r.ra_before = cpu->r[31];
    r.s0_before = cpu->r[16];
    r.s3_before = cpu->r[19];
    r.static_hits_delta = static_cast<uint32_t>(g_dispatch_static_hits);
    r.blocks_delta = static_cast<uint32_t>(g_dirty_ram_blocks_run);
    r.deliveries_delta = static_cast<uint32_t>(g_irq_deliver_count);
    return slot;
}

extern "C" void callret_end(uint32_t slot, CPUState* cpu, uint32_t outcome) {
    if (slot >= CALLRET_RING_SIZE) return;
    CallretRecord& r = g_callret_ring[slot];
    r.outcome = outcome;
    r.pc_after = cpu->pc;
    r.ra_after = cpu->r[31];
    r.sp_after = cpu->r[29];
    r.s0_after = cpu->r[16];
    r.s3_after = cpu->r[19];
    r.v0_after = cpu->r[2];
    r.bail = static_cast<uint32_t>(g_psx_call_bail);
    r.rfe_pending = static_cast<uint32_t>(g_rfe_escape_pending);
    r.escape_reason = g_exc_escape_reason;
    r.in_exception = static_cast<uint32_t>(psx_get_in_exception());
    r.static_hits_delta = static_cast<uint32_t>(g_dispatch_static_hits) - r.static_hits_delta;
    r.blocks_delta = static_cast<uint32_t>(g_dirty_ram_blocks_run) - r.blocks_delta;
    r.deliveries_delta = static_cast<uint32_t>(g_irq_deliver_count) - r.deliveries_delta;
    r.last_func = g_debug_current_func_addr;
}
