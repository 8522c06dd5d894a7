// Mod preparation and the launch commit: the background commit job, the preparation memory that
// skips unchanged selections, the PLAY step and the "Preparing game" window.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct LauncherModel;
struct LauncherTheme;
struct ZorvLauncherCModProvider;

using LauncherModCommitFn = int (*)(void* context, const char* image_path);
using LauncherModErrorFn = const char* (*)(void* context);
using LauncherModReportFn = int (*)(void* report_context, float fraction, const char* text);
using LauncherModCommitProgressFn = int (*)(void* context, const char* image_path, LauncherModReportFn report,
                                            void* report_context);

// One background commit of the mod selection.
struct LauncherModCommitJob {
    std::thread worker;
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};  // set by the GUI thread, read by the worker's report
    std::mutex lock;
    float progress = -1.0f;
    char progress_text[1024] = {};
    bool busy = false;
    bool start_pending = false;
    bool succeeded = false;
    LauncherModCommitFn commit = nullptr;
    LauncherModCommitProgressFn commit_with_progress = nullptr;
    LauncherModErrorFn error = nullptr;
    void* context = nullptr;
    std::string game;
    char error_text[1024] = {};

    // 1 when queued; 0 for a null commit or while busy.
    int queue(LauncherModCommitFn commit_fn, LauncherModErrorFn error_fn, void* context_value, const char* path,
              LauncherModCommitProgressFn progress_fn);
    // Starts the worker of a queued job; the previous worker must have been joined.
    void start();
    // The report operation handed to commit_with_progress; 0 asks the provider to stop.
    static int report(void* job, float fraction, const char* text);
    bool cancellable() const { return commit_with_progress != nullptr; }

private:
    void run();
};

// The commit job plus what the last preparation request was for. Results: 1 ready, 2 queued or
// running, 3 failed (message in preparation_error or the job's error_text).
struct LauncherModPreparation : LauncherModCommitJob {
    const ZorvLauncherCModProvider* provider = nullptr;
    std::string remembered_path;
    uint64_t token = 0;
    bool token_valid = false;
    bool launch_after_commit = false;
    bool failed_by_exception = false;
    char preparation_error[1024] = {};

    int launch(const ZorvLauncherCModProvider* mods, bool in_game, const char* path);
    int request(const ZorvLauncherCModProvider* mods, const char* path, bool launch_after);
    // 0 when nothing was done (unchanged selection, unsupported provider, busy job).
    int prepare_if_changed(const ZorvLauncherCModProvider* mods, bool in_game, const char* path);

private:
    int queue_for(const ZorvLauncherCModProvider* mods, const char* path);
};

// The frame loop's one instance; destroying it cancels a cancellable job and joins the worker.
struct LaunchCommitState : LauncherModPreparation {
    bool closing_when_finished = false;
    LaunchCommitState();
    ~LaunchCommitState();
    LaunchCommitState(const LaunchCommitState&) = delete;
    LaunchCommitState& operator=(const LaunchCommitState&) = delete;
};

// The instance of the running frame loop; null outside it.
LaunchCommitState* launch_commit_state();

// Applies a finished job to the model (status text, Mods view, exit request). True when the frame
// loop must end: the window closes or an exit was requested.
bool launch_commit_complete(LaunchCommitState* state, LauncherModel* model, bool window_closing);
// The per-frame background preparation; the caller has checked the frame's conditions.
void launch_commit_prepare_in_background(LaunchCommitState* state, LauncherModel* model);
// The "Preparing game" window drawn instead of the screens while a job is busy.
void draw_launch_commit_window(LaunchCommitState* state, const LauncherTheme* theme, bool window_closing);

extern "C" {

// The PLAY step: non-zero when the launch may proceed now or is being prepared.
int launch_play_now(LauncherModel* model);
// Commits the mod selection on this thread and checks the BIOS again; 1 on success, 0 with the
// reason in the model's mod status.
int mod_commit_launch(LauncherModel* model);

}  // extern "C"
