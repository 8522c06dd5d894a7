// Machine event ring: interrupt, DMA and device-queue events with the execution mode.
#pragma once

#include <cstdint>
#include <cstdio>

extern "C" {

struct EventRingEntry {
    uint64_t seq;
    uint64_t cycle;
    uint32_t pc;     // last store PC
    uint32_t func;   // current guest function
    uint32_t ovl;    // overlay unit entry running, 0 when none
    uint32_t istat;
    uint32_t imask;
    uint32_t aux;
    uint16_t kind;   // 1 IRQ_DELIVER .. 10 DEQ
    uint8_t mode;    // 1 translated, 2 overlay unit, 3 interpreter
    uint8_t detail;
};
enum { EVENT_RING_SIZE = 65536 };

// Append one record; always recording.
void event_ring_record(uint16_t kind, uint32_t detail);
void event_ring_record_aux(uint16_t kind, uint32_t detail, uint32_t aux);

// The ring (record n at n mod EVENT_RING_SIZE) and the running total, for the dumps.
const EventRingEntry* event_ring_entries(uint64_t* total);
// Total to 0 and every record zeroed.
void event_ring_clear(void);
// Writes the held records, oldest first, as one JSON array: the count, or -1 when the write failed.
int event_ring_dump_stream(FILE* out);
// The same into a file (null: "event_ring.json"), written through a fresh temporary and renamed
// over it; -1 when it cannot be written.
int event_ring_dump_file(const char* path);
// {"total":N,"events":[...]} with the newest min(n, ring, total) records (n <= 0: 256), oldest
// first, ending early while less than 600 bytes of room remain; the length produced.
int event_ring_dump_json(char* buffer, int size, int n);
// Tests only: an empty ring, as at process start.
void event_ring_reset_for_test(void);

}  // extern "C"

static_assert(sizeof(EventRingEntry) == 48);
