// What the overlay worker is started with: the title's overlay keys and the code-generation hash.
#include "frontend/startup/config_steps/overlay_worker_inputs.h"

#include "config/codegen_config_hash.h"

namespace {

OverlayWorkerInputs s_inputs;

}  // namespace

void overlay_worker_inputs_store(const PSXZorvV4::GameConfig& config) {
    const PSXZorvV4::RuntimeConfig& r = config.runtime;
    s_inputs = OverlayWorkerInputs{};
    s_inputs.overlay_cache = r.overlay_cache;
    if (!r.overlay_cache) return;
    s_inputs.project_root = config.project_root.string();
    s_inputs.title_id = config.id;
    s_inputs.native_block = r.overlay_native_block;
    s_inputs.codegen_config_hash = PSXZorvV4::overlay_codegen_config_hash(config);
    s_inputs.backend = r.overlay_backend;
    s_inputs.autocompile_cmd_set = r.overlay_autocompile_cmd_set;
    s_inputs.autocompile_cmd = r.overlay_autocompile_cmd;
    s_inputs.autocompile_cmd_tcc_set = r.overlay_autocompile_cmd_tcc_set;
    s_inputs.autocompile_cmd_tcc = r.overlay_autocompile_cmd_tcc;
    s_inputs.capture_history = r.overlay_capture_history;
    s_inputs.capture_persist_dir = r.overlay_capture_persist_dir;
}

const OverlayWorkerInputs& overlay_worker_inputs() { return s_inputs; }
void overlay_worker_inputs_reset() { s_inputs = OverlayWorkerInputs{}; }
