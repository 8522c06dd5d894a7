// The game window the product opens (open_game_window), presenting in software, for tests that
// need a window of a given size.
#pragma once

#include <numeric>
#include <string>

#include "frontend/audio/host_audio_setup.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/game_run/game_window.h"
#include "frontend/startup/startup_state.h"

namespace testsupport {

// Opens a game window `width` wide at the aspect `width`:`height` (hidden when asked), as the
// product sizes it on the display, whose software present is `scale` times 480 lines high.
// open_game_window's status: -1 when open.
inline int open_product_window(int width, int height, bool hidden, int scale = 1) {
    PresentationState& p = presentation_state();
    p.renderer = 0;
    p.headless = 0;
    p.hidden_window = hidden ? 1 : 0;
    p.window_width = width;
    const int divisor = std::gcd(width, height);
    p.aspect_w = width / divisor;
    p.aspect_h = height / divisor;
    p.render_scale = scale;
    return open_game_window(StartupState{}, "");
}

// Closes what open_product_window opened, SDL included, and resets the presentation state.
inline void close_product_window() {
    host_audio_shutdown();
    close_game_window();
    presentation_state_reset();
}

}  // namespace testsupport
