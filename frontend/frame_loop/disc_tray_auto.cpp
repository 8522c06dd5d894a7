// Disc changes that a mod asks for: a failing request is tried once per distinct disc number.
#include "frontend/frame_loop/disc_tray_auto.h"

#include "frontend/disc_tray/disc_tray.h"

namespace {

constexpr int kOriginAuto = 6;

int s_disc = 0;
bool s_latched = false;

}  // namespace

extern "C" int psx_disc_tray_auto_poll(int disc, int wanted) {
    if (disc != s_disc) {
        s_disc = disc;
        s_latched = false;
    }
    if (disc <= 0 || wanted == 0 || s_latched) return -1;
    if (psx_disc_tray_disc_count() > 0 && psx_disc_tray_mounted_disc() == disc) return -1;
    s_latched = true;
    return psx_disc_tray_cycle(disc, kOriginAuto);
}

extern "C" void psx_disc_tray_reset_session(void) {
    s_disc = 0;
    s_latched = false;
}
