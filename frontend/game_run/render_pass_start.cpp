// Render-pass services of the areas above the GPU: whether the machine is travelling in time or
// fast-forwarding, the device images mixed into the render-pass state hash, the frame interpolation,
// mod options and the frame trace of render pairs.
#include "frontend/game_run/render_pass_start.h"

#include <cstring>
#include <vector>

#include "devices/cdrom/cdrom_snapshot.h"
#include "devices/mdec/mdec_snapshot.h"
#include "devices/sio/sio_snapshot.h"
#include "devices/spu/spu_snapshot.h"
#include "frontend/frame_loop/mod_presentation.h"
#include "frontend/frame_loop/pacing/fast_forward.h"
#include "frontend/frame_loop/telemetry/frame_trace.h"
#include "gpu/widescreen/views/ws_pair_trace.h"
#include "gpu/widescreen/views/ws_render_pass.h"
#include "mods/package_store/selection/feature_options.h"
#include "runtime/clock/host_clock.h"
#include "state/netplay.h"
#include "state/rewind/rewind_status.h"
#include "state/selfcheck.h"

namespace {

// FNV-1a over a device's savestate image: 64-bit words, then the remaining bytes.
uint64_t mix_image(uint64_t h, uint32_t (*bytes)(void), void (*write)(uint8_t*)) {
    static std::vector<uint8_t> image;
    image.assign(bytes(), 0);
    write(image.data());
    size_t i = 0;
    for (; i + 8 <= image.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, image.data() + i, 8);
        h = (h ^ word) * 0x100000001B3ull;
    }
    for (; i < image.size(); ++i) h = (h ^ image[i]) * 0x100000001B3ull;
    return h;
}

uint64_t device_state_hash(uint64_t h) {
    h = mix_image(h, cdrom_snapshot_bytes, cdrom_snapshot_write);
    h = mix_image(h, spu_snapshot_bytes, spu_snapshot_write);
    h = mix_image(h, sio_snapshot_bytes, sio_snapshot_write);
    return mix_image(h, mdec_snapshot_bytes, mdec_snapshot_write);
}

void restart_frame_trace(void) {
    psx_frame_trace_configure_from_env();
    psx_frame_trace_set_clock(psx_host_mono_ms);
    psx_frame_trace_reset();
}

}  // namespace

void register_render_pass_host_hooks(void) {
    RenderPassHostHooks hooks{};
    hooks.netplay_resimulating = psx_netplay_is_resimulating;
    hooks.selfcheck_resimulating = psx_selfcheck_resim_active;
    hooks.rewind_browser_open = psx_rewind_is_open;
    hooks.fast_forward = psx_presentation_fast_forward;
    hooks.device_state_hash = device_state_hash;
    hooks.set_interpolation = psx_mod_set_frame_interpolation;
    hooks.set_interpolation_blend = psx_mod_set_frame_interpolation_blend;
    hooks.set_interpolation_source = psx_mod_set_frame_interpolation_source;
    hooks.option_value = psx_mod_option_value;
    hooks.local_view_clear = psx_netplay_local_view_clear;
    render_pass_set_host_hooks(&hooks);
    RenderPairTraceHooks trace{};
    trace.enabled = psx_frame_trace_enabled;
    trace.open = psx_frame_trace_open;
    trace.add = psx_frame_trace_add;
    trace.attempt = psx_frame_trace_attempt;
    trace.result = psx_frame_trace_result;
    trace.draw = psx_frame_trace_draw;
    trace.eye_cycles = psx_frame_trace_eye_cycles;
    trace.gpu_sample = psx_frame_trace_gpu_sample;
    trace.flag = psx_frame_trace_flag;
    trace.note = psx_frame_trace_note;
    trace.commit = psx_frame_trace_commit;
    trace.restart = restart_frame_trace;
    render_pair_trace_set_hooks(&trace);
}
