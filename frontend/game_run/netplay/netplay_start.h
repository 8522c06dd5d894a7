// Netplay start checks of a game run: the disc for online play, the bind address, the seat, the
// content fingerprint and the transport, which this program does not have.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/game_run/run_media.h"
#include "frontend/startup/startup_state.h"
#include "launcher/model/launcher_records.h"
#include "state/netplay/netplay_config.h"

// The content fingerprint peers agree on: `plan_fp` unchanged with a clock scale below 2; else its
// last eight digits mixed with the scale tag (a fingerprint that is not 64 digits long is replaced
// by the filler first).
std::string netplay_content_fingerprint(const std::string& plan_fp, uint32_t scale, bool batch);

// The seat type of a host device for the seat refusal: 0 pad or keyboard, 1 mouse, 2 neGcon-type
// pad, 3 GunCon.
int netplay_seat_type(int32_t device, int32_t pad_mode);

// Composes, logs and returns the user and report texts of a failed transport start.
struct NetplayStartFailure {
    std::string text;
    std::string report;
};
NetplayStartFailure netplay_start_failure(int code, const PsxNetplayConfig& config);

// Runs the checks of a netplay run right after the game window exists: -1 when the run goes on
// (a launcher-started match whose start failed goes on to end in the lobby), else the exit status
// after the refusal is recorded.
int netplay_start_checks(StartupState& state, const RunMedia& media);
// Step 7, the transport, which never starts here: a refusal (1) without the return-to-lobby flag;
// with it the match ends towards the lobby with the failure's sentence as its exit text (-1).
int netplay_start_transport(StartupState& state);

// A match the launcher started: the run becomes a netplay run that ends in the lobby. The session's
// product data holds the bind address (its first 64 bytes) and the peer (the next 64).
void netplay_take_launcher_session(StartupState& state, const ZorvLauncherCNetplaySession& session);
