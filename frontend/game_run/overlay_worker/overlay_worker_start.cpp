// Overlay worker thread: its inputs, its error slot and its join points.
#include "frontend/game_run/overlay_worker/overlay_worker_start.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "config/launcher_warning.h"
#include "frontend/game_run/overlay_worker/overlay_worker.h"
#include "frontend/startup/reports/launch_timing.h"
#include "frontend/startup/config_steps/overlay_worker_inputs.h"
#include "frontend/startup/reports/start_refusal.h"

namespace {

OverlayWorkerThreadCreate s_create = pthread_create;
OverlayWorkerJob s_job;  // untouched by the main thread until the join
std::exception_ptr s_failure;     // written by the worker, read after the join
pthread_t s_thread;
bool s_running = false;

void* worker_entry(void*) {
    try {
        overlay_worker_body(s_job);
    } catch (...) {
        s_failure = std::current_exception();
    }
    std::fflush(stdout);
    return nullptr;
}

void refuse_overlay_cache(const std::string& reason, unsigned generation) {
    std::fprintf(stderr, "psxzorv: overlay cache init failed: %s\n", reason.c_str());
    refuse_start("overlay_cache", "Game could not start",
                 "The cache of compiled game code could not be prepared, so the game cannot start.\n\n" + reason,
                 generation);
}

// Joins the thread and hands back what it carried.
std::exception_ptr join_worker() {
    if (!s_running) return nullptr;
    pthread_join(s_thread, nullptr);
    s_running = false;
    std::exception_ptr failure = s_failure;
    s_failure = nullptr;
    return failure;
}

}  // namespace

bool overlay_worker_start(const StartupState& state) {
    const OverlayWorkerInputs& title = overlay_worker_inputs();
    if (!title.overlay_cache) return true;
    s_job = OverlayWorkerJob{state.argc > 0 ? state.argv[0] : "",
                             title.project_root,
                             title.title_id,
                             title.capture_history,
                             title.capture_persist_dir,
                             title.codegen_config_hash,
                             title.native_block,
                             title.backend,
                             state.active_config_path,
                             title.autocompile_cmd_set,
                             title.autocompile_cmd,
                             title.autocompile_cmd_tcc_set,
                             title.autocompile_cmd_tcc};
    s_failure = nullptr;
    const unsigned generation = launcher_warning_generation();
    if (const int error = s_create(&s_thread, nullptr, worker_entry, nullptr); error != 0) {
        refuse_overlay_cache(std::string("the overlay worker thread could not be created: ") + std::strerror(error),
                             generation);
        return false;
    }
    s_running = true;
    return true;
}

void overlay_worker_join_dropping_failure(void) { join_worker(); }

bool overlay_worker_join_for_run(void) {
    if (!s_running) return true;
    const unsigned generation = launcher_warning_generation();
    std::exception_ptr failure;
    {
        PSXZorvV4::HostLaunchTimingScope timing(PSXZorvV4::overlay_join, "", "");
        failure = join_worker();
        if (!failure) timing.set_ok();
    }
    if (!failure) return true;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        refuse_overlay_cache(e.what(), generation);
    } catch (...) {
        refuse_overlay_cache("unknown failure", generation);
    }
    return false;
}

void overlay_worker_set_thread_create(OverlayWorkerThreadCreate create) { s_create = create ? create : pthread_create; }
