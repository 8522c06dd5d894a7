// Disc tray: the roster's answers, the checks and the swap of a disc change, the host hook told of a
// new disc, and the log of the last 32 changes.
#include "frontend/disc_tray/disc_tray.h"

#include "devices/cdrom/cdrom.h"
#include "frontend/frame_loop/host_menus/savestate_menu_overlay.h"
#include "runtime/clock/clock.h"
#include "state/netplay.h"
#include "state/rewind/rewind.h"

namespace {

DebugTrayEvent s_log[DEBUG_TRAY_EVENTS] = {};
uint64_t s_log_total = 0;
PsxDiscTrayHostHook s_hook = nullptr;
void* s_hook_user = nullptr;

// Checks and swaps; the rewind entries dropped go to `dropped`.
int change_disc(int disc, int count, int before, int* dropped) {
    if (count < 1 && disc != 0) return DISC_TRAY_NO_ROSTER;
    if (unsigned(disc) > unsigned(count)) return DISC_TRAY_OUT_OF_RANGE;
    if (psx_netplay_active()) return DISC_TRAY_NETPLAY;
    if (disc == 0) {
        debug_force_cd_reinsert();
        return DISC_TRAY_OK;
    }
    const bool opened = cdrom_disc_select(disc) != 0;
    // The history belongs to the disc it was taken with; re-selecting the mounted disc keeps it.
    if (disc != before || !opened) *dropped = int(psx_rewind_discard_history());
    if (!opened) return DISC_TRAY_OPEN_FAILED;
    psx_savestate_menu_note_slots_changed();  // the slots shown depend on the disc
    if (disc != before && s_hook != nullptr) s_hook(s_hook_user, disc, cdrom_disc_roster_path(disc));
    return DISC_TRAY_OK;
}

}  // namespace

extern "C" void psx_disc_tray_set_host_hook(PsxDiscTrayHostHook hook, void* user) {
    s_hook = hook;
    s_hook_user = hook != nullptr ? user : nullptr;
}

extern "C" const char* psx_disc_tray_disc_path(int n) {
    return psx_disc_tray_disc_count() > 0 ? cdrom_disc_roster_path(n) : nullptr;
}

extern "C" int psx_disc_tray_disc_count(void) {
    const int n = cdrom_disc_roster_count();
    return n > 0 ? n : 0;
}

extern "C" int psx_disc_tray_mounted_disc(void) { return psx_disc_tray_disc_count() > 0 ? cdrom_disc_selected() : 0; }

extern "C" int psx_disc_tray_cycle(int disc, int origin) {
    const int count = psx_disc_tray_disc_count();
    const int before = count >= 1 ? cdrom_disc_selected() : 0;
    int dropped = 0;
    const int result = change_disc(disc, count, before, &dropped);
    s_log[s_log_total % DEBUG_TRAY_EVENTS] = DebugTrayEvent{
        s_log_total, psx_get_cycle_count(), origin, disc, before, psx_disc_tray_mounted_disc(), result, dropped};
    ++s_log_total;
    return result;
}

extern "C" uint64_t psx_disc_tray_log(const DebugTrayEvent** ring) {
    if (ring != nullptr) *ring = s_log;
    return s_log_total;
}

extern "C" const char* psx_disc_tray_origin_name(int origin) {
    static const char* const kNames[] = {"menu", "hotkey_reinsert", "debug_select", "debug_reinsert", "debug_menu", "auto"};
    return origin >= 1 && origin <= 6 ? kNames[origin - 1] : "unknown";
}

extern "C" const char* psx_disc_tray_result_name(int result) {
    static const char* const kNames[] = {"ok", "no_roster", "out_of_range", "netplay", "open_failed"};
    return result >= 0 && result <= 4 ? kNames[result] : "unknown";
}

extern "C" void psx_disc_tray_log_reset(void) {
    for (DebugTrayEvent& e : s_log) e = DebugTrayEvent{};
    s_log_total = 0;
}
