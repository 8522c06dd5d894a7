// Replays in a game run: options, the per-vblank replay step and the frame-time log.
#include "frontend/game_run/state_services/replay_run.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "devices/input/pads/pad_capture.h"
#include "devices/input/pads/pad_ext_frame.h"
#include "devices/sio/memcard.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_loop_settings.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/startup/reports/crash_trace.h"
#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "mods/package_store/selection/plan_fingerprint.h"
#include "runtime/bounded_file.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/host_clock.h"
#include "runtime/env_switch.h"
#include "runtime/path_trust.h"
#include "state/replays/replay_host.h"
#include "state/replays/replay_identity.h"
#include "state/replays/replay_session.h"
#include "state/replays/replay_slots.h"
#include "state/savestates/savestate_slots.h"

namespace {

ReplayFrameHost s_host;
std::string s_cli_play, s_cli_verdict;
bool s_cli_fast = false;
// The launcher's request to record this launch from power-on.
bool s_launcher_record = false;
std::string s_title, s_env_play, s_env_record, s_verdict;
// Synthetic test input.
bool s_seed_set = false;
uint32_t s_seed = 0;
uint16_t s_seed_word = 0xFFFF;
uint64_t s_seed_vblanks = 0;
// The pad the session handed out for this frame.
uint16_t s_pad_buttons = 0xFFFF;
uint8_t s_pad_sticks[4] = {0x80, 0x80, 0x80, 0x80};
// Frame-time log.
std::string s_times_path;
bool s_times_read = false;
std::vector<uint64_t> s_times_us, s_times_cycles;
uint64_t s_last_us = 0, s_last_cycle = 0;

int64_t env_i64(const char* name, int64_t fallback) {
    const char* v = env_switch_text(name);
    if (v == nullptr || v[0] == '\0') return fallback;
    char* end = nullptr;
    const long long n = std::strtoll(v, &end, 10);
    return end == v ? fallback : int64_t(n);
}

[[noreturn]] void exit_replay(const char* origin, int status) {
    std::fflush(stdout);
    psx_crash_trace_set_exit_origin(origin);
    std::exit(status);
}

void read_options() {
    ReplayFrameHost& h = s_host;
    h.options_read = 1;
    const char* play = env_switch_text("PSX_REPLAY_FILE");
    s_env_play = !s_cli_play.empty() ? s_cli_play : play ? play : "";
    h.play_file = s_env_play.empty() ? nullptr : s_env_play.c_str();
    const char* record = env_switch_text("PSX_REPLAY_RECORD_FILE");
    s_env_record = record ? record : "";
    h.record_file = s_env_record.empty() ? nullptr : s_env_record.c_str();
    h.record_at = env_i64("PSX_REPLAY_RECORD_AT", -1);
    h.record_frames = env_i64("PSX_REPLAY_RECORD_FRAMES", 0);
    h.exit_at_end = env_switch_is("PSX_REPLAY_EXIT_AT_END", "1") ? 1 : 0;
    h.fast_playback = s_cli_fast || env_switch_is("PSX_REPLAY_FAST", "1") ? 1 : 0;
    h.record_from_boot = (env_switch_is("PSX_REPLAY_RECORD_BOOT", "1") || s_launcher_record) && h.play_file == nullptr;
    const char* verdict = env_switch_text("PSX_REPLAY_VERDICT");
    s_verdict = !s_cli_verdict.empty() ? s_cli_verdict : verdict ? verdict : "";
    replay_session_set_verdict_path(s_verdict.empty() ? nullptr : s_verdict.c_str());
    const char* seed = env_switch_text("PSX_REPLAY_TEST_INPUT_SEED");
    s_seed_set = seed != nullptr && seed[0] != '\0';
    s_seed = s_seed_set ? uint32_t(std::strtoul(seed, nullptr, 10)) : 0;
}

bool recording_wanted() { return s_host.record_file != nullptr || s_host.record_from_boot; }

void frame_times_step(uint32_t state) {
    if (!s_times_read) {
        s_times_read = true;
        const char* path = env_switch_text("PSX_REPLAY_FRAME_TIMES");
        if (path != nullptr && path[0] != '\0') {
            s_times_path = path;
            s_times_us.reserve(65536);
            s_times_cycles.reserve(65536);
            std::atexit(replay_frame_times_write);
        }
        s_last_us = uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
        s_last_cycle = psx_get_cycle_count();
        return;
    }
    if (s_times_path.empty()) return;
    const uint64_t now = uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
    const uint64_t cycle = psx_get_cycle_count();
    s_times_us.push_back((now - s_last_us) << 8 | (state & 0xFF));
    s_times_cycles.push_back((cycle - s_last_cycle) << 1 | (gpu_video_standard_is_pal() ? 1 : 0));
    s_last_us = now;
    s_last_cycle = cycle;
}

void start_sessions(uint64_t n) {
    ReplayFrameHost& h = s_host;
    if (h.play_file != nullptr) {
        const std::string path = h.play_file;
        h.play_file = nullptr;
        if (!replay_session_play_file(path.c_str()) && h.exit_at_end) exit_replay("replay_not_played", 4);
    }
    if (h.record_file != nullptr && h.record_at >= 0 && n == uint64_t(h.record_at) &&
        !replay_session_record_to(h.record_file) && h.exit_at_end) {
        exit_replay("replay_not_recorded", 5);
    }
    if (n != 0 || !h.record_from_boot) return;
    const char* root = savestate_root_dir();
    const char* dir = savestate_dir();
    const std::string base = root && root[0] ? root : dir && dir[0] ? dir : ".";
    const std::string folder = base + "/replays";
    ensure_dir(folder.c_str());
    const char* serial = replay_host_disc_serial();
    const std::string name = !s_title.empty() ? s_title : serial && serial[0] ? serial : "replay";
    char path[1024];
    if (!replay_session_boot_path(folder.c_str(), name.c_str(), std::time(nullptr), path, sizeof path)) {
        replay_host_osd("Replay not recorded: no free file name in the replays folder", 2600);
        return;
    }
    if (replay_session_record_power_on(path)) {
        h.boot_recording_path = path;
    } else if (h.exit_at_end) {
        exit_replay("replay_not_recorded", 5);
    }
}

// The input the session sees: the synthetic test input while recording, else the override or the
// mod pad extension's pad, shared with the sampler of the same input step.
void session_input(int input_word, int state, uint16_t* buttons, uint8_t sticks[4]) {
    std::memset(sticks, 0x80, 4);
    if (s_seed_set && recording_wanted() && state != 0 && state != 3 && state != 4) {
        if (s_seed_vblanks++ % 8 == 0) {
            s_seed = s_seed * 1664525u + 1013904223u;
            if (s_seed & (1u << 20)) {
                const uint32_t dpad = 1u << (4 + ((s_seed >> 28) & 3));
                const uint32_t face = 1u << (12 + ((s_seed >> 24) & 3));
                s_seed_word = uint16_t(0xFFFF & ~(dpad | face));
            } else {
                s_seed_word = 0xFFFF;
            }
        }
        *buttons = s_seed_word;
        return;
    }
    if (input_word >= 0) {
        *buttons = uint16_t(input_word & 0xFFFF);
        return;
    }
    PsxNetPad pad{};
    *buttons = 0xFFFF;
    if (pad_ext_frame_resolve(&pad)) {
        *buttons = pad.buttons;
        std::memcpy(sticks, pad.sticks, 4);
    }
}

void fast_playback_step(int state) {
    ReplayFrameHost& h = s_host;
    if (!h.fast_playback) return;
    if (state == 3 || state == 4) {
        if (h.saved_fast_forward < 0) h.saved_fast_forward = fast_forward_locked();
        fast_forward_set_locked(1);
    } else if (h.saved_fast_forward >= 0) {
        fast_forward_set_locked(h.saved_fast_forward);
        h.saved_fast_forward = -1;
    }
}

void exit_at_end_step(int state) {
    ReplayFrameHost& h = s_host;
    const int before = h.last_state;
    h.last_state = state;
    if (!h.exit_at_end || state != 0 || before == 0) return;
    int status = 0;
    if (before == 3 || before == 4) {
        const int result = replay_session_last_result();
        status = result == 1 ? 0 : result == 2 ? 3 : 4;
    } else {
        const std::string& path = h.record_file ? s_env_record : h.boot_recording_path;
        FILE* f = bounded_file_open(path.c_str(), UINT64_MAX, nullptr);
        status = f ? 0 : 5;
        if (f) std::fclose(f);
    }
    exit_replay("replay_end", status);
}

ReplayHostHooks host_hooks() {
    ReplayHostHooks hooks{};
    hooks.show = [](const char* text, int ms) { host_osd_push(text, ms); };
    hooks.vblanks = [] { return s_host.vertical_blanks; };
    hooks.game_title = [] { return s_title.c_str(); };
    hooks.pal = gpu_video_standard_is_pal;
    hooks.rewind_open = [] {
        const FrameLoopServices* s = frame_services();
        return s->rewind_is_open ? s->rewind_is_open() : 0;
    };
    hooks.recording_from_environment = [] { return recording_wanted() ? 1 : 0; };
    hooks.renderer = [] {
        return gr_backend() == GR_BACKEND_VULKAN ? "vulkan" : gr_backend() == GR_BACKEND_OPENGL ? "opengl" : "software";
    };
    hooks.mods_fingerprint = [] { return PSXZorvV4::mod_runtime_fingerprint().c_str(); };
    hooks.turbo_loads = [] { return frame_loop_config()->turbo_loads; };
    hooks.set_turbo_loads = frame_loop_set_turbo_loads;
    hooks.turbo_load_wall = [] { return frame_loop_config()->load_multiplier; };
    hooks.set_turbo_load_wall = frame_loop_set_turbo_load_wall;
    hooks.auto_skip_fmv = [] { return frame_loop_config()->movie_skip.auto_skip_fmv; };
    hooks.set_auto_skip_fmv = frame_loop_set_auto_skip_fmv;
    return hooks;
}

}  // namespace

void ReplayFrameHost::reset() { *this = ReplayFrameHost{}; }
ReplayFrameHost::~ReplayFrameHost() = default;

void replay_run_start(const StartupState& state, const std::string& bios_path, const CPUState* cpu) {
    if (s_host.saved_fast_forward >= 0) fast_forward_set_locked(s_host.saved_fast_forward);
    s_host.reset();
    host_osd_set_rec(0);
    s_cli_play = state.options.replay_file.value_or("");
    s_cli_verdict = state.options.replay_verdict_file.value_or("");
    s_cli_fast = state.options.replay_fast;
    s_launcher_record = state.record_replay_from_boot;
    s_title = state.config ? state.config->name : "";
    s_seed_vblanks = 0;
    s_seed_word = 0xFFFF;
    s_pad_buttons = 0xFFFF;
    std::memset(s_pad_sticks, 0x80, 4);
    static const ReplayHostHooks hooks = host_hooks();
    replay_host_set_hooks(&hooks);
    replay_host_set_cpu(cpu);
    replay_host_set_product_files("/proc/self/exe", bios_path.c_str());
}

void replay_fill_services(FrameLoopServices* s) {
    s->replay_state = replay_session_state;
    s->replay_toggle_record = [] { replay_session_toggle_record(); };
    s->replay_play_slot = replay_session_play_slot;
    s->replay_export_slot = [](int slot) {
        char path[1024];
        return replay_session_export_slot(slot, path, sizeof path);
    };
    s->replay_step = replay_frame_step;
}

void replay_fill_host_hooks(InputHostHooks* h) {
    h->replay_state = replay_session_state;
    h->replay_owns_p1 = replay_session_owns_p1;
    h->replay_p1_pad = [](uint16_t* buttons, uint8_t sticks[4]) {
        *buttons = s_pad_buttons;
        std::memcpy(sticks, s_pad_sticks, 4);
    };
    static int (*route_environment)(void) = nullptr;
    route_environment = h->input_from_environment;
    h->input_from_environment = [] {
        if (route_environment && route_environment()) return 1;
        return env_switch_set("PSX_REPLAY_FILE") || !s_cli_play.empty() ? 1 : 0;
    };
}

void replay_frame_step(int input_word) {
    if (!s_host.options_read) read_options();
    frame_times_step(uint32_t(replay_session_state()));
    host_osd_set_rec(replay_session_rec_visible(psx_host_mono_ms()));
    const uint64_t n = s_host.vertical_blanks;
    start_sessions(n);
    replay_overlay_unpin_if_idle();
    const int state = replay_session_state();
    if (state != 0 || s_host.last_state != 0) {
        uint16_t buttons = 0xFFFF;
        uint8_t sticks[4];
        session_input(input_word, state, &buttons, sticks);
        uint16_t out_buttons = 0xFFFF;
        uint8_t out_sticks[4] = {0x80, 0x80, 0x80, 0x80};
        if (replay_session_boundary(buttons, sticks, &out_buttons, out_sticks)) {
            s_pad_buttons = out_buttons;
            std::memcpy(s_pad_sticks, out_sticks, 4);
            if (replay_session_state() == 2 && s_host.record_frames > 0 &&
                ++s_host.frames_recorded >= s_host.record_frames) {
                replay_session_toggle_record();
            }
        }
    }
    replay_overlay_unpin_if_idle();
    const int after = replay_session_state();
    fast_playback_step(after);
    ++s_host.vertical_blanks;
    exit_at_end_step(after);
}

void replay_frame_times_write(void) {
    if (s_times_path.empty()) return;
    FILE* f = path_create_file(s_times_path.c_str(), "w");
    if (f == nullptr) return;
    std::fputs("vblank,us,state,cycles,pal\n", f);
    for (size_t i = 0; i < s_times_us.size() && i < s_times_cycles.size(); ++i) {
        std::fprintf(f, "%zu,%llu,%u,%llu,%u\n", i, (unsigned long long)(s_times_us[i] >> 8),
                     unsigned(s_times_us[i] & 0xFF), (unsigned long long)(s_times_cycles[i] >> 1),
                     unsigned(s_times_cycles[i] & 1));
    }
    std::fclose(f);
}
