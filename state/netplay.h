// Netplay agreement: the questions the rest of the runtime asks of it.
#pragma once

extern "C" {

// 1 while netplay re-simulates frames; this build has no netplay library, so always 0.
int psx_netplay_is_resimulating(void);
// 1 while a netplay session runs; always 0 in this build.
int psx_netplay_active(void);
// Leaves the netplay lobby; this build has no lobby client, so it does nothing.
void psx_lobby_disconnect(void);

}  // extern "C"
