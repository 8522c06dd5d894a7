// Netplay agreement: the questions the rest of the runtime asks of it.
#include "state/netplay.h"

extern "C" int psx_netplay_is_resimulating(void) { return 0; }
extern "C" int psx_netplay_active(void) { return 0; }
extern "C" void psx_lobby_disconnect(void) {}
