// Disc changes that a mod asks for, tried once per distinct disc number.
#pragma once

extern "C" {

// -1 when nothing was tried (no disc, not wanted, already tried, or already mounted), else the
// result of the swap (a DISC_TRAY_ code).
int psx_disc_tray_auto_poll(int disc, int wanted);
// Forgets the last disc asked for (game run start).
void psx_disc_tray_reset_session(void);

}  // extern "C"
