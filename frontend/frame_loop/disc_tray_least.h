// Stand-in until the disc tray is built: the host side of the drive's disc roster, as far as the
// runtime menu and the reinsert key use it.
#pragma once

extern "C" {

enum { DISC_TRAY_OK = 0, DISC_TRAY_NO_ROSTER = 1, DISC_TRAY_OUT_OF_RANGE = 2, DISC_TRAY_NETPLAY = 3, DISC_TRAY_OPEN_FAILED = 4 };
enum { DISC_TRAY_ORIGIN_MENU = 1 };

// The roster size (0 without a roster).
int psx_disc_tray_disc_count(void);
// The mounted disc, 1-based; 0 without a roster.
int psx_disc_tray_mounted_disc(void);
// Swaps to disc n (0: reinserts the mounted one); one of the DISC_TRAY_ results.
int psx_disc_tray_cycle(int disc, int origin);

}  // extern "C"
