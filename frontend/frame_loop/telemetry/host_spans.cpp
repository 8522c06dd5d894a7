// Host spans and frame stamps: fixed rings with a one-word lock per slot that is never waited for.
#include "frontend/frame_loop/telemetry/host_spans.h"

#include <sys/resource.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace {

struct SpanSlot {
    std::atomic<uint32_t> lock{0};
    uint64_t tag{};
    HostSpan span{};
};

struct StampSlot {
    std::atomic<uint32_t> lock{0};
    uint64_t tag{};
    uint64_t time{};
    uint32_t frame{};
    uint32_t value_a{};
    uint32_t value_b{};
    uint32_t faults{};
    uint32_t disk_in{};
};

// Constant-initialised: the rings stay untouched zero pages until used, with no pass over them
// before main.
constinit SpanSlot s_spans[HOST_SPAN_CAPACITY];
constinit StampSlot s_stamps[HOST_FRAME_STAMP_CAPACITY];
std::atomic<uint64_t> s_span_total{0};
std::atomic<uint64_t> s_stamp_total{0};
std::atomic<uint64_t> s_clock_base{0};
std::atomic<uint32_t> s_current_frame{0};
// The frame thread is told apart by the address of a thread-local marker.
thread_local char t_thread_marker;
std::atomic<const char*> s_frame_thread{nullptr};

uint64_t monotonic_us() {
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

bool try_lock(std::atomic<uint32_t>& lock) {
    uint32_t expected = 0;
    return lock.compare_exchange_strong(expected, 1, std::memory_order_acquire);
}

bool readable(uint64_t n, uint64_t total, uint64_t capacity) { return n < total && total - n <= capacity; }

}  // namespace

extern "C" uint64_t host_clock_us(void) {
    const uint64_t now = monotonic_us();
    uint64_t base = s_clock_base.load(std::memory_order_acquire);
    if (base == 0) {
        uint64_t expected = 0;
        const uint64_t mine = now > 0 ? now : 1;
        base = s_clock_base.compare_exchange_strong(expected, mine) ? mine : expected;
    }
    return now > base ? now - base : 0;
}

extern "C" uint64_t host_span_begin(void) { return host_clock_us(); }

extern "C" void host_span_end(uint32_t kind, uint64_t start, uint32_t detail) {
    const uint64_t now = host_clock_us();
    host_span_record(kind, start, now > start ? now - start : 0, detail);
}

extern "C" void host_span_record(uint32_t kind, uint64_t start, uint64_t duration, uint32_t detail) {
    if (duration < 50) return;
    const uint64_t n = s_span_total.fetch_add(1);
    SpanSlot& slot = s_spans[n % HOST_SPAN_CAPACITY];
    if (!try_lock(slot.lock)) return;
    if (slot.tag <= n) {  // a slower writer never overwrites a newer record
        slot.span.start = start;
        slot.span.duration = duration > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(duration);
        slot.span.frame = s_current_frame.load(std::memory_order_relaxed);
        slot.span.detail = detail;
        slot.span.kind = uint16_t(kind);
        slot.span.frame_thread = s_frame_thread.load(std::memory_order_relaxed) == &t_thread_marker ? 1 : 0;
        slot.tag = n + 1;
    }
    slot.lock.store(0, std::memory_order_release);
}

extern "C" uint64_t host_span_total(void) { return s_span_total.load(); }

extern "C" int host_span_get(uint64_t n, HostSpan* out) {
    if (!out || !readable(n, s_span_total.load(), HOST_SPAN_CAPACITY)) return 0;
    SpanSlot& slot = s_spans[n % HOST_SPAN_CAPACITY];
    if (!try_lock(slot.lock)) return 0;
    const bool ok = slot.tag == n + 1;
    if (ok) *out = slot.span;
    slot.lock.store(0, std::memory_order_release);
    return ok ? 1 : 0;
}

extern "C" const char* host_span_kind_name(uint32_t kind) {
    static const char* const names[] = {"none",          "autocapture_tick", "provider_poll",    "publish_commit",
                                        "loader_rescan", "dll_register",     "lazy_load",        "capture_on_dma",
                                        "capture_before_dma", "ac_request",  "ac_done_join",     "ac_prepare_image",
                                        "ac_child",      "overlay_dispatch", "mod_work",         "frame_present",
                                        "disc_read"};
    return kind < sizeof names / sizeof names[0] ? names[kind] : "?";
}

extern "C" void host_frame_stamp(uint32_t frame, uint32_t value_a, uint32_t value_b) {
    s_frame_thread.store(&t_thread_marker, std::memory_order_relaxed);
    s_current_frame.store(frame, std::memory_order_relaxed);
    const uint64_t time = host_clock_us();
    const uint64_t n = s_stamp_total.fetch_add(1);
    StampSlot& slot = s_stamps[n % HOST_FRAME_STAMP_CAPACITY];
    if (!try_lock(slot.lock)) return;
    if (slot.tag <= n) {
        rusage usage{};
        const bool have = getrusage(RUSAGE_SELF, &usage) == 0;
        slot.time = time;
        slot.frame = frame;
        slot.value_a = value_a;
        slot.value_b = value_b;
        slot.faults = have ? uint32_t(usage.ru_minflt + usage.ru_majflt) : 0;
        slot.disk_in = have ? uint32_t(usage.ru_inblock / 2) : 0;
        slot.tag = n + 1;
    }
    slot.lock.store(0, std::memory_order_release);
}

extern "C" uint64_t host_frame_stamp_total(void) { return s_stamp_total.load(); }

extern "C" int host_frame_stamp_get(uint64_t n, uint32_t* frame, uint64_t* time, uint32_t* value_a, uint32_t* value_b,
                                    uint32_t* faults, uint32_t* disk_in) {
    if (!readable(n, s_stamp_total.load(), HOST_FRAME_STAMP_CAPACITY)) return 0;
    StampSlot& slot = s_stamps[n % HOST_FRAME_STAMP_CAPACITY];
    if (!try_lock(slot.lock)) return 0;
    const bool ok = slot.tag == n + 1;
    if (ok) {
        if (frame) *frame = slot.frame;
        if (time) *time = slot.time;
        if (value_a) *value_a = slot.value_a;
        if (value_b) *value_b = slot.value_b;
        if (faults) *faults = slot.faults;
        if (disk_in) *disk_in = slot.disk_in;
    }
    slot.lock.store(0, std::memory_order_release);
    return ok ? 1 : 0;
}

extern "C" void host_sampler_start(void) {}
extern "C" int host_sampler_supported(void) { return 0; }
extern "C" uint64_t host_sampler_seq(void) { return 0; }
extern "C" uint64_t host_sampler_image_base(void) { return 0; }

extern "C" int host_sampler_get(uint64_t n, HostSample* out) {
    // Nothing advances the sequence until the host sampler is built, so no sample is ever readable.
    return out && readable(n, host_sampler_seq(), HOST_SAMPLER_CAPACITY) ? 1 : 0;
}

extern "C" int parse_u32(const char** cursor, uint32_t* out) {
    if (!cursor || !*cursor || !out) return 0;
    const char* p = *cursor;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0' || *p == '-') return 0;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(p, &end, 0);
    if (end == p || errno == ERANGE || value > 0xFFFFFFFFull) return 0;
    *out = uint32_t(value);
    *cursor = end;
    return 1;
}

extern "C" int psx_debug_parse_trace_ranges(const char* text, uint32_t* ranges, int capacity) {
    if (!text || !ranges || capacity < 0) return -1;
    const char* p = text;
    auto skip_space = [&p] {
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    };
    skip_space();
    if (*p == '\0') return 0;
    int count = 0;
    for (;;) {
        uint32_t first = 0, second = 0;
        if (!parse_u32(&p, &first)) return -1;
        skip_space();
        if (*p != ',') return -1;
        ++p;
        if (!parse_u32(&p, &second)) return -1;
        first &= 0x1FFFFFFFu;
        second &= 0x1FFFFFFFu;
        if (first >= second) return -1;
        if (count == capacity) return -2;
        ranges[2 * count] = first;
        ranges[2 * count + 1] = second;
        ++count;
        skip_space();
        if (*p == '\0') return count;
        if (*p != ';') return -1;
        ++p;
        skip_space();
    }
}
