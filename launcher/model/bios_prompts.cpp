// BIOS prompts and gates of the launcher model.
#include "launcher/model/bios_prompts.h"

#include <cstdio>
#include <cstring>

#include "launcher/setup/prep_job.h"
#include "launcher/setup/setup_sidecars.h"
#include "launcher/model/system_profiles.h"

namespace {

bool bios_required(const LauncherModel* m) { return m != nullptr && m->game != nullptr && m->game->bios_required != 0; }

bool setup_host(const LauncherModel* m) { return m != nullptr && m->game != nullptr && m->game->setup_host != 0; }

bool disc_media(const LauncherModel* m) { return m->profile != nullptr && m->profile->media_is_disc != 0; }

bool disc_refused(const LauncherModel* m) { return m->disc.verdict == 0 || m->disc.verdict == 3; }

bool image_readable(const LauncherModel* m) {
    return m->image_path[0] != '\0' && std::strcmp(m->image_size_text, "--") != 0;
}

bool file_opens(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

const char* text_or(const char* text, const char* fallback) {
    return text != nullptr && text[0] != '\0' ? text : fallback;
}

// Starts preparation of the chosen BIOS: its own compile job, else a disc preparation that regenerates
// the sources, else back to the setup step that is missing.
void kick(LauncherModel* m) {
    if (m->job_busy) return;
    const ZorvLauncherCGameInfo* g = m->game;
    if (!setup_host(m)) {
        launcher_bios_change_revert(m);
        launcher_model_write_setup_sidecars(m);
        m->bios_step_requested = false;
        return;
    }
    m->setup_open = m->bios_confirm_pending = m->bios_play_prompt = false;
    if (g->bios_prepare != nullptr && m->settings.bios_path[0] != '\0') {
        launcher_model_begin_bios_prepare(m);
        return;
    }
    if (g->toolchain_step != 0) {
        m->toolchain_ready = g->toolchain_ready != nullptr && g->toolchain_ready() != 0;
        if (!m->toolchain_ready) {
            if (m->bios_step_requested || g->sources_missing != 0) {
                m->setup_open = true;
                m->setup_stage = 0;
            } else {
                launcher_bios_change_revert(m);  // the setup is closed here
            }
            m->bios_step_requested = false;
            return;
        }
    }
    if (m->image_path[0] != '\0' && (g->prepare_disc != nullptr || g->prepare_disc_progress != nullptr)) {
        launcher_model_start_prepare_disc(m, m->image_path);
        return;
    }
    launcher_bios_change_revert(m);
    launcher_model_write_setup_sidecars(m);
    m->setup_open = true;
    m->setup_stage = 1;
    m->bios_step_requested = false;
}

}  // namespace

void launcher_bios_change_commit(LauncherModel* m) {
    m->bios_uncommitted = false;
    m->bios_previous_path[0] = '\0';
    m->bios_pending_path[0] = '\0';
}

void launcher_bios_change_revert(LauncherModel* m) {
    if (!m->bios_uncommitted) return;
    copy_str(m->settings.bios_path, sizeof m->settings.bios_path, m->bios_previous_path);
    m->bios_uncommitted = false;
    m->bios_previous_path[0] = '\0';
    m->bios_pending_path[0] = '\0';
    launcher_model_refresh_bios_status(m);
    launcher_model_write_setup_sidecars(m);
}

extern "C" void launcher_model_bios_confirm_accept(LauncherModel* m) {
    if (m == nullptr || m->job_busy || !m->bios_confirm_pending) return;
    m->bios_confirm_pending = false;
    copy_str(m->bios_previous_path, sizeof m->bios_previous_path, m->settings.bios_path);
    copy_str(m->settings.bios_path, sizeof m->settings.bios_path, m->bios_pending_path);
    m->bios_uncommitted = true;
    launcher_model_refresh_bios_status(m);
    kick(m);
}

extern "C" void launcher_model_bios_play_generate(LauncherModel* m) {
    if (m == nullptr || m->job_busy) return;
    m->bios_play_prompt = false;
    kick(m);
}

extern "C" int launcher_model_can_start_bios_regen(const LauncherModel* m) {
    return launcher_model_setup_needs_bios_regen(m) && launcher_model_setup_bios_regen_blocker(m) == nullptr;
}

extern "C" void launcher_model_setup_start_bios_regen(LauncherModel* m) {
    if (launcher_model_can_start_bios_regen(m) == 0) return;
    if (m->setup_open) m->bios_step_requested = true;
    kick(m);
}

extern "C" int launcher_model_bios_applies(const LauncherModel* m) { return bios_required(m) && !m->bios_is_open; }

extern "C" int launcher_model_bundled_bios_offered(const LauncherModel* m) {
    return m != nullptr && m->open_bios_offered;
}

extern "C" int launcher_model_bios_missing(const LauncherModel* m) {
    return bios_required(m) && !m->bios_is_open && !m->bios_ready;
}

extern "C" int launcher_model_setup_bios_blocks_generate(const LauncherModel* m) {
    return bios_required(m) && !m->open_bios_offered && !m->bios_ready && !m->bios_needs_regen;
}

extern "C" int launcher_model_bios_blocks_play(const LauncherModel* m) {
    if (!bios_required(m) || m->job_busy || !image_readable(m) || m->settings.bios_path[0] == '\0') return 0;
    if (disc_media(m) && disc_refused(m)) return 0;
    if (m->bios_needs_regen) return 1;
    if (m->game->bios_missing_note != nullptr) return 0;
    return m->bios_ready ? 0 : 1;
}

extern "C" void launcher_model_bios_play_prompt(LauncherModel* m) {
    if (m != nullptr) m->bios_play_prompt = true;
}

extern "C" void launcher_model_bios_play_use_openbios(LauncherModel* m) {
    if (m == nullptr) return;
    m->bios_play_prompt = false;
    launcher_model_request_bios_path(m, "");
}

extern "C" void launcher_model_bios_play_cancel(LauncherModel* m) {
    if (m != nullptr) m->bios_play_prompt = false;
}

extern "C" int launcher_model_setup_media_confirm_only(const LauncherModel* m) {
    return setup_host(m) && m->game->sources_missing == 0 &&
           (m->game->prepare_disc != nullptr || m->game->prepare_disc_progress != nullptr);
}

extern "C" int launcher_model_setup_needs_bios_regen(const LauncherModel* m) {
    return setup_host(m) && bios_required(m) && m->settings.bios_path[0] != '\0' && m->bios_needs_regen;
}

extern "C" int launcher_model_bios_prepare_available(const LauncherModel* m) {
    return setup_host(m) && m->game->bios_prepare != nullptr;
}

extern "C" const char* launcher_model_bios_prepare_title(const LauncherModel* m) {
    return text_or(m != nullptr && m->game != nullptr ? m->game->bios_prepare_title : nullptr, "Prepare this BIOS");
}

extern "C" const char* launcher_model_bios_prepare_note(const LauncherModel* m) {
    return text_or(m != nullptr && m->game != nullptr ? m->game->bios_prepare_note : nullptr,
                   "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on "
                   "this machine, once; no disc or rebuild is needed. Or switch back to OpenBIOS to play now.");
}

extern "C" const char* launcher_model_bios_prepare_button(const LauncherModel* m) {
    return text_or(m != nullptr && m->game != nullptr ? m->game->bios_prepare_button : nullptr, "Prepare BIOS");
}

extern "C" const char* launcher_model_setup_bios_regen_blocker(const LauncherModel* m) {
    if (!launcher_model_setup_needs_bios_regen(m)) return nullptr;
    const ZorvLauncherCGameInfo* g = m->game;
    if (m->job_busy) return "Wait for the current job to finish";
    if (g->bios_prepare != nullptr) return nullptr;
    if (g->prepare_disc == nullptr && g->prepare_disc_progress == nullptr) {
        return "Generate is unavailable (project/SDK not found)";
    }
    if (!image_readable(m)) return "Select a disc image first";
    if (m->roster_count >= 2) {
        for (int32_t i = 0; i < m->roster_count; ++i) {
            if (!file_opens(g->discs[i].default_path)) return "Locate every disc of the set first";
        }
    }
    if (disc_media(m) && disc_refused(m)) return "Disc image not accepted";
    return nullptr;
}
