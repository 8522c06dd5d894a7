// The admission barrier of a netplay match: each vertical blank waits here until the netplay layer
// admits the next frame, keeping the link alive, staging this player's pad and ending the match on
// a lost peer, a failed load or a stall. Without a netplay library no session is ever active, so it
// returns at once.
#include <cstdint>
#include <cstdio>

#include "devices/input/host_input_sink.h"
#include "devices/input/pads/pad_capture.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/host_menus/host_loop_common.h"
#include "frontend/frame_loop/presenting/netplay_present.h"
#include "frontend/game_run/netplay/netplay_glue.h"
#include "frontend/startup/reports/freeze_dump.h"
#include "platform/sdl/sdl3.h"
#include "runtime/env_switch.h"
#include "state/netplay.h"
#include "state/netplay/netplay_agreement.h"

namespace {

constexpr uint32_t kBootMismatchMs = 3000;
constexpr uint32_t kStallMs = 90000;
constexpr uint32_t kLogEveryMs = 2000;
constexpr uint32_t kNeutralTicks = 64;

int64_t s_admit_stall_ms = -1;
bool s_desync_noted = false;

struct TestInput {
    bool read = false;
    uint32_t seed = 0, from = 0;
    bool hold = false;
};
TestInput s_test_input;

uint32_t admit_stall_limit_ms() {
    if (s_admit_stall_ms < 0) {
        const long long ms = env_switch_int("PSX_NET_ADMIT_STALL_MS", 0);
        s_admit_stall_ms = ms >= 2000 && ms <= 600000 ? ms : 20000;
    }
    return uint32_t(s_admit_stall_ms);
}

const TestInput& test_input() {
    if (!s_test_input.read) {
        s_test_input.read = true;
        s_test_input.seed = uint32_t(env_switch_int("PSX_NET_TEST_INPUT_SEED", 0));
        s_test_input.from = uint32_t(env_switch_int("PSX_NET_TEST_INPUT_FROM", 0));
        s_test_input.hold = env_switch_is("PSX_NET_TEST_INPUT_HOLD", "1");
        if (s_test_input.seed != 0) {
            std::fprintf(stderr,
                         "psxzorv: netplay TEST INPUT on (PSX_NET_TEST_INPUT_SEED=%u, from sim tick %u): this player's "
                         "pad is scripted. Test tooling only.\n",
                         s_test_input.seed, s_test_input.from);
        }
    }
    return s_test_input;
}

// The scripted buttons of simulation tick t.
uint16_t scripted_buttons(const TestInput& in, uint32_t t) {
    if (in.hold) return t < in.from ? 0xFFFF : 0xBFFF;
    uint32_t u = in.seed ^ ((t / 8) * 0x9E3779B1u);
    u ^= u >> 16;
    u *= 0x7FEB352Du;
    u ^= u >> 15;
    u *= 0x846CA68Bu;
    if ((u & (1u << 20)) == 0 || t < in.from) return 0xFFFF;
    return uint16_t(~((16u << ((u >> 28) & 3)) | (4096u << ((u >> 24) & 3))));
}

// This player's pad for the layer: the given word, else player 1 sampled as the frame loop does;
// released and centred for the first ticks; scripted under test input.
void stage_local_pad(int input_word) {
    const uint32_t tick = uint32_t(psx_netplay_sim_tick());
    PsxNetPad pad{0xFFFF, {0x80, 0x80, 0x80, 0x80}, 1, 1};
    if (input_word >= 0) {
        pad.buttons = uint16_t(input_word);
    } else {
        capture_pad_slot_view(0, &pad, tick < kNeutralTicks, false);
    }
    if (tick < kNeutralTicks) {
        pad.buttons = 0xFFFF;
        for (uint8_t& stick : pad.sticks) stick = 0x80;
    }
    const TestInput& in = test_input();
    if (in.seed != 0 || in.hold) pad = PsxNetPad{scripted_buttons(in, tick), {0x80, 0x80, 0x80, 0x80}, 1, 1};
    psx_netplay_stage_local(&pad);
}

// A stall that ends the match, said with the admission state; true when it ended.
bool stalled(const char* what, const char* reason, uint32_t tick, const char* stall, int32_t lead) {
    std::printf("psxzorv: netplay %s timeout sim=%u stall=%s lead=%d \xE2\x80\x94 returning to lobby\n", what, tick,
                stall, lead);
    std::fflush(stdout);
    netplay_soft_exit(reason);
    return true;
}

// The end conditions of step c; true when the match ended.
bool match_ended(uint32_t now, uint32_t entered, uint32_t stall_since, uint32_t tick, const char* stall, int32_t lead) {
    if (psx_netplay_peer_disconnected()) {
        netplay_soft_exit("netplay_peer_disconnect");
        return true;
    }
    const uint32_t mismatch = uint32_t(psx_netplay_rb_boot_dig0_mismatch_since_ms());
    if (netplay_boot_mismatch_final(mismatch, now, kBootMismatchMs)) {
        std::printf("psxzorv: netplay boot digest mismatch held %u ms \xE2\x80\x94 returning to lobby\n", now - mismatch);
        std::fflush(stdout);
        netplay_soft_exit("netplay_boot_mismatch");
        return true;
    }
    if (psx_netplay_consume_load_apply_failed()) {
        netplay_soft_exit("netplay_load_failed");
        return true;
    }
    if (psx_netplay_in_load_barrier() && now - entered >= kStallMs) {
        return stalled("state barrier", "netplay_load_stall", tick, stall, lead);
    }
    if (!psx_netplay_is_running() && now - entered >= kStallMs) {
        return stalled("link stall", "netplay_link_stall", tick, stall, lead);
    }
    if (psx_netplay_is_running() && now - stall_since >= admit_stall_limit_ms()) {
        return stalled("admit stall", "netplay_admit_stall", tick, stall, lead);
    }
    return false;
}

// Step g's window events; true when the match ended.
bool window_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (steam_desktop_echo_guard() && (event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_KEY_UP)) continue;
        if (psx_host_input_sink_dispatch(&event)) continue;
        if (event.type == SDL_EVENT_QUIT) {
            netplay_soft_exit("sdl_window_close");
            return true;
        }
        if (event.type == SDL_EVENT_KEY_DOWN && event.key.keysym.sym == SDLK_ESCAPE) {
            netplay_soft_exit("netplay_barrier_escape");
            return true;
        }
        host_loop_device_event(&event);
    }
    SDL_UpdateGamepads();
    return false;
}

}  // namespace

extern "C" void netplay_barrier_admit(int input_word) {
    if (!psx_netplay_active()) return;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_QUIT, SDL_EVENT_QUIT);
    freeze_heartbeat_set_paused(1);
    const uint32_t entered = SDL_GetTicks();
    uint32_t stall_since = entered, last_log = entered, last_tick = 0;
    for (bool first = true;; first = false) {
        char stall[64] = "";
        uint32_t tick = 0;
        int32_t lead = 0;
        if (psx_netplay_is_running()) {
            psx_netplay_admit_wait_info(stall, sizeof stall, &tick, &lead);
            if (tick > last_tick) stall_since = SDL_GetTicks();
            last_tick = tick;
        }
        const char* stall_text = stall[0] != '\0' ? stall : "?";
        psx_netplay_pump();
        if (first) psx_netplay_touch_peer_liveness();
        const uint32_t now = SDL_GetTicks();
        if (match_ended(now, entered, stall_since, tick, stall_text, lead)) break;
        if (now - last_log >= kLogEveryMs) {
            last_log = now;
            const bool linking = !psx_netplay_is_running();
            std::printf("psxzorv: netplay admit waiting sim=%u stall=%s lead=%d (%llums%s)\n", tick, stall_text, lead,
                        static_cast<unsigned long long>(now - entered), linking ? ", linking" : "");
            if (linking) {
                char link[128] = "";
                psx_netplay_link_diag(link, sizeof link);
                std::printf("psxzorv: netplay link not up: %s\n", link);
            }
            std::fflush(stdout);
        }
        psx_lobby_pump();
        uint32_t desync_tick = 0;
        uint64_t local = 0, remote = 0;
        if (psx_netplay_input_desync(&desync_tick, &local, &remote)) {
            if (!s_desync_noted) {
                s_desync_noted = true;
                std::printf("psxzorv: netplay INPUT desync tick=%u local=%08x remote=%08x \xE2\x80\x94 stalled\n",
                            desync_tick, unsigned(local), unsigned(remote));
                std::fflush(stdout);
            }
            SDL_Delay(16);
        } else if (psx_netplay_needs_local_sample() || psx_netplay_rb_tip_holding()) {
            stage_local_pad(input_word);
        }
        if (psx_netplay_poll_admit()) {
            s_desync_noted = false;
            break;
        }
        psx_netplay_rb_flush_resume();
        if (!frame_loop_headless() && window_events()) break;
        if (psx_netplay_lobby_return_pending()) break;
        if (psx_netplay_rb_tip_holding() || psx_netplay_rb_media_kf_busy() ||
            (psx_netplay_rb_fmv_media_active() && psx_netplay_is_resimulating())) {
            netplay_hold_last_present_tick();
        }
        psx_netplay_wait_recv(1);
    }
    freeze_heartbeat_set_paused(0);
}
