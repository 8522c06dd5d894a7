// Load acceleration and disc speed chosen by plugins; the start-up applies them after activation.
#include "devices/cdrom/cdrom_mod_speed.h"

#include <cstdio>

namespace {

CdromModSpeed s_speed = {-1, -1, -1, -1};

}  // namespace

extern "C" int psx_mod_set_load_acceleration(uint32_t multiplier, uint32_t release_frames) {
    if (multiplier > 1024 || release_frames > 60) {
        std::fprintf(stderr, "psxzorv: mod rejected load acceleration (multiplier %u, release frames %u)\n",
                     multiplier, release_frames);
        return 0;
    }
    s_speed.load_multiplier = int32_t(multiplier);
    s_speed.load_release_frames = int32_t(release_frames);
    return 1;
}

extern "C" int psx_mod_set_disc_speed(uint32_t divisor, uint32_t instant_budget) {
    const bool instant = divisor == 0 && instant_budget >= 1 && instant_budget <= 256;
    if (divisor > 1024 || (divisor == 0 && !instant)) {
        std::fprintf(stderr, "psxzorv: mod rejected disc speed (divisor %u, instant budget %u)\n", divisor,
                     instant_budget);
        return 0;
    }
    s_speed.disc_divisor = int32_t(divisor);
    s_speed.instant_budget = instant ? int32_t(instant_budget) : -1;
    return 1;
}

extern "C" CdromModSpeed cdrom_mod_speed(void) { return s_speed; }

extern "C" void cdrom_mod_speed_reset(void) { s_speed = {-1, -1, -1, -1}; }
