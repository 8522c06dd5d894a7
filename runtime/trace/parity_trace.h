// Parity trace of guest dispatches and thread yields with six watched RAM words (and its ring of
// watched reads), and the device trace of interrupt raises: configured and armed from main or the
// debug server, read by the debug server's dumps.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum { PARITY_TRACE_WATCH_MAX = 6 };
constexpr uint32_t PARITY_TRACE_RING = 0x20000;
constexpr uint32_t DEVICE_TRACE_RING = 0x100000;
enum {
    PARITY_KIND_DISPATCH = 0,
    PARITY_KIND_CHANGETHREAD = 1,
    PARITY_KIND_RFE = 2,
    PARITY_KIND_YIELD = 3,
    PARITY_KIND_SAVE = 4,
    PARITY_KIND_RESTORE = 5,
    PARITY_KIND_TRIGGER = 6,
};

struct ParityTraceConfig {
    uint32_t tcb_filter;  // guest address of one kernel thread record, 0 = every thread
    uint32_t trigger;     // target that freezes the trace, 0 = none
    int32_t epc_offset;   // of the saved exception PC within the filtered thread record (136 at start)
    int32_t state_offset; // of the status word within the filtered thread record
    uint32_t watch[PARITY_TRACE_WATCH_MAX];
    int32_t watch_count;
};

struct ParityTraceEvent {
    uint64_t seq;
    uint32_t frame;
    uint32_t kind;
    uint64_t cycle;
    uint32_t cur_tcb, pc, ra, sp, epc, state, target;
    uint32_t w[PARITY_TRACE_WATCH_MAX];
    uint32_t wwpc[PARITY_TRACE_WATCH_MAX];
    uint64_t wwcy[PARITY_TRACE_WATCH_MAX];
    uint32_t wwf[PARITY_TRACE_WATCH_MAX];
    uint32_t wwt[PARITY_TRACE_WATCH_MAX];
};
static_assert(sizeof(ParityTraceEvent) == 200);
static_assert(offsetof(ParityTraceEvent, wwcy) == 104);

struct DeviceTraceEntry {
    uint64_t seq;
    uint64_t cycle;
    uint32_t frame;
    uint32_t source;
    uint32_t detail;
};

// Returns the guest word at `address` for the parity trace.
typedef uint32_t (*ParityReadFn)(void* context, uint32_t address);

// The host frame and guest cycle the trace records carry.
uint32_t parity_host_frame(void);
uint64_t parity_host_cycle(void);

// Keeps at most six watched addresses (null or a negative count keeps none), clears the watch
// state and empties the read ring's count.
void parity_trace_config(uint32_t tcb_filter, uint32_t trigger, int32_t epc_offset, int32_t state_offset,
                         const uint32_t* watch, int32_t watch_count);
// Arming also routes every RAM store through the bus's full store path, which makes the note.
void parity_trace_arm(int on);
void device_trace_arm(int on);

// Records one event of `kind` while armed and not frozen; `target` equal to the trigger freezes.
void parity_trace_record(uint32_t kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t target, ParityReadFn reader,
                         void* context);
// Notes a guest write of `length` bytes at `address` by the store at `writer_pc`; acts only while armed.
void parity_trace_note_write(uint32_t address, uint32_t length, uint32_t writer_pc);
// Notes a guest read of `value` from `address` by the instruction `word` into the read ring when it
// touches a watched word; acts only while armed and not frozen.
void parity_trace_note_read(uint32_t address, uint32_t value, uint32_t word);
int parity_trace_is_armed(void);
int parity_trace_is_frozen(void);
uint64_t parity_trace_total(void);
uint64_t parity_trace_reads_total(void);
// Empties both rings, the watch state, the current thread and the freeze; the configuration and
// the armed state stay.
void parity_trace_reset(void);
// Copies the newest events, oldest first: at most `count` and the ring size. Returns how many.
uint32_t parity_trace_get(ParityTraceEvent* out, uint32_t count);
// The same for the read ring.
uint32_t parity_trace_reads_get(ParityTraceEvent* out, uint32_t count);
// "dispatch" ... "trigger"; "?" above 6.
const char* parity_kind_str(uint32_t kind);

// Records (source, detail) with host cycle and frame while the device trace is armed.
void device_trace_note(uint32_t source, uint32_t detail);
int device_trace_is_armed(void);
uint64_t device_trace_total(void);
// Empties the device ring; the armed state stays.
void device_trace_reset(void);
uint32_t device_trace_get(DeviceTraceEntry* out, uint32_t count);
// The interrupt line names "vblank" ... "pio"; "?" above 10.
const char* device_source_str(uint32_t source);

}  // extern "C"
