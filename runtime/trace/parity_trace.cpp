// Parity and device traces: fixed rings of plain records, written while armed.
#include "runtime/trace/parity_trace.h"

#include <atomic>
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/clock/host_frame.h"
#include "runtime/memory/memory.h"

namespace {

constexpr uint32_t kCurrentThreadPointer = 0x108;  // the kernel's pointer to its current-thread record

constexpr int32_t kDefaultEpcOffset = 136;  // the saved exception PC within a kernel thread record

ParityTraceConfig s_config{0, 0, kDefaultEpcOffset, 0, {}, 0};
int s_parity_armed = 0;
int s_parity_frozen = 0;
int s_device_armed = 0;
uint32_t s_current_thread = 0;

struct WatchState {
    uint32_t pc;
    uint64_t cycle;
    uint32_t frame;
    uint32_t thread;
};
WatchState s_watch[PARITY_TRACE_WATCH_MAX];

ParityTraceEvent s_parity_ring[PARITY_TRACE_RING];
uint64_t s_parity_total = 0;
ParityTraceEvent s_read_ring[PARITY_TRACE_RING];
uint64_t s_read_total = 0;
DeviceTraceEntry s_device_ring[DEVICE_TRACE_RING];
uint64_t s_device_total = 0;

// Copies the newest min(count, capacity, total) records of a ring, oldest first.
template <typename Record>
uint32_t copy_tail(const Record* ring, uint64_t capacity, uint64_t total, Record* out, uint32_t count) {
    if (out == nullptr || count == 0) return 0;
    uint64_t n = count;
    if (n > capacity) n = capacity;
    if (n > total) n = total;
    for (uint64_t i = 0; i < n; ++i) out[i] = ring[(total - n + i) % capacity];
    return uint32_t(n);
}

// Zeroes the records of a ring that `total` ever wrote.
void wipe_used(ParityTraceEvent* ring, uint64_t total) {
    const uint64_t used = total < PARITY_TRACE_RING ? total : PARITY_TRACE_RING;
    std::memset(ring, 0, sizeof(ParityTraceEvent) * size_t(used));
}

// Whether the 4-byte window at watched address `watch` overlaps physical bytes [lo, hi).
bool overlaps_watch(uint32_t watch, uint32_t lo, uint32_t hi) {
    const uint32_t w = watch & 0x1FFFFFFFu;
    return lo < w + 4 && hi > w;
}

}  // namespace

extern "C" uint32_t parity_host_frame(void) { return uint32_t(psx_host_frame_count()); }
extern "C" uint64_t parity_host_cycle(void) { return psx_get_cycle_count(); }

extern "C" void parity_trace_config(uint32_t tcb_filter, uint32_t trigger, int32_t epc_offset, int32_t state_offset,
                                    const uint32_t* watch, int32_t watch_count) {
    s_config = ParityTraceConfig{};
    s_config.tcb_filter = tcb_filter;
    s_config.trigger = trigger;
    s_config.epc_offset = epc_offset;
    s_config.state_offset = state_offset;
    int32_t count = watch == nullptr || watch_count < 0 ? 0 : watch_count;
    if (count > PARITY_TRACE_WATCH_MAX) count = PARITY_TRACE_WATCH_MAX;
    if (count > 0) std::memcpy(s_config.watch, watch, sizeof(uint32_t) * size_t(count));
    s_config.watch_count = count;
    std::memset(s_watch, 0, sizeof s_watch);
    s_read_total = 0;
}

extern "C" void parity_trace_arm(int on) {
    const int armed = on != 0;
    if (armed == s_parity_armed) return;  // the bus counts its watchers
    s_parity_armed = armed;
    memory_watch_all_ram_stores(armed);
}

extern "C" void device_trace_arm(int on) { s_device_armed = on != 0; }
extern "C" int parity_trace_is_armed(void) { return s_parity_armed; }
extern "C" int parity_trace_is_frozen(void) { return s_parity_frozen; }
extern "C" uint64_t parity_trace_total(void) { return s_parity_total; }
extern "C" uint64_t parity_trace_reads_total(void) { return s_read_total; }
extern "C" int device_trace_is_armed(void) { return s_device_armed; }
extern "C" uint64_t device_trace_total(void) { return s_device_total; }

extern "C" void parity_trace_record(uint32_t kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t target,
                                    ParityReadFn reader, void* context) {
    if (reader == nullptr || !s_parity_armed || s_parity_frozen) return;
    const uint32_t record = reader(context, kCurrentThreadPointer);
    const uint32_t cur_tcb = record != 0 ? reader(context, record) : 0;
    s_current_thread = cur_tcb;
    if (s_config.tcb_filter != 0 && cur_tcb != s_config.tcb_filter) return;

    ParityTraceEvent& e = s_parity_ring[s_parity_total % PARITY_TRACE_RING];
    e = ParityTraceEvent{};
    e.seq = s_parity_total;
    e.frame = parity_host_frame();
    e.kind = kind;
    e.cycle = parity_host_cycle();
    e.cur_tcb = cur_tcb;
    e.pc = pc;
    e.ra = ra;
    e.sp = sp;
    e.target = target;
    if (s_config.tcb_filter != 0) {
        e.epc = reader(context, s_config.tcb_filter + uint32_t(s_config.epc_offset));
        e.state = reader(context, s_config.tcb_filter + uint32_t(s_config.state_offset));
    }
    for (int i = 0; i < PARITY_TRACE_WATCH_MAX; ++i) {
        if (i < s_config.watch_count && s_config.watch[i] != 0) e.w[i] = reader(context, s_config.watch[i]);
        e.wwpc[i] = s_watch[i].pc;
        e.wwcy[i] = s_watch[i].cycle;
        e.wwf[i] = s_watch[i].frame;
        e.wwt[i] = s_watch[i].thread;
    }
    ++s_parity_total;
    if (s_config.trigger != 0 && target == s_config.trigger) {
        e.kind = PARITY_KIND_TRIGGER;
        s_parity_frozen = 1;
    }
}

extern "C" void parity_trace_note_write(uint32_t address, uint32_t length, uint32_t writer_pc) {
    if (!s_parity_armed || s_parity_frozen) return;
    const uint32_t lo = address & 0x1FFFFFFFu;
    const uint32_t hi = lo + (length > 1 ? length : 1);
    for (int i = 0; i < s_config.watch_count; ++i) {
        if (s_config.watch[i] == 0 || !overlaps_watch(s_config.watch[i], lo, hi)) continue;
        s_watch[i] = WatchState{writer_pc, parity_host_cycle(), parity_host_frame(), s_current_thread};
    }
}

extern "C" void parity_trace_note_read(uint32_t address, uint32_t value, uint32_t word) {
    if (!s_parity_armed || s_parity_frozen) return;
    const uint32_t lo = address & 0x1FFFFFFFu;
    for (int i = 0; i < s_config.watch_count; ++i) {
        if (s_config.watch[i] == 0 || !overlaps_watch(s_config.watch[i], lo, lo + 4)) continue;
        ParityTraceEvent& e = s_read_ring[s_read_total % PARITY_TRACE_RING];
        e = ParityTraceEvent{};
        e.seq = s_read_total;
        e.frame = parity_host_frame();
        e.cycle = parity_host_cycle();
        e.kind = PARITY_KIND_DISPATCH;
        e.pc = word;
        e.epc = address;
        e.target = value;
        e.w[i] = value;
        e.wwpc[i] = s_watch[i].pc;
        e.wwcy[i] = s_watch[i].cycle;
        e.wwf[i] = s_watch[i].frame;
        e.wwt[i] = s_watch[i].thread;
        ++s_read_total;
        return;
    }
}

extern "C" void parity_trace_reset(void) {
    wipe_used(s_parity_ring, s_parity_total);
    wipe_used(s_read_ring, s_read_total);
    s_parity_total = 0;
    s_read_total = 0;
    s_parity_frozen = 0;
    s_current_thread = 0;
    std::memset(s_watch, 0, sizeof s_watch);
}

extern "C" uint32_t parity_trace_get(ParityTraceEvent* out, uint32_t count) {
    return copy_tail(s_parity_ring, PARITY_TRACE_RING, s_parity_total, out, count);
}

extern "C" uint32_t parity_trace_reads_get(ParityTraceEvent* out, uint32_t count) {
    return copy_tail(s_read_ring, PARITY_TRACE_RING, s_read_total, out, count);
}

extern "C" const char* parity_kind_str(uint32_t kind) {
    static const char* const kNames[] = {"dispatch", "changethread", "rfe", "yield", "save", "restore", "trigger"};
    return kind < 7 ? kNames[kind] : "?";
}

extern "C" void device_trace_note(uint32_t source, uint32_t detail) {
    if (!s_device_armed) return;
    DeviceTraceEntry& e = s_device_ring[s_device_total % DEVICE_TRACE_RING];
    e.seq = s_device_total;
    e.cycle = parity_host_cycle();
    e.frame = parity_host_frame();
    e.source = source;
    e.detail = detail;
    std::atomic_thread_fence(std::memory_order_release);
    ++s_device_total;
}

extern "C" void device_trace_reset(void) {
    const uint64_t used = s_device_total < DEVICE_TRACE_RING ? s_device_total : DEVICE_TRACE_RING;
    std::memset(s_device_ring, 0, sizeof(DeviceTraceEntry) * size_t(used));
    s_device_total = 0;
}

extern "C" uint32_t device_trace_get(DeviceTraceEntry* out, uint32_t count) {
    return copy_tail(s_device_ring, DEVICE_TRACE_RING, s_device_total, out, count);
}

extern "C" const char* device_source_str(uint32_t source) {
    static const char* const kNames[] = {"vblank", "gpu",    "cdrom", "dma",  "timer0", "timer1",
                                         "timer2", "sio0",   "sio1",  "spu",  "pio"};
    return source < 11 ? kNames[source] : "?";
}
