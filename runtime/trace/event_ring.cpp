// Machine event ring: fixed-size records of interrupt, DMA and device-queue events.
#include "runtime/trace/event_ring.h"

#include "runtime/clock/clock.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/ring_memory.h"

static EventRingEntry s_ring[EVENT_RING_SIZE];
static uint64_t s_seq = 0;

extern "C" void event_ring_record_aux(uint16_t kind, uint32_t detail, uint32_t aux) {
    EventRingEntry& e = s_ring[s_seq % EVENT_RING_SIZE];
    e.seq = s_seq;
    e.cycle = psx_get_cycle_count();
    e.pc = g_debug_last_store_pc;
    e.func = g_debug_current_func_addr;
    e.ovl = overlay_loader_get_inprogress();
    e.istat = i_stat;
    e.imask = i_mask;
    e.aux = aux;
    e.kind = kind;
    e.mode = e.ovl != 0 ? 2 : dirty_ram_interp_is_active() ? 3 : 1;
    e.detail = uint8_t(detail);
    ++s_seq;
}

extern "C" void event_ring_record(uint16_t kind, uint32_t detail) { event_ring_record_aux(kind, detail, 0); }

extern "C" const EventRingEntry* event_ring_entries(uint64_t* total) {
    if (total) *total = s_seq;
    return s_ring;
}

extern "C" void event_ring_clear(void) {
    if (s_seq != 0) ring_memory_wipe(s_ring, sizeof s_ring);
    s_seq = 0;
}

extern "C" void event_ring_reset_for_test(void) { event_ring_clear(); }
