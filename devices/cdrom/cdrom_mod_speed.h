// Load acceleration and disc speed that a plugin chooses for one game run.
#pragma once

#include <cstdint>

extern "C" {

// Multiplier 0..1024 (0 uncapped) and release frames 0..60; 0 with a message otherwise.
int psx_mod_set_load_acceleration(uint32_t multiplier, uint32_t release_frames);
// Divisor 1..1024 (the budget is then dropped), or divisor 0 with an instant budget of 1..256
// sectors per frame; 0 with a message otherwise.
int psx_mod_set_disc_speed(uint32_t divisor, uint32_t instant_budget);

// What the plugins chose this run; -1 where nothing was chosen.
struct CdromModSpeed {
    int32_t load_multiplier;
    int32_t load_release_frames;
    int32_t disc_divisor;
    int32_t instant_budget;
};
CdromModSpeed cdrom_mod_speed(void);
// Run start: nothing chosen.
void cdrom_mod_speed_reset(void);

}  // extern "C"
