// Netplay agreement: the questions the rest of the runtime asks of it.
#pragma once

extern "C" {

// 1 while netplay re-simulates frames; this build has no netplay library, so always 0.
int psx_netplay_is_resimulating(void);

}  // extern "C"
