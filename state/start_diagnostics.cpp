// Start-button diagnostics: the consumer timeline of the Start bit handed to the serial port and
// the bisection trace of Start as each stage of the input path saw it.
#include "state/start_diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/clock/host_clock.h"
#include "runtime/env_switch.h"

namespace {

int s_consumer = -1;
int s_bisect = -1;
uint32_t s_consumer_frame = 0;
uint32_t s_consumer_lines = 0;
uint32_t s_bisect_lines = 0;
struct SlotNote {
    bool noted;
    uint32_t frame;
    bool start;
};
SlotNote s_notes[2] = {};

// The switches that suppress steps of the netplay admission wait, each read once.
struct AdmitSwitch {
    const char* name;
    const char* banner;  // printed once when the switch is on; null: none
    int state;
};
AdmitSwitch s_admit[] = {
    {"PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT", "psxzorv: start-bisect NO GameControllerUpdate in admit spin\n", -1},
    {"PSX_START_BISECT_NO_TIPHOLD_CAPTURE", "psxzorv: start-bisect NO TipHold capture refresh\n", -1},
    {"PSX_START_BISECT_NO_CATCHUP", "psxzorv: start-bisect NO catch-up budget\n", -1},
    {"PSX_START_BISECT_NO_REPLAY_PRODUCE", "psxzorv: start-bisect NO Replay tip produce\n", -1},
    {"PSX_START_BISECT_SPIN", nullptr, -1},
};

int admit_switch(int index) {
    AdmitSwitch& s = s_admit[index];
    if (s.state < 0) {
        s.state = env_switch_is(s.name, "1") ? 1 : 0;
        if (s.state && s.banner != nullptr) std::fputs(s.banner, stderr);
    }
    return s.state;
}

const char* sample(int state) { return state < 0 ? "na" : state ? "1" : "0"; }

uint32_t wall_ms() { return uint32_t(psx_host_mono_ms()); }

}  // namespace

extern "C" int psx_start_consumer_enabled(void) {
    if (s_consumer < 0) {
        s_consumer = env_switch_is("PSX_START_CONSUMER", "1") ? 1 : 0;
        if (s_consumer) {
            std::fprintf(stderr, "psxzorv: start-consumer ON (PSX_START_CONSUMER=1 \u2014 per-sim Start bit at SIO "
                                 "apply; hold Start offline + online; compare game-visible timelines)\n");
        }
    }
    return s_consumer;
}

extern "C" uint32_t psx_start_consumer_offline_frame(void) {
    return psx_start_consumer_enabled() ? ++s_consumer_frame : 0;
}

extern "C" void psx_start_consumer_note(int slot, uint32_t frame, uint16_t buttons) {
    if (slot < 0 || slot > 1 || !psx_start_consumer_enabled()) return;
    const bool start = (buttons & 0x0008) == 0;
    SlotNote& note = s_notes[slot];
    if (note.noted && note.frame == frame && note.start == start) return;
    const char* edge = !note.noted || note.start == start ? "-" : start ? "\u2193" : "\u2191";
    std::fprintf(stderr,
                 "psxzorv: start-consumer n=%u mode=%s sim=%u slot=%d start=%d edge=%s buttons=%04x wall_ms=%u "
                 "resim=%d\n",
                 ++s_consumer_lines, "offline", frame, slot, start ? 1 : 0, edge, unsigned(buttons), wall_ms(), 0);
    note = SlotNote{true, frame, start};
}

extern "C" int psx_start_bisect_enabled(void) {
    if (s_bisect < 0) {
        s_bisect = env_switch_is("PSX_START_BISECT", "1") ? 1 : 0;
        if (s_bisect) {
            std::fprintf(stderr, "psxzorv: start-bisect ON (PSX_START_BISECT=1 \u2014 every SDL/cap/stage/sio Start "
                                 "sample; hold Start 1s offline + online; compare streams)\n");
        }
    }
    return s_bisect;
}

extern "C" void psx_start_bisect_log(const char* path, uint32_t frame, int sdl, int capture, int debounce, int sio,
                                     int latch, int tip_hold, int resim) {
    if (!psx_start_bisect_enabled()) return;
    std::fprintf(stderr,
                 "psxzorv: start-bisect n=%u mode=%s path=%s wall_ms=%u sim=%u sdl=%s cap=%s deb=%s sio=%s latch=%d "
                 "tip_hold=%d resim=%d\n",
                 ++s_bisect_lines, "offline", path ? path : "?", wall_ms(), frame, sample(sdl), sample(capture),
                 sample(debounce), sample(sio), latch ? 1 : 0, tip_hold ? 1 : 0, resim ? 1 : 0);
}

extern "C" int psx_start_bisect_no_gc_update_in_admit(void) { return admit_switch(0); }
extern "C" int psx_start_bisect_no_tiphold_capture(void) { return admit_switch(1); }
extern "C" int psx_start_bisect_no_catchup(void) { return admit_switch(2); }
extern "C" int psx_start_bisect_no_replay_produce(void) { return admit_switch(3); }
extern "C" int psx_start_bisect_spin_log(void) { return admit_switch(4); }

void start_diagnostics_reset(void) {
    for (AdmitSwitch& s : s_admit) s.state = -1;
    s_consumer = s_bisect = -1;
    s_consumer_frame = s_consumer_lines = s_bisect_lines = 0;
    s_notes[0] = s_notes[1] = SlotNote{};
}
