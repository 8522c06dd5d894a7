// Render-pass generation slots: the oldest captured generation and whether a generation belongs
// to the flip being shown.
#pragma once

#include <cstdint>

extern "C" {

// The valid slot (among the first min(count, 32)) with the smallest stamp, the first in index
// order on a tie; -1 when none is valid.
int render_pass_generation_oldest(uint32_t valid_mask, const uint64_t* stamps, int count);
// 1 when the identities are equal and, with flip_shown clear, the display starts are equal; with
// flip_shown set they must differ (the generation was made before the flip now shown).
int render_pass_gen_flip_matches(int flip_shown, int captured_x, int captured_y, const uint32_t* captured_identity,
                                 int shown_x, int shown_y, const uint32_t* shown_identity);

}  // extern "C"
