// Publication of the GTE projection for post-processing under a sequence lock.
#include "gpu/gte/gte_postfx_projection.h"

#include <atomic>

#include "gpu/gte/gte_projection.h"

namespace {

constexpr int kReadTries = 3;

// Bit 0: publish; the word grows by 2 at each change.
std::atomic<uint32_t> s_control{0};

// The published record: odd sequence while the writer is inside.
std::atomic<uint32_t> s_sequence{0};
std::atomic<uint32_t> s_published_control{0};
std::atomic<uint32_t> s_h{0};
std::atomic<int32_t> s_ofx{0};
std::atomic<int32_t> s_ofy{0};

// The writer's copy of the last publication (emulation thread only).
struct Last {
    uint32_t control = 0, h = 0;
    int32_t ofx = 0, ofy = 0;
};
Last s_last;

}  // namespace

namespace PSXZorv::GTE {

bool postfx_projection_on() { return (s_control.load(std::memory_order_relaxed) & 1u) != 0; }

void postfx_projection_publish(uint32_t h, int32_t ofx, int32_t ofy) {
    const uint32_t control = s_control.load(std::memory_order_acquire);
    if ((control & 1u) == 0) return;
    if (control == s_last.control && h == s_last.h && ofx == s_last.ofx && ofy == s_last.ofy) return;
    s_sequence.fetch_add(1, std::memory_order_acq_rel);
    s_h.store(h, std::memory_order_release);
    s_ofx.store(ofx, std::memory_order_release);
    s_ofy.store(ofy, std::memory_order_release);
    s_published_control.store(control, std::memory_order_release);
    s_sequence.fetch_add(1, std::memory_order_acq_rel);
    s_last = Last{control, h, ofx, ofy};
}

}  // namespace PSXZorv::GTE

extern "C" void gte_postfx_projection_enable(int on) {
    const uint32_t bit = on != 0 ? 1u : 0u;
    const uint32_t control = s_control.load(std::memory_order_relaxed);
    if ((control & 1u) == bit) return;
    s_control.store(((control & ~1u) | bit) + 2, std::memory_order_release);
    PSXZorv::GTE::projection_hook_refresh();
}

extern "C" int gte_postfx_projection_read(GtePostfxProjection* out) {
    if (out == nullptr) return 0;
    const uint32_t control = s_control.load(std::memory_order_acquire);
    if ((control & 1u) == 0) return 0;
    for (int i = 0; i < kReadTries; ++i) {
        const uint32_t before = s_sequence.load(std::memory_order_acquire);
        if (before & 1u) continue;
        const uint32_t published = s_published_control.load(std::memory_order_acquire);
        const GtePostfxProjection copy{s_h.load(std::memory_order_acquire), s_ofx.load(std::memory_order_acquire),
                                       s_ofy.load(std::memory_order_acquire)};
        if (s_sequence.load(std::memory_order_acquire) != before || published != control ||
            s_control.load(std::memory_order_acquire) != control)
            continue;
        *out = copy;
        return 1;
    }
    return 0;
}
