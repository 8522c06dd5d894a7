// Disc, mods and BIOS of a game run, settled before guest memory receives the BIOS.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/startup/startup_state.h"

struct RunMedia {
    std::string disc;     // as resolved; the netplay disc checks use it
    std::string mounted;  // what the drive mounts: a derived image of the mod plan, else the disc
    std::string bios;
};

// Resolves the disc, commits the mods, resolves, activates and loads the BIOS. Returns -1 when
// the run goes on, else the process's exit status (1 after a refusal or a required-disc mismatch).
// An empty disc is a run without a disc.
int settle_run_media(const StartupState& state, RunMedia* media);

// The value after `counter`: one more, where 0 and the wrap both give 1.
uint64_t next_session_counter(uint64_t counter);
