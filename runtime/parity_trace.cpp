// Parity and device traces: configured and armed from main; this build records no trace events,
// so watched writes and device events are never kept.
#include "runtime/parity_trace.h"

#include <cstring>

#include "runtime/memory.h"

namespace {

ParityTraceConfig s_config;
int s_parity_armed = 0;
int s_device_armed = 0;

}  // namespace

extern "C" void parity_trace_config(uint32_t tcb_filter, uint32_t trigger, uint32_t epc_offset, uint32_t flags,
                                    const uint32_t* watch, int32_t watch_count) {
    s_config = ParityTraceConfig{};
    s_config.tcb_filter = tcb_filter;
    s_config.trigger = trigger;
    s_config.epc_offset = epc_offset;
    s_config.flags = flags;
    int32_t count = watch == nullptr || watch_count < 0 ? 0 : watch_count;
    if (count > PARITY_TRACE_WATCH_MAX) count = PARITY_TRACE_WATCH_MAX;
    if (count > 0) std::memcpy(s_config.watch, watch, sizeof(uint32_t) * size_t(count));
    s_config.watch_count = count;
}

extern "C" void parity_trace_arm(int on) {
    const int armed = on != 0;
    if (armed == s_parity_armed) return;  // the bus counts its watchers
    s_parity_armed = armed;
    memory_watch_all_ram_stores(armed);
}

extern "C" void device_trace_arm(int on) { s_device_armed = on != 0; }
extern "C" int parity_trace_is_armed(void) { return s_parity_armed; }
extern "C" int device_trace_is_armed(void) { return s_device_armed; }
extern "C" const ParityTraceConfig* parity_trace_current_config(void) { return &s_config; }
extern "C" void parity_trace_note_write(uint32_t, uint32_t, uint32_t) {}

extern "C" void parity_trace_reset(void) {
    if (s_parity_armed) memory_watch_all_ram_stores(0);
    s_config = ParityTraceConfig{};
    s_parity_armed = 0;
    s_device_armed = 0;
}
