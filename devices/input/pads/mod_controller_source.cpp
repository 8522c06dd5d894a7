// Mod controller source: a mod's callback that supplies player 1's pad state.
#include "devices/input/pads/mod_controller_source.h"

#include <cstdio>

namespace {

constexpr DEZEvuControllerState kNeutral = {sizeof(DEZEvuControllerState), 0xFFFF, 128, 128, 128, 128, 1};

struct Source {
    DEZEvuControllerSourceFn source = nullptr;
    uint8_t connected = 0;
    uint8_t released_pending = 0;
    uint8_t sampled = 0;
    DEZEvuControllerState cached = kNeutral;
    int cached_released = 0;
    uint32_t invalid = 0;
};

Source s_source;

bool valid(const DEZEvuControllerState& s) {
    return s.struct_size == sizeof(DEZEvuControllerState) && (s.buttons >> 16) == 0 && s.left_x <= 255 &&
           s.left_y <= 255 && s.right_x <= 255 && s.right_y <= 255 && s.analog <= 1;
}

// The mod's state for this frame: neutral when it supplies none or an invalid one.
DEZEvuControllerState ask_source(DEZEvuControllerSourceFn source) {
    DEZEvuControllerState state = kNeutral;
    if (!source(&state)) return kNeutral;
    if (!valid(state)) {
        // Printed on the 1st, 601st, 1201st... invalid state: a broken mod would flood the log.
        if (s_source.invalid % 600 == 0) {
            std::fprintf(stderr,
                         "psxzorv: mod controller source (player %u) returned an invalid state (struct_size %u, "
                         "expected %u; buttons 0x%x lx %u ly %u rx %u ry %u analog %u); delivering neutral (%u so "
                         "far)\n",
                         0u, state.struct_size, uint32_t(sizeof(DEZEvuControllerState)), state.buttons, state.left_x,
                         state.left_y, state.right_x, state.right_y, state.analog, s_source.invalid + 1);
        }
        ++s_source.invalid;
        return kNeutral;
    }
    if (state.analog == 0) state.left_x = state.left_y = state.right_x = state.right_y = 128;
    return state;
}

}  // namespace

extern "C" int psx_mod_set_controller_source(int player, DEZEvuControllerSourceFn source) {
    if (player != 0) return 0;
    if (source != nullptr) {
        s_source.released_pending = 0;
    } else if (s_source.source != nullptr) {
        s_source.released_pending = 1;
    }
    s_source.source = source;
    s_source.connected = source != nullptr ? 1 : 0;
    s_source.sampled = 0;
    s_source.invalid = 0;
    return 1;
}

extern "C" int psx_mod_set_controller_source_connected(int player, int connected) {
    if (player != 0 || s_source.source == nullptr || (connected != 0 && connected != 1)) return 0;
    s_source.connected = uint8_t(connected);
    return 1;
}

extern "C" int mod_controller_source_connected(int player) {
    return player == 0 && s_source.source != nullptr && s_source.connected ? 1 : 0;
}

extern "C" int mod_controller_source_present(int player) { return player == 0 && s_source.source != nullptr ? 1 : 0; }

extern "C" void mod_controller_source_reset(void) {
    if (s_source.source != nullptr) s_source.released_pending = 1;
    s_source.source = nullptr;
    s_source.connected = 0;
    s_source.sampled = 0;
    s_source.invalid = 0;
}

extern "C" void mod_controller_source_begin_frame(void) { s_source.sampled = 0; }

extern "C" int mod_controller_source_sample(int player, DEZEvuControllerState* state, int* released) {
    if (released != nullptr) *released = 0;
    if (player != 0 || state == nullptr) return 0;
    if (s_source.source == nullptr && !s_source.released_pending && !s_source.sampled) return 0;
    if (!s_source.sampled) {
        // The source runs at most once per frame, however often the chain samples.
        DEZEvuControllerState fresh = kNeutral;
        int was_released = 0;
        if (s_source.released_pending) {
            s_source.released_pending = 0;
            was_released = 1;
        } else {
            fresh = ask_source(s_source.source);
        }
        s_source.cached = fresh;
        s_source.cached_released = was_released;
        s_source.sampled = 1;
    }
    *state = s_source.cached;
    if (released != nullptr) *released = s_source.cached_released;
    return 1;
}
