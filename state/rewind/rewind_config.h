// Rewind's configuration, decided from the environment and the player's settings on first use
// and kept for the process.
#pragma once

#include <cstdint>

struct RewindConfig {
    bool wanted;
    uint32_t interval;
    uint32_t fmv_interval;
    uint32_t depth;
};

// Decides on the first call.
const RewindConfig& rewind_config(void);
// After an allocation failure: not wanted for the rest of the process.
void rewind_config_disable(void);
// The player's settings; the environment, when set, takes precedence. Called before configuring.
// After the decision: enabled applies only while PSX_REWIND is unset or empty, depth only while
// PSX_REWIND_DEPTH is (it sizes the next configuration), interval at once.
extern "C" void psx_rewind_set_enabled(int on);
extern "C" void psx_rewind_set_depth(int32_t n);
extern "C" void psx_rewind_set_interval(int32_t n);

// Undecided again, settings back to their defaults (tests).
void rewind_config_reset(void);

// The nearest allowed value; a tie gives the smaller.
uint32_t rewind_snap_interval(uint32_t frames);
uint32_t rewind_snap_depth(uint32_t depth);
