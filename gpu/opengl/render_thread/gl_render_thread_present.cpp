// Present records on the render thread: the drop rule, and the present with the record's overlay
// copies in place of the front end's images.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "gpu/opengl/framegen/fg_machinery.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/presenting/gl_present_record.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/gl_services.h"

namespace {

// The record slot of each presenter overlay (messages, volume, recording badge, rewind, host menu).
constexpr int kRecordSlot[kPresentOverlays] = {kRecordOverlayText, kRecordOverlayVolume, kRecordOverlayRecording,
                                               kRecordOverlayRewind, kRecordOverlayMenu};

// The emulation thread's hooks, taken at the start; the render thread forwards only the ones that
// are safe from any thread (screenshots, telemetry).
GlPresentHooks s_emulation_hooks{};
// The record being presented (render thread only); null outside a present.
const PresentRecordHeader* s_record = nullptr;

std::atomic<uint64_t> s_stale{0};
int s_last_dropped = 0;

int record_overlay_image(int which, const uint32_t** pixels, int* width, int* height) {
    if (s_record == nullptr || which < 0 || which >= kPresentOverlays) return 0;
    const int slot = kRecordSlot[which];
    const uint32_t* px = present_record_overlay(s_record, slot);
    if (px == nullptr) return 0;
    *pixels = px;
    *width = s_record->widths[slot];
    *height = s_record->heights[slot];
    return 1;
}

int record_present_forced() { return s_record != nullptr && s_record->osd_needs_present; }

float record_rewind_slide() { return s_record ? float(s_record->rewind_slide) / 65536.0f : 0.0f; }

}  // namespace

void rth_present_begin(void) {
    s_emulation_hooks = gl_present_hooks();
    s_last_dropped = 0;
}

void rth_present_overlays_begin(const void* payload) {
    GlPresentHooks hooks{};
    hooks.shot_take = s_emulation_hooks.shot_take;
    hooks.shot_done = s_emulation_hooks.shot_done;
    hooks.shot_picture_pending = s_emulation_hooks.shot_picture_pending;
    hooks.shot_write = s_emulation_hooks.shot_write;
    hooks.telemetry_compose = s_emulation_hooks.telemetry_compose;
    hooks.overlay_image = record_overlay_image;
    hooks.present_forced = record_present_forced;
    hooks.rewind_slide = record_rewind_slide;
    gl_present_set_hooks(&hooks);
    s_record = static_cast<const PresentRecordHeader*>(payload);
}

void rth_present_overlays_end(void) { s_record = nullptr; }

uint32_t rth_present_record_bytes(const void* payload) {
    PresentRecordHeader h;
    std::memcpy(&h, payload, sizeof h);
    uint64_t bytes = sizeof h;
    for (int i = 0; i < kPresentOverlays; ++i)
        if (h.overlay_flags & (1 << i)) bytes += 4ull * uint64_t(h.widths[i]) * uint64_t(h.heights[i]);
    return uint32_t(bytes);
}

void rth_present_payload(int op, const void* payload) {
    rth_present_overlays_begin(payload);
    const auto* h = static_cast<const PresentRecordHeader*>(payload);
    if (op == kOpPresentVram)
        gl_renderer_present_vram(h->args[0], h->args[1], h->args[2], h->args[3], h->args[4], h->args[5]);
    else if (!gl_renderer_present_wide_fbo(h->args[0], h->args[1], h->args[2], h->args[3])) {
        // The surface went between the record and its turn: the display's VRAM area is shown instead.
        if (h->args[4] > 0)
            gl_renderer_present_vram(h->args[0], h->args[1], h->args[4], h->args[2], h->args[3], 1);
    }
    rth_present_overlays_end();
}

void rth_present_step(int op, const void* payload) {
    const int behind = rt_frames_ahead() > 1 && !s_last_dropped;
    if (gl_renderer_frame_generation() && fg_present_step(op, payload, behind)) {
        s_last_dropped = 0;  // taken over: nothing was dropped
        return;
    }
    if (behind) {
        s_stale.fetch_add(1);
        s_last_dropped = 1;
        return;
    }
    s_last_dropped = 0;
    rth_present_payload(op, payload);
}

uint64_t rth_presents_stale(void) { return s_stale.load(); }
