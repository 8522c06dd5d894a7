// Render-pass generation slots: oldest slot and flip match.
#include "gpu/widescreen/views/ws_render_pass_gens.h"

extern "C" int render_pass_generation_oldest(uint32_t valid_mask, const uint64_t* stamps, int count) {
    if (stamps == nullptr) return -1;
    const int n = count < 32 ? count : 32;
    int oldest = -1;
    for (int i = 0; i < n; ++i) {
        if (!(valid_mask & (1u << i))) continue;
        if (oldest < 0 || stamps[i] < stamps[oldest]) oldest = i;
    }
    return oldest;
}

extern "C" int render_pass_gen_flip_matches(int flip_shown, int captured_x, int captured_y,
                                            const uint32_t* captured_identity, int shown_x, int shown_y,
                                            const uint32_t* shown_identity) {
    if (captured_identity == nullptr || shown_identity == nullptr) return 0;
    for (int i = 0; i < 3; ++i)
        if (captured_identity[i] != shown_identity[i]) return 0;
    const bool same_start = captured_x == shown_x && captured_y == shown_y;
    return (flip_shown ? !same_start : same_start) ? 1 : 0;
}
