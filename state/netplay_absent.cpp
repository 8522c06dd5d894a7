// No netplay library in this program: the questions the rest of the runtime asks of netplay, with
// no session.
#include "state/netplay.h"

static int s_active_for_test = 0;

extern "C" int psx_netplay_is_resimulating(void) { return 0; }
extern "C" int psx_netplay_active(void) { return s_active_for_test; }
extern "C" void psx_netplay_set_active_for_test(int active) { s_active_for_test = active != 0 ? 1 : 0; }
extern "C" int psx_netplay_is_host(void) { return 0; }
extern "C" int psx_netplay_lobby_return_pending(void) { return 0; }
extern "C" int psx_netplay_holding_tip(void) { return 0; }
extern "C" int psx_netplay_catchup_budget(void) { return 0; }
extern "C" void psx_netplay_catchup_consume_frame(void) {}
extern "C" void psx_netplay_rb_flush_resume(void) {}
extern "C" void psx_netplay_finish_frame(void) {}
extern "C" int psx_netplay_request_save(int) { return 0; }
extern "C" int psx_netplay_request_load(int) { return 0; }
extern "C" void netplay_barrier_admit(int) {}
extern "C" void netplay_soft_exit(const char*) {}
extern "C" void netplay_hold_last_present_tick(void) {}
extern "C" void psx_lobby_disconnect(void) {}
