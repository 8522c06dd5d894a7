// Parity trace of guest system calls and the device-event trace: their configuration from main,
// arming, and the watched-write note made by every RAM store.
#pragma once

#include <cstdint>

extern "C" {

enum { PARITY_TRACE_WATCH_MAX = 6 };

struct ParityTraceConfig {
    uint32_t tcb_filter;
    uint32_t trigger;
    uint32_t epc_offset;  // of the saved exception PC within a guest thread control block
    uint32_t flags;
    uint32_t watch[PARITY_TRACE_WATCH_MAX];
    int32_t watch_count;
};

// Keeps at most six watched addresses (null or a negative count keeps none) and clears the watch
// state.
void parity_trace_config(uint32_t tcb_filter, uint32_t trigger, uint32_t epc_offset, uint32_t flags,
                         const uint32_t* watch, int32_t watch_count);
// Arming also routes every RAM store through the bus's full store path, which makes the note.
void parity_trace_arm(int on);
void device_trace_arm(int on);

// Notes a guest write of `length` bytes at `address` by the store at `writer_pc`; acts only while armed.
void parity_trace_note_write(uint32_t address, uint32_t length, uint32_t writer_pc);
int parity_trace_is_armed(void);
int device_trace_is_armed(void);
const ParityTraceConfig* parity_trace_current_config(void);
// Disarms both traces and clears the configuration.
void parity_trace_reset(void);

}  // extern "C"
