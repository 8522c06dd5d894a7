// The apply step into the launcher's record and the C adapters of the setup host's job slots.
#include "setup/launcher_slots.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/env_switch.h"
#include "setup/sdk_commands.h"
#include "setup/sidecars.h"
#include "setup/toolchain.h"
#include "state/start_refusal_record.h"

namespace {

ZorvLauncherCDiscVerifyFn s_remembered_verifier = nullptr;
ZorvLauncherCDisc s_roster_entries[8];
std::string s_prepare_note;

// The launcher's progress function and job, seen as the host's progress callback.
struct LauncherProgress {
    ZorvLauncherCProgressFn fn;
    void* job;
};

void to_launcher(void* caller, const char* message, float fraction) {
    const auto* target = static_cast<const LauncherProgress*>(caller);
    if (target->fn != nullptr) target->fn(target->job, message, fraction);
}

void copy_out(char* out, size_t size, const std::string& text) {
    if (out != nullptr && size > 0) std::snprintf(out, size, "%s", text.c_str());
}

using HostJob = bool (*)(const std::string&, std::string*, std::string*, HostProgressFn, void*);

int run_job(HostJob job, const char* source, char* out, size_t out_size, char* error, size_t error_size,
            ZorvLauncherCProgressFn progress, void* launcher_job) {
    LauncherProgress target = {progress, launcher_job};
    std::string result, text;
    const bool ok = job(source != nullptr ? source : "", &result, &text, to_launcher, &target);
    copy_out(out, out_size, ok ? result : std::string());
    copy_out(error, error_size, ok ? std::string() : cut_utf8(text, error_size > 0 ? error_size - 1 : 0));
    return ok ? 1 : 0;
}

int prepare_slot(const char* source, char* out, size_t out_size, char* error, size_t error_size,
                 ZorvLauncherCProgressFn progress, void* job) {
    return run_job(host_prepare_generate, source, out, out_size, error, error_size, progress, job);
}

int rebuild_slot(const char* source, char* out, size_t out_size, char* error, size_t error_size,
                 ZorvLauncherCProgressFn progress, void* job) {
    return run_job(host_rebuild_game, source, out, out_size, error, error_size, progress, job);
}

int pgo_slot(const char* source, char* out, size_t out_size, char* error, size_t error_size,
             ZorvLauncherCProgressFn progress, void* job) {
    return run_job(host_pgo_optimize, source, out, out_size, error, error_size, progress, job);
}

bool same_path(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        const char x = *a == '\\' ? '/' : *a;
        const char y = *b == '\\' ? '/' : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

}  // namespace

int host_disc_verify(const char* path, ZorvLauncherCDiscVerify* out) {
    if (s_remembered_verifier == nullptr) return 0;
    const int result = s_remembered_verifier(path, out);
    if (result != 0 && path != nullptr && path[0] != 0 && !g_host.refused_disc.empty()) {
        if (same_path(path, g_host.refused_disc.c_str())) {
            if (out != nullptr) {
                out->verdict = 3;
                char note[320];
                std::snprintf(note, sizeof note,
                              "verdict=refused serial=%s expected=%s tracks=%d; setup refused the selected disc",
                              out->serial, out->expected_serials, out->track_count);
                psx_start_note_launcher("disc", note);
            }
        } else {
            g_host.refused_disc.clear();
        }
    }
    return result;
}

int psxzorv_codegen_host_apply(ZorvLauncherCGameInfo* info, const PsxZorvCodegenConfig* config) {
    if (info == nullptr || !config_linked(config)) return 0;
    const HostApplyResult found = host_apply(config);
    info->setup_host = 1;
    if (!found.tools_found) {
        if (found.setup_required) info->setup_required = info->sources_missing = 1;
        return 0;
    }
    // The host keeps the choices itself (host_persist_setup), not the launcher in the working folder.
    info->persist_setup = host_persist_setup;
    info->persist_user = nullptr;
    info->setup_persisted_by_product = 1;
    const int roster = int(g_host.disc_roster.size());
    if (roster > 1) {
        for (int i = 0; i < roster; ++i) {
            s_roster_entries[i] = ZorvLauncherCDisc{i + 1, nullptr, g_host.disc_roster[size_t(i)].c_str()};
        }
        info->discs = s_roster_entries;
        info->disc_count = roster;
        info->persist_discs = host_persist_setup_discs;
    }
    if (info->disc_verify != nullptr && info->disc_verify != host_disc_verify) {
        s_remembered_verifier = info->disc_verify;
        info->disc_verify = host_disc_verify;
    }
    info->prepare_disc_progress = prepare_slot;
    info->generate_offered = 1;
    info->generate_label = "Generate BIOS + game C & rebuild";
    info->generate_progress_text = "Generating BIOS + game sources…";
    info->sources_ready_text = "Sources ready — building…";
    if (found.build_paths) {
        info->building_text = "Building…";
        info->build_complete_text = "Build complete — restarting…";
        info->rebuild = rebuild_slot;
        info->auto_rebuild = 1;
        info->restart_after_build = 1;
        info->toolchain_step = 1;
        info->toolchain_ready = host_toolchain_is_ready;
        info->toolchain_ensure = host_ensure_toolchain_with_progress;
        info->toolchain_update_check = host_toolchain_update_available;
        info->toolchain_repair_note = host_toolchain_repair_note;
        info->pgo_optimize = pgo_slot;
        info->pgo_progress_text = "Optimizing FMV (instrument → train → rebuild)…";
        info->pgo_complete_text = "FMV optimize complete — restarting…";
        info->prepare_label = "Generate & rebuild…";
        info->prepare_note = config->generate_help != nullptr && config->generate_help[0] != 0
                                 ? config->generate_help
                                 : "Uses your disc with the local psxzorv SDK to regenerate generated/, then runs cmake "
                                   "--build and restarts.";
    } else {
        info->sources_ready_text = "Sources generated. Rebuild manually, then relaunch.";
        info->prepare_label = "Generate sources…";
        info->prepare_note = config->generate_help_no_build != nullptr && config->generate_help_no_build[0] != 0
                                 ? config->generate_help_no_build
                                 : "Regenerates generated/ with the local psxzorv SDK. Build dir could not be resolved "
                                   "— rebuild manually, then relaunch.";
    }
    if (found.setup_required) {
        info->setup_required = info->sources_missing = 1;
        if (!found.forced) {
            s_prepare_note = loop_breaker_note();
            if (!s_prepare_note.empty()) {
                std::fprintf(stderr, "psxzorv-codegen: %s\n", s_prepare_note.c_str());
                info->prepare_note = s_prepare_note.c_str();
            }
        }
    }
    return 0;
}

extern "C" int psx_game_codegen_setup_apply(ZorvLauncherCGameInfo* info) {
    return psxzorv_codegen_host_apply(info, &kCodegenConfig);
}

extern "C" int psx_game_codegen_setup_forced(void) {
    return env_switch_on(config_field(kCodegenConfig.force_setup_env, "PSXZORV_FORCE_SETUP").c_str()) ? 1 : 0;
}
