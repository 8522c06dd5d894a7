// Recording a present for the render thread: the arguments and a copy of every overlay image, so
// that the render thread never reads emulation-side images.
#include "gpu/opengl/presenting/gl_present_record.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"

namespace {

// The presenter's overlay for each record slot.
constexpr int kHookOverlay[kPresentOverlays] = {kOverlayMessages, kOverlayVolume, kOverlayRewind, kOverlayHostMenu,
                                                kOverlayRecording};

// Written on the emulation thread; the render thread's report may read it from another.
std::atomic<uint64_t> s_recorded{0};

size_t overlay_pixels(const PresentRecordHeader& h, int which) {
    if (!(h.overlay_flags & (1 << which))) return 0;
    return static_cast<size_t>(h.widths[which]) * static_cast<size_t>(h.heights[which]);
}

}  // namespace

int rth_record_present(int op, int arg_count, const int* args) {
    const GlPresentHooks& hooks = gl_present_hooks();
    PresentRecordHeader h{};
    const uint32_t* images[kPresentOverlays] = {};
    uint64_t total = 0;
    for (int i = 0; i < kPresentOverlays; ++i) {
        const uint32_t* px = nullptr;
        int w = 0, ht = 0;
        if (hooks.overlay_image == nullptr || !hooks.overlay_image(kHookOverlay[i], &px, &w, &ht) || px == nullptr ||
            w <= 0 || ht <= 0)
            continue;
        h.overlay_flags |= 1 << i;
        h.widths[i] = w;
        h.heights[i] = ht;
        images[i] = px;
        total += static_cast<uint64_t>(w) * static_cast<uint64_t>(ht) * 4;
    }
    h.osd_needs_present = hooks.present_forced != nullptr && hooks.present_forced() ? 1 : 0;
    const float slide = hooks.rewind_slide != nullptr ? std::clamp(hooks.rewind_slide(), 0.0f, 1.0f) : 0.0f;
    h.rewind_slide = static_cast<int32_t>(std::lround(slide * 65536.0f));
    const int n = std::clamp(arg_count, 0, static_cast<int>(kPresentArgs));
    for (int i = 0; i < n; ++i) h.args[i] = args[i];
    h.arg_count = arg_count;
    total += sizeof h;
    if (total > UINT32_MAX) return 0;
    auto* out = static_cast<uint8_t*>(
        rt_cmd_begin(static_cast<uint16_t>(op), 0, static_cast<uint32_t>(total)));
    if (out == nullptr) return 0;
    std::memcpy(out, &h, sizeof h);
    size_t at = sizeof h;
    for (int i = 0; i < kPresentOverlays; ++i) {
        const size_t bytes = overlay_pixels(h, i) * 4;
        if (bytes == 0) continue;
        std::memcpy(out + at, images[i], bytes);
        at += bytes;
    }
    rt_cmd_commit();
    if (hooks.present_done) hooks.present_done();
    s_recorded.fetch_add(1, std::memory_order_relaxed);
    return 1;
}

uint64_t rth_presents_recorded(void) { return s_recorded.load(std::memory_order_relaxed); }

const uint32_t* present_record_overlay(const PresentRecordHeader* header, int which) {
    if (header == nullptr || which < 0 || which >= kPresentOverlays || overlay_pixels(*header, which) == 0)
        return nullptr;
    const auto* base = reinterpret_cast<const uint8_t*>(header + 1);
    size_t at = 0;
    for (int i = 0; i < which; ++i) at += overlay_pixels(*header, i) * 4;
    return reinterpret_cast<const uint32_t*>(base + at);
}
