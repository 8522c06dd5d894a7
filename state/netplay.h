// Netplay agreement: the questions the rest of the runtime asks of it. There is no netplay library
// in this program: no session ever runs, so the queries answer "none" and the requests do nothing.
#pragma once

extern "C" {

// 1 while netplay re-simulates frames; always 0: no netplay library.
int psx_netplay_is_resimulating(void);
// 1 while a netplay session runs; 0 in the program: no netplay library.
int psx_netplay_active(void);
// Tests only: what psx_netplay_active answers, to exercise the code that leaves a session.
void psx_netplay_set_active_for_test(int active);
// 1 on the session's host; 0: no netplay library.
int psx_netplay_is_host(void);
// 1 while a return to the lobby is pending; 0: no netplay library.
int psx_netplay_lobby_return_pending(void);
// 1 while the session holds its newest frame; 0: no netplay library.
int psx_netplay_holding_tip(void);
// Frames the session may run without pacing to catch up; 0: no netplay library.
int psx_netplay_catchup_budget(void);
void psx_netplay_catchup_consume_frame(void);
// Resumes a rollback flush the vblank deferred.
void psx_netplay_rb_flush_resume(void);
// Closes the session's input frame.
void psx_netplay_finish_frame(void);
// The host's save or load of a slot for the whole session; 0 refused (always: no netplay library).
int psx_netplay_request_save(int slot);
int psx_netplay_request_load(int slot);
// Admits this vblank's input word at the session barrier.
void netplay_barrier_admit(int input_word);
// Leaves the match for the lobby with the exit origin `origin`.
void netplay_soft_exit(const char* origin);
// Keeps the last picture on screen while the session resimulates or holds.
void netplay_hold_last_present_tick(void);
// Leaves the netplay lobby; there is no lobby client, so it does nothing.
void psx_lobby_disconnect(void);

}  // extern "C"
