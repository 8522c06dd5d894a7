// Mod preparation and launch commit: the commit job and its worker, the preparation requests, PLAY's
// commit, the loop's completion step and the "Preparing game" window.
#include "launcher/setup/launch_commit.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "launcher/model/image_report.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/model/rom_patch_ops.h"
#include "launcher/window/ui_assets.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace {

constexpr const char* kFailed = "The mod operation failed.";
constexpr const char* kRaised = "The mod preparation callback raised an exception.";

LaunchCommitState* g_launch_commit = nullptr;

using PrepareCheckFn = int (*)(void* context, const char* image_path);
using PrepareStateFn = uint64_t (*)(void* context);

// Slot n of the provider table as a function of type T (null when the slot is empty).
template <typename T>
T slot(const ZorvLauncherCModProvider* p, int n) {
    T fn = nullptr;
    if (p != nullptr) std::memcpy(&fn, reinterpret_cast<const unsigned char*>(p) + n * sizeof(void*), sizeof fn);
    return fn;
}

// The second 32-bit word of slot 30.
bool prepare_supported(const ZorvLauncherCModProvider* p) {
    int32_t words[2] = {0, 0};
    if (p != nullptr) std::memcpy(words, reinterpret_cast<const unsigned char*>(p) + 30 * sizeof(void*), sizeof words);
    return words[1] != 0;
}

void copy_text(char* out, size_t size, const char* text) {
    std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

const char* provider_error(const ZorvLauncherCModProvider* p) {
    const char* text = p != nullptr && p->error != nullptr ? p->error(p->context) : nullptr;
    return text != nullptr && text[0] != '\0' ? text : kFailed;
}

const char* or_empty(const char* path) { return path != nullptr ? path : ""; }

// Runs a provider call of the preparation; an exception becomes result 3 with its message.
template <typename F>
int guarded(LauncherModPreparation* prep, F&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        copy_text(prep->preparation_error, sizeof prep->preparation_error, e.what()[0] != '\0' ? e.what() : kFailed);
    } catch (...) {
        copy_text(prep->preparation_error, sizeof prep->preparation_error, kRaised);
        prep->failed_by_exception = true;
    }
    return 3;
}

// The status text after a failed preparation: its own error, else the job's.
const char* failure_text(const LauncherModPreparation* prep) {
    return prep->preparation_error[0] != '\0' ? prep->preparation_error : prep->error_text;
}

}  // namespace

int LauncherModCommitJob::queue(LauncherModCommitFn commit_fn, LauncherModErrorFn error_fn, void* context_value,
                                const char* path, LauncherModCommitProgressFn progress_fn) {
    if (commit_fn == nullptr || busy) return 0;
    commit = commit_fn;
    error = error_fn;
    context = context_value;
    game = or_empty(path);
    commit_with_progress = progress_fn;
    cancel = false;
    {
        std::lock_guard<std::mutex> hold(lock);
        progress = -1.0f;
        progress_text[0] = '\0';
    }
    error_text[0] = '\0';
    succeeded = false;
    done.store(false);
    busy = true;
    start_pending = true;
    return 1;
}

void LauncherModCommitJob::start() {
    if (!start_pending) return;
    start_pending = false;
    try {
        worker = std::thread([this] { run(); });
    } catch (const std::exception& e) {
        copy_text(error_text, sizeof error_text, e.what()[0] != '\0' ? e.what() : kFailed);
        done.store(true);
    }
}

int LauncherModCommitJob::report(void* job_pointer, float fraction, const char* text) {
    auto* job = static_cast<LauncherModCommitJob*>(job_pointer);
    if (job->cancel) return 0;
    {
        std::lock_guard<std::mutex> hold(job->lock);
        job->progress = fraction >= 0.0f && fraction <= 1.0f ? fraction : -1.0f;
        copy_text(job->progress_text, sizeof job->progress_text, text);
    }
    return job->cancel ? 0 : 1;
}

void LauncherModCommitJob::run() {
    try {
        const int ok = commit_with_progress != nullptr
                           ? commit_with_progress(context, game.c_str(), &LauncherModCommitJob::report, this)
                           : commit(context, game.c_str());
        succeeded = ok != 0;
        if (!succeeded) {
            const char* text = error != nullptr ? error(context) : nullptr;
            copy_text(error_text, sizeof error_text, text != nullptr && text[0] != '\0' ? text : kFailed);
        }
    } catch (const std::exception& e) {
        succeeded = false;
        copy_text(error_text, sizeof error_text, e.what()[0] != '\0' ? e.what() : kFailed);
    } catch (...) {
        succeeded = false;
        copy_text(error_text, sizeof error_text, "The mod operation raised an exception.");
    }
    done.store(true, std::memory_order_release);
}

int LauncherModPreparation::queue_for(const ZorvLauncherCModProvider* mods, const char* path) {
    const int queued = queue(slot<LauncherModCommitFn>(mods, 12), mods->error, mods->context, path,
                             slot<LauncherModCommitProgressFn>(mods, 34));
    return queued != 0 ? 2 : 3;
}

int LauncherModPreparation::launch(const ZorvLauncherCModProvider* mods, bool in_game, const char* path) {
    if (busy) return 2;
    failed_by_exception = false;
    preparation_error[0] = '\0';
    const auto commit_fn = slot<LauncherModCommitFn>(mods, 12);
    if (mods == nullptr || commit_fn == nullptr) return 1;
    return guarded(this, [&] {
        if (in_game || !prepare_supported(mods)) {
            if (commit_fn(mods->context, or_empty(path)) != 0) return 1;
            copy_text(preparation_error, sizeof preparation_error, provider_error(mods));
            return 3;
        }
        const auto state_fn = slot<PrepareStateFn>(mods, 32);
        if (slot<PrepareCheckFn>(mods, 31) != nullptr && state_fn != nullptr) {
            token = state_fn(mods->context);
            provider = mods;
            remembered_path = or_empty(path);
            token_valid = true;
            failed_by_exception = false;
            return request(mods, path, true);
        }
        launch_after_commit = true;
        return queue_for(mods, path);
    });
}

int LauncherModPreparation::request(const ZorvLauncherCModProvider* mods, const char* path, bool launch_after) {
    preparation_error[0] = '\0';
    const auto check = slot<PrepareCheckFn>(mods, 31);
    if (check == nullptr) return 3;
    return guarded(this, [&] {
        const int checked = check(mods->context, or_empty(path));
        if (checked == 0) {
            launch_after_commit = launch_after;
            return queue_for(mods, path);
        }
        if (checked == 1) return 1;
        copy_text(preparation_error, sizeof preparation_error, provider_error(mods));
        return 3;
    });
}

int LauncherModPreparation::prepare_if_changed(const ZorvLauncherCModProvider* mods, bool in_game, const char* path) {
    const auto state_fn = slot<PrepareStateFn>(mods, 32);
    if (mods == nullptr || in_game || busy || !prepare_supported(mods) || slot<LauncherModCommitFn>(mods, 12) == nullptr ||
        slot<PrepareCheckFn>(mods, 31) == nullptr || state_fn == nullptr || path == nullptr || path[0] == '\0') {
        return 0;
    }
    if (failed_by_exception && provider == mods && remembered_path == path) return 0;
    return guarded(this, [&] {
        const uint64_t fresh = state_fn(mods->context);
        if (token_valid && provider == mods && remembered_path == path && token == fresh) return 0;
        provider = mods;
        remembered_path = path;
        token = fresh;
        token_valid = true;
        failed_by_exception = false;
        return request(mods, path, false);
    });
}

LaunchCommitState::LaunchCommitState() { g_launch_commit = this; }

LaunchCommitState::~LaunchCommitState() {
    if (cancellable()) cancel = true;
    if (worker.joinable()) worker.join();
    if (g_launch_commit == this) g_launch_commit = nullptr;
}

LaunchCommitState* launch_commit_state() { return g_launch_commit; }

bool launch_commit_complete(LaunchCommitState* s, LauncherModel* m, bool window_closing) {
    if (s == nullptr || m == nullptr || !s->busy || !s->done.load(std::memory_order_acquire)) return false;
    if (s->worker.joinable()) s->worker.join();
    s->busy = false;
    if (s->closing_when_finished || window_closing) return true;
    if (s->cancel) {
        copy_str(m->mod_status, sizeof m->mod_status, "Preparation canceled.");
        launcher_model_launch_finish(m, 0);
        launcher_model_set_view(m, 4);
    } else if (!s->succeeded) {
        copy_str(m->mod_status, sizeof m->mod_status, failure_text(s));
        launcher_model_launch_finish(m, 0);
        launcher_model_set_view(m, 4);
    } else {
        m->mod_status[0] = '\0';
        if (s->launch_after_commit) m->exit_request = 1;
    }
    return m->exit_request != 0;
}

void launch_commit_prepare_in_background(LaunchCommitState* s, LauncherModel* m) {
    if (s == nullptr || m == nullptr || m->game == nullptr) return;
    const int result =
        s->prepare_if_changed(m->game->mod_provider, m->game->game_running != 0, launcher_model_effective_rom_path(m));
    if (result == 1) {
        m->mod_status[0] = '\0';
    } else if (result == 3) {
        copy_str(m->mod_status, sizeof m->mod_status, failure_text(s));
        launcher_model_set_view(m, 4);
    }
}

void draw_launch_commit_window(LaunchCommitState* s, const LauncherTheme* th, bool window_closing) {
    if (s == nullptr || th == nullptr) return;
    if ((s->closing_when_finished || window_closing) && s->cancellable()) s->cancel = true;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    draw_crt_background(viewport->Pos, viewport->Size);
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(420.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(th->bg.r, th->bg.g, th->bg.b, th->bg.a));
    ImGui::Begin("Preparing game##launch_commit", nullptr,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted(launcher_i18n_text("Preparing your game..."));
    float fraction;
    char text[1024];
    {
        std::lock_guard<std::mutex> hold(s->lock);
        fraction = s->progress;
        std::memcpy(text, s->progress_text, sizeof text);
    }
    ImGui::ProgressBar(fraction < 0.0f ? 0.0f : fraction, ImVec2(-1.0f, 12.0f), "");
    if (fraction < 0.0f) {
        // ImGui 1.86 has no indeterminate bar: a fifth of the bar sweeps along it once a second.
        const ImVec2 lo = ImGui::GetItemRectMin();
        const ImVec2 hi = ImGui::GetItemRectMax();
        const float width = hi.x - lo.x;
        const float phase = static_cast<float>(ImGui::GetTime()) - static_cast<float>(static_cast<int>(ImGui::GetTime()));
        const float x = lo.x + phase * width * 1.2f - width * 0.2f;
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(x < lo.x ? lo.x : x, lo.y),
                                                  ImVec2(x + width * 0.2f > hi.x ? hi.x : x + width * 0.2f, hi.y),
                                                  ImGui::GetColorU32(ImGuiCol_PlotHistogram),
                                                  ImGui::GetStyle().FrameRounding);
    }
    if (text[0] != '\0') ImGui::TextWrapped("%s", text);
    ImGui::TextWrapped("%s", s->closing_when_finished ? "Closing when preparation finishes."
                                                      : "Checking and preparing your selected content. Please wait.");
    if (s->cancellable() && !s->cancel && ImGui::Button("Cancel")) s->cancel = true;
    if (s->cancel) ImGui::TextUnformatted("Canceling preparation...");
    ImGui::End();
    ImGui::PopStyleColor();
}

extern "C" int launch_play_now(LauncherModel* m) {
    if (m == nullptr) return 0;
    if (launcher_model_prepare_rom_patch(m) == 0) {
        if (m->game != nullptr && m->game->rom_patch_offered != 0 && m->settings.rom_patch_enabled != 0 &&
            m->settings.rom_patch_path[0] != '\0') {
            launcher_model_set_view(m, 4);
        }
        return 0;
    }
    LaunchCommitState* s = g_launch_commit;
    if (s != nullptr) {
        const ZorvLauncherCModProvider* mods = m->game != nullptr ? m->game->mod_provider : nullptr;
        const bool in_game = m->game != nullptr && m->game->game_running != 0;
        const int result = s->launch(mods, in_game, launcher_model_effective_rom_path(m));
        if (result == 3) {
            copy_str(m->mod_status, sizeof m->mod_status, failure_text(s));
            launcher_model_set_view(m, 4);
        } else if (result == 1) {
            m->mod_status[0] = '\0';
            m->exit_request = 1;
        }
    } else if (mod_commit_launch(m) != 0) {
        m->exit_request = 1;
    }
    if (m->exit_request == 1) return 1;
    return s != nullptr && s->busy ? 1 : 0;
}

extern "C" int mod_commit_launch(LauncherModel* m) {
    if (m == nullptr) return 1;
    const ZorvLauncherCModProvider* mods = m->game != nullptr ? m->game->mod_provider : nullptr;
    const auto commit_fn = slot<LauncherModCommitFn>(mods, 12);
    if (commit_fn != nullptr && commit_fn(mods->context, or_empty(launcher_model_effective_rom_path(m))) == 0) {
        copy_str(m->mod_status, sizeof m->mod_status, provider_error(mods));
        return 0;
    }
    const ZorvLauncherCGameInfo* g = m->game;
    if (g != nullptr && g->bios_required != 0 && (g->bios_verify != nullptr || g->bios_verify_ex != nullptr)) {
        launcher_model_refresh_bios_status(m);
        if (!m->bios_ready) {
            copy_str(m->mod_status, sizeof m->mod_status, m->bios_status_text);
            return 0;
        }
    }
    return 1;
}
