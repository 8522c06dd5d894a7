// The frame loop's load acceleration: the turbo-loads gate stepped once per vblank from the drive,
// and the BIOS boot skip, which engages it until the game starts.
#include "frontend/game_run/load_acceleration_start.h"

#include "frontend/frame_loop/frame_loop.h"
#include "gpu/display.h"
#include "runtime/bios/bios_hle.h"
#include "runtime/trace/fntrace.h"
#include "state/input_routes/input_route_session.h"
#include "state/netplay.h"
#include "state/selfcheck.h"

namespace {

TurboLoadsGate s_gate = {};
LoadGateView s_seen;  // the view of the last step

LoadGateView observe() {
    LoadGateView v;
    const bool resimulating = psx_netplay_is_resimulating() != 0 || psx_selfcheck_resim_active() != 0;
    v.allowed = turbo_loads_gate_allowed(frame_loop_config()->turbo_loads, psx_netplay_active(), resimulating,
                                         input_route_session_armed()) != 0;
    v.game_started = fntrace_is_game_started() != 0;
    v.post_load_wait = cdrom_savestate_cd_wait_active() != 0;
    v.depth24 = gpu_display_is_depth24() != 0;
    v.read_now = cdrom_data_load_read_now() != 0;
    v.loading = v.game_started && (cdrom_load_in_progress() != 0 || v.post_load_wait) && cdrom_xa_mode_enabled() == 0;
    return v;
}

int step() {
    s_seen = observe();
    return load_gate_vblank(&s_gate, s_seen, frame_loop_config()->gate_hold);
}

void seen(uint32_t* reads, int* data_stream, int* loading) {
    *reads = uint32_t(turbo_loads_gate_window_reads(&s_gate));
    *data_stream = s_seen.read_now ? 1 : 0;
    *loading = s_seen.loading ? 1 : 0;
}

}  // namespace

int load_gate_vblank(TurboLoadsGate* gate, const LoadGateView& view, int hold) {
    if (!view.allowed) {
        turbo_loads_gate_reset(gate);
        return 0;
    }
    if (!view.game_started) return turbo_loads_gate_step(gate, 0, 0, hold);
    if (view.post_load_wait) return 1;
    if (view.depth24) return turbo_loads_gate_step(gate, 0, 0, hold);
    return turbo_loads_gate_step(gate, view.read_now, view.loading, hold);
}

void load_acceleration_fill_services(FrameLoopServices* s) {
    turbo_loads_gate_reset(&s_gate);
    s_seen = LoadGateView{};
    s->load_acceleration_step = step;
    s->load_acceleration_seen = seen;
    s->bios_boot_turbo_active = [] { return int(psx_bios_hle_boot_turbo_active()); };
}
