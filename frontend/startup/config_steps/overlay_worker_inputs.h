// What the overlay worker is started with: the title's overlay keys and the code-generation hash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/game_toml/game_config.h"

struct OverlayWorkerInputs {
    bool overlay_cache = false;  // the worker runs only with this set
    std::string project_root;
    std::string title_id;
    std::vector<uint32_t> native_block;
    uint32_t codegen_config_hash = 0;
    std::string backend;
    bool autocompile_cmd_set = false;
    std::string autocompile_cmd;
    bool autocompile_cmd_tcc_set = false;
    std::string autocompile_cmd_tcc;
    bool capture_history = false;
    std::string capture_persist_dir;  // project-relative, as written
};

// Takes the title's overlay keys; without overlay_cache only the flag (off) is kept.
void overlay_worker_inputs_store(const PSXZorvV4::GameConfig& config);
const OverlayWorkerInputs& overlay_worker_inputs();
// Back to no worker (start-up without game.toml, and tests).
void overlay_worker_inputs_reset();
