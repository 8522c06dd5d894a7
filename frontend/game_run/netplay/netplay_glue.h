// How the start-up sequence and the frame loop begin and end a netplay match and which disc it
// expects.
#pragma once

#include <string>

#include "devices/cdrom/disc_identity.h"
#include "state/netplay.h"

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

// Whether `launch` (active: its first word non-zero) is a launch into the ICE hub session that
// `join` (the lobby's join information) names; either may be null.
bool netplay_launch_joins_ice_hub(const ZorvLauncherCNetplayLaunch* launch, const ZorvLauncherCNetplayLaunch* join);

// The start of a match, before the first guest instruction: the present cadence of a match, the
// overlay pin, the local viewport aspect and the first admission.
void netplay_match_begin(void);
// Gives the present cadence back to the player's settings when this match forced it.
void netplay_release_cadence(void);
// Releases the overlay loader's tier 1 when this match holds it.
void netplay_release_pin(void);
// Back to the start state, the pin veto read again (tests).
void netplay_glue_reset(void);

extern "C" {
// The launcher's netplay launch is one into the lobby's ICE hub session: never here, where the
// lobby's join information stays empty.
int ae_np_launch_is_ice_hub(const ZorvLauncherCNetplayLaunch* launch);
// Holds the overlay loader's tier 1 for the match, unless held already or vetoed by
// PSX_NETPLAY_NO_OVERLAY_PIN=1 (read once).
void netplay_overlay_pin(void);
// The title's local viewport for a match: the vertical split with the display aspect it selects,
// or (disabled, another layout, no selection) no local viewport.
void apply_netplay_local_viewport_aspect(int enable);
// Ends the match with reason key `reason` (may be null): back to the lobby for a lobby run, else
// shuts the runtime down and exits with status 0.
void netplay_soft_exit(const char* reason);
// The admission barrier of each vertical blank of a match (`input_word` -1: sample player 1):
// waits until the netplay layer admits the next frame; returns at once without a session.
void netplay_barrier_admit(int input_word);
}
