// The starvation diagnostics: a ring of serial-port and host-loop events that a watchdog would
// read when the guest stops making progress, and the heartbeat that long host work beats. No
// watchdog runs in this program: recording and beating do nothing, and the ring stays empty, while
// their callers (the serial port, the pause loops, the debug server, start-up) call them as they
// would with one.
#pragma once

#include <cstdint>

extern "C" {

struct StarvationRingEntry {
    uint64_t seq;
    uint8_t kind;
    uint64_t cycle;
    uint64_t us;
    uint32_t func;
    uint32_t store_pc;
    uint8_t in_exception;
};

void starvation_ring_reset(void);
// The heartbeat: callable as a progress callback, so that long host work is not a stalled guest.
void starvation_watchdog_heartbeat(void);
// Entries ever recorded, and the one with sequence number `seq` (1 while it is held).
uint64_t starvation_ring_total(void);
int starvation_ring_get(uint64_t seq, StarvationRingEntry* out);

}  // extern "C"
