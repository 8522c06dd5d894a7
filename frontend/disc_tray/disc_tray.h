// The disc tray: every disc change of the player, the debug server and mods goes through
// psx_disc_tray_cycle, which checks it, swaps or reinserts, tells the front end and logs it.
#pragma once

#include <cstdint>

#include "debug/server/machine_hooks.h"

extern "C" {

enum { DISC_TRAY_OK = 0, DISC_TRAY_NO_ROSTER = 1, DISC_TRAY_OUT_OF_RANGE = 2, DISC_TRAY_NETPLAY = 3, DISC_TRAY_OPEN_FAILED = 4 };
enum { DISC_TRAY_ORIGIN_MENU = 1 };

// Called after a change to another disc: (user, disc number, image path).
typedef void (*PsxDiscTrayHostHook)(void* user, int disc, const char* path);
// Installs the hook (null removes it; the user data is kept only with a hook).
void psx_disc_tray_set_host_hook(PsxDiscTrayHostHook hook, void* user);

// The roster size (0 without a roster).
int psx_disc_tray_disc_count(void);
// The mounted disc, 1-based; 0 without a roster.
int psx_disc_tray_mounted_disc(void);
// Image path of roster disc n; null without a roster.
const char* psx_disc_tray_disc_path(int n);
// Swaps to disc n (0: reinserts the mounted one) and logs the change; one of the DISC_TRAY_ results.
int psx_disc_tray_cycle(int disc, int origin);
// The log ring of DEBUG_TRAY_EVENTS records (event s at s mod DEBUG_TRAY_EVENTS, when `ring` is not
// null) and the changes ever logged.
uint64_t psx_disc_tray_log(const DebugTrayEvent** ring);
// "menu", "hotkey_reinsert", "debug_select", "debug_reinsert", "debug_menu", "auto"; else "unknown".
const char* psx_disc_tray_origin_name(int origin);
// "ok", "no_roster", "out_of_range", "netplay", "open_failed"; else "unknown".
const char* psx_disc_tray_result_name(int result);
// An empty log (a new game run).
void psx_disc_tray_log_reset(void);

}  // extern "C"
