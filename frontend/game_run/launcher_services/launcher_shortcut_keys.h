// The keys of the four host shortcuts as the launcher shows them: the ones the run's key map holds.
#pragma once

#include <cstdint>

// Rewind, save-state menu, fast forward and its toggle, in the launcher's row order: the first key
// (scancode; 0 when unbound) of each in the key map the run loads (config.ini of the input folder).
// Leaves the run's key map loaded from that file.
void launcher_shortcut_keys(const char* argv0, int32_t shown[4]);
// The same four from the key map's defaults.
void launcher_shortcut_key_defaults(int32_t out[4]);
