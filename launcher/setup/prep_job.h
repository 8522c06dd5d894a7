// The launcher's single background job: disc preparation, rebuilds, build tools, BIOS preparation,
// mod content import.
// One job at a time on a detached thread; the window polls it once a frame.
#pragma once

#include <cstdint>

#include "launcher/model/launcher_model.h"

struct LauncherPrepJob {
    LauncherModel* owner;  // null: free
    const ZorvLauncherCGameInfo* game;         // the setup host's callbacks; null outside a setup host
    const ZorvLauncherCGameInfo* shared_game;  // the optimisation callbacks, offered in every build
    char input_path[512];
    char output_path[512];
    char error[640];
    char progress_text[256];
    char zip_path[512];
    char package_id[96];  // mod import target
    char feature_id[96];
    char resource_id[96];
    char source_path[1024];
    const ZorvLauncherCModProvider* provider;
    float progress;  // negative: unknown
    int32_t kind;    // 0 prepare disc, 1 rebuild, 2 build tools, 3 FMV optimisation, 4 FMV timing, 5 BIOS, 6 mod import
    int32_t mode;    // build tools: 0 from a zip, 1 download, 2 update
    int32_t result;
    int32_t done;
    int32_t progress_updated;
};

extern "C" {

int launcher_model_start_prepare_disc(LauncherModel* m, const char* path);
int launcher_model_start_rebuild(LauncherModel* m);
void launcher_model_begin_rebuild_locked(LauncherModel* m);
void launcher_model_request_pgo_optimize(LauncherModel* m);
void launcher_model_pgo_confirm_cancel(LauncherModel* m);
void launcher_model_pgo_confirm_accept(LauncherModel* m);
void launcher_model_request_fmv_timing_optimize(LauncherModel* m);
void launcher_model_fmv_timing_confirm_cancel(LauncherModel* m);
void launcher_model_fmv_timing_confirm_accept(LauncherModel* m);
void launcher_model_start_ensure_toolchain(LauncherModel* m);
int launcher_model_can_advance_toolchain(const LauncherModel* m);
void launcher_model_skip_toolchain_update(LauncherModel* m);
void launcher_model_begin_bios_prepare(LauncherModel* m);
// Queues a mod content import; its thread starts on the next frame.
void launcher_model_import_mod_resource(LauncherModel* m, const char* package_id, const char* feature_id,
                                        const char* resource_id, const char* source_path);
// Starts a queued mod import (the shell calls it every frame).
void launcher_model_start_pending_mod_import(LauncherModel* m);
// Per frame while a job runs: progress into the model, and the results once the job is done.
void launcher_model_poll_prepare_disc(LauncherModel* m);

int launcher_model_can_launch(const LauncherModel* m);
int launcher_model_can_finish_setup(const LauncherModel* m);
int launcher_model_can_open_mods(const LauncherModel* m);
// Image selected, the setup refused it and the disc check still refuses it.
int launcher_model_disc_refused_by_setup(const LauncherModel* m);
// Netplay is on and, for disc media, the selected disc is the verified one with its tracks.
int launcher_model_netplay_disc_ok(const LauncherModel* m);
void launcher_model_finish_setup(LauncherModel* m);

// The progress function handed to the callbacks; called on the job thread.
int prep_progress_cb(void* job, const char* message, float fraction);

}  // extern "C"
