// Savestates at start-up: the slot store's configuration, the poll at interrupt checks, the
// frame loop's savestate services, the front end's notices and the PSX_LOAD_SLOT request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/frame_loop/frame_services.h"
#include "frontend/startup/startup_state.h"

// Registers the poll, the resume-site notes and the front-end notices (before the guest runs).
void savestate_register_runtime(void);
// Fills the savestate entries of the frame loop's services.
void savestate_fill_services(FrameLoopServices* services);
// The savestate scope of the run's disc: without tokens 0 for fewer than two discs, else the
// current disc number; with tokens the current disc's token, or the first when out of range.
int run_disc_scope(const std::vector<int32_t>& tokens, int roster_size, int current_disc);
// The run's game entry: game.toml's entry PC, else the initial PC of the disc's boot executable;
// 0 when neither is known.
uint32_t savestate_run_entry(const StartupState& state, const std::string& disc);
// Configures the slot store for the run's game entry and stages PSX_LOAD_SLOT; nothing without an entry.
void savestate_start_for_run(const StartupState& state, const std::string& disc);
// PSX_LOAD_SLOT: a decimal slot 0..11 requested for the first safe point, refused while netplay is
// active; the outcome goes to the readiness report.
void savestate_stage_load_slot(void);
