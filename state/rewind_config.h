// Rewind's configuration, decided from the environment on first use and kept for the process.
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
// Undecided again (tests).
void rewind_config_reset(void);

// The nearest allowed value; a tie gives the smaller.
uint32_t rewind_snap_interval(uint32_t frames);
uint32_t rewind_snap_depth(uint32_t depth);
