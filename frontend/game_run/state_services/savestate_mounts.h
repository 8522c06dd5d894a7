// Disc mounts for savestates: a state taken with another disc of the set mounts that disc first,
// provisionally, and keeps it only when the state loaded.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "config/game_toml/game_config.h"

// The run's roster from game.toml and the disc mounted for the run (0 when none).
void savestate_mounts_start_for_run(const PSXZorvV4::GameConfig* config, int mounted_disc, const std::string& path);

extern "C" {

// 1 with disc n mounted provisionally; 0 with the reason in the buffer.
int psx_frontend_savestate_mount_disc(int n, char* buffer, size_t size);
// Keeps the provisional mount when the load succeeded, else rolls it back.
void psx_frontend_savestate_mount_result(int n, int ok);
// The replay identity and the input route follow the newly mounted disc; the digest is recomputed.
void replay_identity_follow_disc(const char* serial, const char* path);

}  // extern "C"
