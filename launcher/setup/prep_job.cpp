// Background job: starters, the thread body, progress, the per-frame poll with its hand-over, and the
// gates that open PLAY, the Mods page and the end of setup.
#include "launcher/setup/prep_job.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "launcher/model/bios_prompts.h"
#include "launcher/model/launcher_discs.h"
#include "launcher/setup/setup_sidecars.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace {

LauncherPrepJob g_prep_job;
std::mutex g_prep_lock;

const char* or_default(const char* text, const char* fallback) {
    return text != nullptr && text[0] != '\0' ? text : fallback;
}

// The provider's resource import (slot 35); null when not offered.
using ImportProgressFn = int (*)(void* context, float fraction, const char* text);
using ImportResourceFn = int (*)(void* context, const char* package_id, const char* feature_id,
                                 const char* resource_id, const char* source_path, const char* disc_path,
                                 ImportProgressFn progress, void* progress_context, char* error, size_t error_size);

ImportResourceFn import_resource(const ZorvLauncherCModProvider* provider) {
    ImportResourceFn fn = nullptr;
    if (provider != nullptr) {
        std::memcpy(&fn, reinterpret_cast<const unsigned char*>(provider) + 35 * sizeof(void*), sizeof fn);
    }
    return fn;
}

int import_progress(void* job, float fraction, const char* text) { return prep_progress_cb(job, text, fraction); }

const ZorvLauncherCGameInfo* setup_game(const LauncherModel* m) {
    return m->game != nullptr && m->game->setup_host != 0 ? m->game : nullptr;
}

void* prep_thread_main(void* arg) {
    auto* job = static_cast<LauncherPrepJob*>(arg);
    const ZorvLauncherCGameInfo* g = job->shared_game;
    const ZorvLauncherCGameInfo* setup = job->game;
    job->output_path[0] = job->error[0] = '\0';
    job->result = 0;
    int ok = 0;
    const char* missing = nullptr;
    ZorvLauncherCJobFn build = nullptr;
    switch (job->kind) {
        case 0:
            if (setup != nullptr && setup->prepare_disc_progress != nullptr) {
                ok = setup->prepare_disc_progress(job->input_path, job->output_path, 512, job->error, 640,
                                                  prep_progress_cb, job);
            } else if (setup != nullptr && setup->prepare_disc != nullptr) {
                ok = setup->prepare_disc(job->input_path, job->output_path, 512, job->error, 640);
            } else {
                missing = "No prepare callback.";
            }
            break;
        case 1:
        case 3:
        case 4:
            build = job->kind == 1 ? (setup ? setup->rebuild : nullptr) : job->kind == 3 ? g->pgo_optimize : g->fmv_timing;
            if (build != nullptr) {
                ok = build(job->input_path, job->output_path, 512, job->error, 640, prep_progress_cb, job);
            } else {
                missing = job->kind == 1 ? "No rebuild callback."
                          : job->kind == 3 ? "No PGO optimize callback." : "No FMV timing optimize callback.";
            }
            break;
        case 2:
            if (setup != nullptr && setup->toolchain_ensure != nullptr) {
                ok = setup->toolchain_ensure(job->mode, job->zip_path[0] != '\0' ? job->zip_path : nullptr, job->error,
                                             640, prep_progress_cb, job);
                if (ok) copy_str(job->output_path, sizeof job->output_path, "ok");
            } else {
                missing = "No toolchain ensure callback.";
            }
            break;
        case 5:
            if (setup != nullptr && setup->bios_prepare != nullptr) {
                ok = setup->bios_prepare(job->input_path, job->error, 640, prep_progress_cb, job);
                if (ok) copy_str(job->output_path, sizeof job->output_path, "ok");
            } else {
                missing = "No BIOS prepare callback.";
            }
            break;
        case 6:
            if (ImportResourceFn import = import_resource(job->provider); import != nullptr) {
                ok = import(job->provider->context, job->package_id, job->feature_id, job->resource_id,
                            job->source_path, job->input_path, import_progress, job, job->error, 640);
            }
            break;
        default:
            break;
    }
    if (missing != nullptr) copy_str(job->error, sizeof job->error, missing);
    job->error[sizeof job->error - 1] = '\0';
    job->output_path[sizeof job->output_path - 1] = '\0';
    job->result = job->kind == 6 ? ok : ok != 0 ? 1 : 0;
    const std::lock_guard<std::mutex> lock(g_prep_lock);
    job->done = 1;
    return nullptr;
}

// Starts the job's thread detached; on failure the job is freed and the model says so.
bool launch_thread(LauncherModel* m) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int failed = pthread_create(&thread, &attributes, prep_thread_main, &g_prep_job);
    pthread_attr_destroy(&attributes);
    if (failed == 0) return true;
    {
        const std::lock_guard<std::mutex> lock(g_prep_lock);
        g_prep_job.owner = nullptr;
    }
    m->job_busy = false;
    m->mod_import_pending = false;
    copy_str(m->job_error, sizeof m->job_error, "Failed to start prepare thread.");
    m->progress_text[0] = '\0';
    return false;
}

// Every starter: refuse while busy, fill the record (`fill` adds the kind's own inputs), start the
// thread detached unless the start is deferred to the next frame.
template <typename Fill>
bool start_job(LauncherModel* m, int32_t kind, const char* input, const char* title, const char* progress,
               int32_t mode, bool deferred, Fill fill) {
    if (m->job_busy) return false;
    {
        const std::lock_guard<std::mutex> lock(g_prep_lock);
        if (g_prep_job.owner != nullptr) return false;  // another window's job still runs
        std::memset(&g_prep_job, 0, sizeof g_prep_job);
        g_prep_job.owner = m;
        g_prep_job.game = setup_game(m) != nullptr ? m->game : nullptr;
        g_prep_job.shared_game = m->game;
        g_prep_job.kind = kind;
        g_prep_job.mode = mode;
        g_prep_job.progress = -1.0f;
        copy_str(g_prep_job.input_path, sizeof g_prep_job.input_path, input);
        if (kind == 2) copy_str(g_prep_job.zip_path, sizeof g_prep_job.zip_path, m->toolchain_zip);
        fill(g_prep_job);
    }
    m->job_busy = true;
    m->spinner = 0.0f;
    m->progress = -1.0f;
    m->job_error[0] = m->job_error_seen[0] = '\0';
    m->job_error_reveal = 0;
    copy_str(m->job_title, sizeof m->job_title, title);
    copy_str(m->progress_text, sizeof m->progress_text, progress);
    if (deferred) {
        m->mod_import_pending = true;
        return true;
    }
    return launch_thread(m);
}

bool start_job(LauncherModel* m, int32_t kind, const char* input, const char* title, const char* progress,
               int32_t mode = 0) {
    return start_job(m, kind, input, title, progress, mode, false, [](LauncherPrepJob&) {});
}

void fail(LauncherModel* m, const char* error, const char* fallback) {
    launcher_bios_change_revert(m);
    m->progress_text[0] = '\0';
    copy_str(m->job_error, sizeof m->job_error, or_default(error, fallback));
}

// After a BIOS success and after every failure of kinds 0, 1, 3, 4 and 5.
void reopen_setup_for_bios(LauncherModel* m) {
    const bool sources_missing = setup_game(m) != nullptr && setup_game(m)->sources_missing != 0;
    if (m->bios_step_requested || sources_missing) {
        m->setup_open = true;
        m->setup_stage = 1;
    }
    m->bios_step_requested = false;
}

void hand_over(LauncherModel* m, int32_t kind, bool ok, const char* output, const char* error) {
    const ZorvLauncherCGameInfo* g = m->game;
    const ZorvLauncherCGameInfo* setup = setup_game(m);
    switch (kind) {
        case 2:
            if (ok) {
                m->toolchain_ready = true;
                m->toolchain_update_available = m->toolchain_keep_current = false;
                m->setup_stage = 1;
                m->job_error[0] = m->job_title[0] = '\0';
                copy_str(m->progress_text, sizeof m->progress_text, "Build tools ready — continue with BIOS and disc.");
            } else {
                m->job_title[0] = m->progress_text[0] = '\0';
                copy_str(m->job_error, sizeof m->job_error, or_default(error, "Toolchain install failed."));
            }
            return;
        case 5:
            if (ok) {
                launcher_bios_change_commit(m);
                launcher_model_refresh_bios_status(m);
                m->job_error[0] = '\0';
                copy_str(m->progress_text, sizeof m->progress_text,
                         or_default(setup ? setup->bios_prepare_done_text : nullptr, "BIOS ready."));
            } else {
                fail(m, error, "BIOS prepare failed.");
            }
            reopen_setup_for_bios(m);
            return;
        case 1:
        case 3:
        case 4: {
            if (!ok || output[0] == '\0') {
                fail(m, error, kind == 1 ? "Rebuild failed." : kind == 3 ? "FMV optimize failed." : "FMV timing apply failed.");
                reopen_setup_for_bios(m);
                return;
            }
            copy_str(m->rebuilt_program_path, sizeof m->rebuilt_program_path, output);
            launcher_bios_change_commit(m);
            m->bios_step_requested = false;
            launcher_model_write_setup_sidecars(m);
            m->prepared_ok = true;
            m->job_error[0] = '\0';
            const bool restart = setup != nullptr && setup->restart_after_build != 0;
            const char* done = kind == 3 ? or_default(g->pgo_complete_text, "FMV optimize complete.")
                               : kind == 4 ? or_default(g->fmv_timing_complete_text, "FMV timing applied.")
                                           : or_default(setup ? setup->build_complete_text : nullptr, "Build complete.");
            if (restart) {
                done = kind == 3 ? "FMV optimize complete — restarting…"
                       : kind == 4 ? "FMV timing applied — restarting…" : "Build complete — restarting…";
                m->exit_request = 3;
            }
            copy_str(m->progress_text, sizeof m->progress_text, done);
            return;
        }
        case 0:
            if (!ok || output[0] == '\0') {
                fail(m, error, "Disc prepare failed.");
                const bool refused = m->disc.verdict == 3;
                launcher_model_set_rom(m, m->image_path);
                if (refused) m->disc.verdict = 3;
                if (m->disc.verdict == 3) m->disc_refused_by_setup = true;
                reopen_setup_for_bios(m);
                return;
            }
            launcher_model_set_rom(m, output);
            m->job_error[0] = '\0';
            if (setup != nullptr && setup->auto_rebuild != 0 && setup->rebuild != nullptr) {
                copy_str(m->progress_text, sizeof m->progress_text,
                         or_default(setup->sources_ready_text, "Sources ready — starting build…"));
                launcher_model_begin_rebuild_locked(m);
                return;
            }
            launcher_bios_change_commit(m);
            m->bios_step_requested = false;
            m->prepared_ok = true;
            copy_str(m->progress_text, sizeof m->progress_text,
                     or_default(setup != nullptr ? setup->sources_ready_text : nullptr, "Disc ready."));
            return;
        case 6:
            if (ok) {
                m->job_title[0] = m->progress_text[0] = '\0';
                copy_str(m->mod_status, sizeof m->mod_status, "Content imported. Changes apply on PLAY.");
            } else {
                copy_str(m->mod_status, sizeof m->mod_status,
                         or_default(error, "Content import failed; previous selection retained."));
            }
            return;
        default:
            return;
    }
}

bool image_selected(const LauncherModel* m) { return m->image_path[0] != '\0'; }
bool disc_media(const LauncherModel* m) { return m->game != nullptr && m->game->media_noun != nullptr &&
                                                 std::strcmp(m->game->media_noun, "ROM") != 0; }

}  // namespace

extern "C" int prep_progress_cb(void* job, const char* message, float fraction) {
    if (job == nullptr) return 0;
    auto* j = static_cast<LauncherPrepJob*>(job);
    const std::lock_guard<std::mutex> lock(g_prep_lock);
    j->progress = fraction;
    if (message != nullptr && message[0] != '\0') copy_str(j->progress_text, sizeof j->progress_text, message);
    j->progress_updated = 1;
    return 0;
}

extern "C" int launcher_model_start_prepare_disc(LauncherModel* m, const char* path) {
    if (m == nullptr || m->job_busy || path == nullptr || path[0] == '\0') return 0;
    const ZorvLauncherCGameInfo* setup = setup_game(m);
    if (setup == nullptr || (setup->prepare_disc == nullptr && setup->prepare_disc_progress == nullptr)) return 0;
    if (std::strcmp(path, m->image_path) != 0) launcher_model_set_rom(m, path);
    launcher_model_write_setup_sidecars(m);
    return start_job(m, 0, path, "", or_default(setup->generate_progress_text, "Preparing disc image…")) ? 1 : 0;
}

extern "C" int launcher_model_start_rebuild(LauncherModel* m) {
    if (m == nullptr || m->job_busy || setup_game(m) == nullptr || setup_game(m)->rebuild == nullptr) return 0;
    if (!image_selected(m)) {
        copy_str(m->job_error, sizeof m->job_error, "Select a ROM before rebuilding.");
        return 0;
    }
    return start_job(m, 1, m->image_path, "", or_default(setup_game(m)->building_text, "Building game…")) ? 1 : 0;
}

extern "C" void launcher_model_begin_rebuild_locked(LauncherModel* m) {
    if (m == nullptr || setup_game(m) == nullptr || setup_game(m)->rebuild == nullptr) return;
    m->job_busy = false;  // the preparation that chains into the rebuild has just been handed over
    const char* text = m->progress_text[0] != '\0' ? m->progress_text : "Building game…";
    char progress[256];
    copy_str(progress, sizeof progress, text);
    start_job(m, 1, m->image_path, "", progress);
}

extern "C" void launcher_model_request_pgo_optimize(LauncherModel* m) {
    if (m != nullptr && !m->job_busy && m->game != nullptr && m->game->pgo_optimize != nullptr) m->pgo_prompt = true;
}
extern "C" void launcher_model_pgo_confirm_cancel(LauncherModel* m) {
    if (m != nullptr) m->pgo_prompt = false;
}
extern "C" void launcher_model_pgo_confirm_accept(LauncherModel* m) {
    if (m == nullptr || !m->pgo_prompt) return;
    m->pgo_prompt = false;
    if (!image_selected(m)) {
        copy_str(m->job_error, sizeof m->job_error, "Select a disc image before optimizing FMV.");
        return;
    }
    start_job(m, 3, m->image_path, "Optimize FMV Playback",
              or_default(m->game->pgo_progress_text, "Optimizing FMV (instrument → train → rebuild)…"));
}

extern "C" void launcher_model_request_fmv_timing_optimize(LauncherModel* m) {
    if (m != nullptr && !m->job_busy && m->game != nullptr && m->game->fmv_timing != nullptr) m->fmv_timing_prompt = true;
}
extern "C" void launcher_model_fmv_timing_confirm_cancel(LauncherModel* m) {
    if (m != nullptr) m->fmv_timing_prompt = false;
}
extern "C" void launcher_model_fmv_timing_confirm_accept(LauncherModel* m) {
    if (m == nullptr || !m->fmv_timing_prompt) return;
    m->fmv_timing_prompt = false;
    if (!image_selected(m)) {
        copy_str(m->job_error, sizeof m->job_error, "Select a disc image before applying FMV timing.");
        return;
    }
    start_job(m, 4, m->image_path, "Apply FMV Timing Opt",
              or_default(m->game->fmv_timing_progress_text, "Regenerating sources and rebuilding…"));
}

extern "C" void launcher_model_start_ensure_toolchain(LauncherModel* m) {
    if (m == nullptr || m->job_busy) return;
    const ZorvLauncherCGameInfo* setup = setup_game(m);
    if (setup == nullptr || setup->toolchain_step == 0) {
        m->toolchain_ready = true;
        m->setup_stage = 1;
        return;
    }
    const bool update = m->toolchain_update_available && !m->toolchain_keep_current;
    bool ready = m->toolchain_ready;
    if (!update) ready = setup->toolchain_ready != nullptr && setup->toolchain_ready() != 0;
    if (!update && ready) {
        m->toolchain_ready = true;
        m->setup_stage = 1;
        m->job_error[0] = '\0';
        // This build uses the build tools installed on the system, never a portable toolchain of its own.
        copy_str(m->progress_text, sizeof m->progress_text, "Using the build tools installed on your system.");
        return;
    }
    if (setup->toolchain_ensure == nullptr) {
        copy_str(m->job_error, sizeof m->job_error, "Toolchain install is not available in this build.");
        return;
    }
    if (!ready && !m->toolchain_auto_download && m->toolchain_zip[0] == '\0') {
        copy_str(m->job_error, sizeof m->job_error, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
        return;
    }
    const bool download = m->toolchain_auto_download || (ready && m->toolchain_zip[0] == '\0');
    const int32_t mode = update && download ? 2 : download ? 1 : 0;
    const char* progress = mode == 2   ? "Downloading toolchain update…"
                           : mode == 1 ? "Downloading portable cmake/clang…"
                                       : "Installing toolchain from zip…";
    if (mode != 0) m->toolchain_zip[0] = '\0';
    start_job(m, 2, "", update ? "Updating build tools…" : "Installing build tools…", progress, mode);
}

extern "C" int launcher_model_can_advance_toolchain(const LauncherModel* m) {
    if (m == nullptr) return 0;
    const ZorvLauncherCGameInfo* setup = setup_game(m);
    if (setup == nullptr || setup->toolchain_step == 0) return 1;
    if (m->job_busy) return 0;
    const bool unkept_update = m->toolchain_update_available && !m->toolchain_keep_current;
    if ((m->toolchain_ready && !unkept_update) || m->toolchain_auto_download) return 1;
    return m->toolchain_zip[0] != '\0' ? 1 : 0;
}

extern "C" void launcher_model_skip_toolchain_update(LauncherModel* m) {
    if (m == nullptr || setup_game(m) == nullptr || setup_game(m)->toolchain_step == 0) return;
    if (!m->toolchain_ready || !m->toolchain_update_available) return;
    m->toolchain_keep_current = true;
    m->setup_stage = 1;
    m->job_error[0] = '\0';
    copy_str(m->progress_text, sizeof m->progress_text, "Keeping current toolchain — continue with BIOS and disc.");
}

extern "C" void launcher_model_begin_bios_prepare(LauncherModel* m) {
    if (m == nullptr || setup_game(m) == nullptr || setup_game(m)->bios_prepare == nullptr) return;
    if (m->settings.bios_path[0] == '\0') return;
    const ZorvLauncherCGameInfo* g = setup_game(m);
    start_job(m, 5, m->settings.bios_path, or_default(g->bios_prepare_title, "Prepare this BIOS"),
              or_default(g->bios_prepare_progress_text, "Compiling your BIOS for this build…"));
}

extern "C" void launcher_model_poll_prepare_disc(LauncherModel* m) {
    if (m == nullptr || !m->job_busy) return;
    m->spinner += 0.02f;
    if (m->spinner > 1.0f) m->spinner = 0.0f;
    int32_t kind = 0;
    bool ok = false;
    char output[512];
    char error[640];
    {
        const std::lock_guard<std::mutex> lock(g_prep_lock);
        if (g_prep_job.owner != m) return;
        if (g_prep_job.progress_updated != 0) {
            if (g_prep_job.progress >= 0.0f) m->progress = g_prep_job.progress;
            if (g_prep_job.progress_text[0] != '\0') {
                copy_str(m->progress_text, sizeof m->progress_text, g_prep_job.progress_text);
            }
            g_prep_job.progress_updated = 0;
        }
        if (g_prep_job.done == 0) return;
        kind = g_prep_job.kind;
        ok = g_prep_job.result != 0;
        copy_str(output, sizeof output, g_prep_job.output_path);
        copy_str(error, sizeof error, g_prep_job.error);
        g_prep_job.owner = nullptr;
    }
    m->job_busy = false;
    m->progress = -1.0f;
    hand_over(m, kind, ok, output, error);
}

extern "C" int launcher_model_can_launch(const LauncherModel* m) {
    if (m == nullptr || m->job_busy || !image_selected(m) || std::strcmp(m->image_size_text, "--") == 0) return 0;
    const ZorvLauncherCGameInfo* g = m->game;
    if (g != nullptr && g->rom_patch_offered != 0 && m->settings.rom_patch_enabled != 0 &&
        m->settings.rom_patch_path[0] == '\0') {
        return 0;
    }
    if (disc_media(m) && m->disc.verdict != 1 && m->disc.verdict != 2) return 0;
    if (g != nullptr && g->bios_required != 0 && !m->bios_ready) return 0;
    return 1;
}

extern "C" int launcher_model_can_finish_setup(const LauncherModel* m) {
    if (m == nullptr || m->job_busy || !image_selected(m)) return 0;
    const ZorvLauncherCGameInfo* g = m->game;
    if (g != nullptr && g->bios_required != 0 && !m->bios_ready) return 0;
    if (m->roster_count >= 2 && launcher_model_discs_ready_count(m) < m->roster_count) return 0;
    if (setup_game(m) != nullptr && setup_game(m)->sources_missing != 0 && !m->prepared_ok) return 0;
    if (disc_media(m)) {
        if (m->disc.verdict == 0 || m->disc.verdict == 3) return 0;
        if (g->netplay_enabled != 0 && g->netplay != nullptr && m->disc.tracks_ok == 0) return 0;
    }
    return 1;
}

extern "C" int launcher_model_can_open_mods(const LauncherModel* m) {
    if (m == nullptr || m->quit_flag || m->job_busy) return 0;
    if (disc_media(m) && (!image_selected(m) || m->disc.verdict != 1)) return 0;
    return 1;
}

extern "C" int launcher_model_disc_refused_by_setup(const LauncherModel* m) {
    return m != nullptr && image_selected(m) && m->disc_refused_by_setup && m->disc.verdict == 3 ? 1 : 0;
}

extern "C" int launcher_model_netplay_disc_ok(const LauncherModel* m) {
    const ZorvLauncherCGameInfo* g = m != nullptr ? m->game : nullptr;
    if (g == nullptr || g->netplay_enabled == 0 || g->netplay == nullptr) return 0;
    if (!disc_media(m)) return 1;
    return image_selected(m) && m->disc.verdict == 1 && m->disc.tracks_ok != 0 && m->disc.toc_fingerprint[0] != '\0' ? 1 : 0;
}

extern "C" void launcher_model_finish_setup(LauncherModel* m) {
    if (launcher_model_can_finish_setup(m) == 0) return;
    launcher_model_write_setup_sidecars(m);
    m->setup_open = false;
    m->progress_text[0] = '\0';
    m->job_error[0] = '\0';
}

extern "C" void launcher_model_import_mod_resource(LauncherModel* m, const char* package_id, const char* feature_id,
                                                   const char* resource_id, const char* source_path) {
    if (m == nullptr || m->job_busy || m->game == nullptr) return;
    const ZorvLauncherCModProvider* provider = m->game->mod_provider;
    if (import_resource(provider) == nullptr) return;
    const char* image = m->prepared_image_path[0] != '\0' ? m->prepared_image_path : m->image_path;
    if (image[0] == '\0') {
        copy_str(m->mod_status, sizeof m->mod_status, "Select your game image before importing content.");
        return;
    }
    const auto fits = [](const char* text, size_t size) { return text != nullptr && strnlen(text, size) < size; };
    if (!fits(package_id, 96) || !fits(feature_id, 96) || !fits(resource_id, 96) || !fits(source_path, 1024) ||
        source_path[0] == '\0' || !fits(image, 512)) {
        copy_str(m->mod_status, sizeof m->mod_status, "The selected resource path is too long or invalid.");
        return;
    }
    start_job(m, 6, image, "Importing game content", "Checking your files and preparing content...", 0, true,
              [&](LauncherPrepJob& job) {
                  job.provider = provider;
                  copy_str(job.package_id, sizeof job.package_id, package_id);
                  copy_str(job.feature_id, sizeof job.feature_id, feature_id);
                  copy_str(job.resource_id, sizeof job.resource_id, resource_id);
                  copy_str(job.source_path, sizeof job.source_path, source_path);
              });
}

extern "C" void launcher_model_start_pending_mod_import(LauncherModel* m) {
    if (m == nullptr || !m->mod_import_pending || !m->job_busy) return;
    {
        const std::lock_guard<std::mutex> lock(g_prep_lock);
        if (g_prep_job.owner != m) return;
    }
    m->mod_import_pending = false;
    if (!launch_thread(m)) copy_str(m->mod_status, sizeof m->mod_status, m->job_error);
}
