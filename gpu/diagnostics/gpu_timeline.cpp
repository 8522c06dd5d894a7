// GPU timeline ring: the total and each slot are claimed with atomic increments, so notes from
// the emulation thread and a present thread never share a slot.
#include "gpu/diagnostics/gpu_timeline.h"

#include <atomic>

#include "runtime/clock/clock.h"
#include "runtime/clock/host_frame.h"

static GpuTimelineEvent s_events[GPU_TIMELINE_CAPACITY];
static std::atomic<uint64_t> s_total{0};
static std::atomic<int> s_frozen{0};

extern "C" void gpu_timeline_note(uint32_t kind, uint32_t a, uint32_t b) {
    if (s_frozen.load(std::memory_order_relaxed)) return;
    const uint64_t n = s_total.fetch_add(1, std::memory_order_acq_rel);
    GpuTimelineEvent& e = s_events[n % GPU_TIMELINE_CAPACITY];
    e.cycles = psx_cycle_count;
    e.frame = static_cast<uint32_t>(psx_host_frame_count());
    e.a = a;
    e.b = b;
    e.kind = static_cast<uint8_t>(kind);
}

extern "C" void gpu_timeline_set_frozen(int frozen) { s_frozen.store(frozen ? 1 : 0); }

extern "C" uint64_t gpu_timeline_total(void) { return s_total.load(std::memory_order_acquire); }

extern "C" int gpu_timeline_get(uint64_t n, GpuTimelineEvent* out) {
    const uint64_t total = gpu_timeline_total();
    if (!out || n >= total || total - n > GPU_TIMELINE_CAPACITY) return 0;
    *out = s_events[n % GPU_TIMELINE_CAPACITY];
    return 1;
}

extern "C" const char* gpu_timeline_kind_name(uint32_t kind) {
    static const char* const names[] = {"?",    "vblank",  "disp_start",   "draw_area",    "ll_start",
                                        "ll_end", "present", "present_skip", "disp_capture", "fill"};
    return kind < sizeof names / sizeof names[0] ? names[kind] : "?";
}
