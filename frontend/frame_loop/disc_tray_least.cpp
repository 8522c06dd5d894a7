// Stand-in until the disc tray is built: the checks and the swap of a disc change, without the
// change log and the host hook.
#include "frontend/frame_loop/disc_tray_least.h"

#include "devices/cdrom/cdrom.h"
#include "frontend/frame_loop/savestate_menu_overlay.h"
#include "state/netplay.h"
#include "state/rewind.h"

extern "C" int psx_disc_tray_disc_count(void) {
    const int n = cdrom_disc_roster_count();
    return n > 0 ? n : 0;
}

extern "C" int psx_disc_tray_mounted_disc(void) { return psx_disc_tray_disc_count() > 0 ? cdrom_disc_selected() : 0; }

extern "C" int psx_disc_tray_cycle(int disc, int) {
    const int count = psx_disc_tray_disc_count();
    const int before = count >= 1 ? cdrom_disc_selected() : 0;
    if (count < 1 && disc != 0) return DISC_TRAY_NO_ROSTER;
    if (unsigned(disc) > unsigned(count)) return DISC_TRAY_OUT_OF_RANGE;
    if (psx_netplay_active()) return DISC_TRAY_NETPLAY;
    if (disc == 0) {
        debug_force_cd_reinsert();
        return DISC_TRAY_OK;
    }
    const bool opened = cdrom_disc_select(disc) != 0;
    // The history belongs to the disc it was taken with; re-selecting the mounted disc keeps it.
    if (disc != before || !opened) psx_rewind_discard_history();
    if (!opened) return DISC_TRAY_OPEN_FAILED;
    psx_savestate_menu_note_slots_changed();  // the slots shown depend on the disc
    return DISC_TRAY_OK;
}
