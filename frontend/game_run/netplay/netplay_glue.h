// How the start-up sequence and the frame loop end a netplay match and which disc it expects.
#pragma once

#include <string>

#include "devices/cdrom/disc_identity.h"

// The run was started from the lobby: a match then ends by returning to it.
void netplay_set_lobby_run(bool from_lobby);
// The user sentence of the last netplay end, or empty.
const std::string& netplay_exit_text(void);
// Replaces it: a failed start ends the match with the start failure's own sentence.
void netplay_set_exit_text(const std::string& text);
// The disc expectation the session agreed on (the title's at start), and the one for the disc at
// `path`.
void netplay_set_session_expect(const PSXZorvV4::NetplayDiscExpect& expect);
PSXZorvV4::NetplayDiscExpect netplay_expect_for_disc(const std::string& path);

extern "C" {
// Ends the match with reason key `reason` (may be null): back to the lobby for a lobby run, else
// shuts the runtime down and exits with status 0.
void netplay_soft_exit(const char* reason);
// The admission barrier: returns at once (no netplay library).
void netplay_barrier_admit(int input_word);
}
