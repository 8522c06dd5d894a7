// The disc speed and load acceleration that plugins chose, applied once they have activated.
#include "frontend/game_run/mod_speed_start.h"

#include <cstdio>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_mod_speed.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/startup/config_steps/game_run_values.h"

void apply_mod_disc_speed() {
    const CdromModSpeed speed = cdrom_mod_speed();
    if (speed.disc_divisor < 0) return;
    cdrom_set_game_speed(speed.disc_divisor);
    if (speed.instant_budget >= 1) cdrom_set_instant_rate(speed.instant_budget);
    if (speed.disc_divisor != 1) {
        std::printf("psxzorv: disc speed divisor=%d (applied post-BIOS, instant budget %d/frame)\n",
                    speed.disc_divisor, cdrom_get_instant_rate());
    }
}

void apply_mod_load_acceleration() {
    const CdromModSpeed speed = cdrom_mod_speed();
    if (speed.load_multiplier < 0) return;
    if (game_run_values().fast_loading_optout) {
        std::printf("psxzorv: Fast Loading is off for this title (game.toml [runtime] fast_loading_optout)\n");
        return;
    }
    FrameLoopConfig config = *frame_loop_config();
    config.turbo_loads = 1;
    config.load_multiplier = speed.load_multiplier;
    config.gate_hold = speed.load_release_frames;
    config.turbo_audio_sink = speed.load_multiplier >= 2 ? 1 : 0;
    frame_loop_init(&config);
    if (speed.load_multiplier >= 1) {
        std::printf("psxzorv: mod selected %dx load acceleration (%d release frames)\n", speed.load_multiplier,
                    speed.load_release_frames);
    } else {
        std::printf("psxzorv: mod selected uncapped load acceleration (%d release frames)\n",
                    speed.load_release_frames);
    }
}
