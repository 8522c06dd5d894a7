// Orderly runtime shutdown, the session teardown of a return to the lobby, and leaving on a stop
// request from SIGINT, SIGTERM, SIGHUP or SIGUSR1.
#include "frontend/startup/shutdown.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "debug/server/debug_server.h"
#include "devices/input/host_input_sink.h"
#include "devices/input/host_ui_capture.h"
#include "frontend/menu_host/menu_host.h"
#include "devices/input/pads/player_devices.h"
#include "devices/sio/memcard.h"
#include "frontend/audio/host_audio_setup.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/host_menus/runtime_menu.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/game_run/netplay/netplay_glue.h"
#include "frontend/startup/reports/crash_trace.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/presenting/host_overlay_draw.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vulkan/vk_services.h"
#include "platform/sdl/warning_box.h"
#include "runtime/coherence/autocompile.h"
#include "runtime/coherence/overlay_capture.h"
#include "runtime/clock/scheduler.h"
#include "runtime/exceptions/exception_hooks.h"
#include "state/netplay.h"
#include "state/replays/replay_session.h"
#include "state/rewind/rewind.h"

namespace {

// How long the main thread has to take a stop itself before the stop watch takes it.
constexpr auto kMainThreadGrace = std::chrono::milliseconds(1500);

// Set by the one thread that leaves; any other thread that comes to leave waits for the end.
std::atomic<bool> s_leaving{false};

// The processes this one started and that still run: a message box SDL shows from a process of
// its own (it inherited the stop handlers, so a stop signal would not end it), a file picker.
std::vector<pid_t> child_processes(void) {
    std::vector<pid_t> children;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream list(task.path() / "children");
        for (long pid = 0; list >> pid;) children.push_back(pid_t(pid));
    }
    return children;
}

// Taking a stop while the main thread is blocked (in a message box, say): nothing it started
// outlives the product.
[[noreturn]] void leave(void) {
    shutdown_runtime();
    for (const pid_t child : child_processes()) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    std::exit(0);
}

// The main thread takes a stop at its next check (before the launcher, before the guest runs,
// at every vertical blank). Where it is blocked instead (a file that never answers, a wait that
// does not end), this thread leaves the same way once the grace time is over.
void watch_for_stop(void) {
    psx_stop_wait();
    std::this_thread::sleep_for(kMainThreadGrace);
    if (s_leaving.exchange(true)) return;
    std::fprintf(stderr, "psxzorv: stop signal %d taken while start-up or the run was blocked\n",
                 psx_stop_requested());
    leave();
}

}  // namespace

void shutdown_runtime(void) {
    // Of the services this shutdown stops in order (replay session, recording badge, local mouse,
    // netplay, overlay tier pin, rewind, memory cards, overlay compiler and capture, audio stream
    // and ring, player devices, debug server) the ones that exist are the replay session's stand-in,
    // rewind, the memory cards, the overlay compiler and capture, the audio stream and ring, the
    // player devices and the debug server; there is no netplay library, and the others are not
    // built yet.
    menu_host_detach();
    replay_session_shutdown();
    psx_rewind_shutdown();
    memcard_flush_all();
    // The compile run stops, the capture writers finish and the last capture of the whole RAM is
    // taken.
    autocompile_shutdown();
    overlay_autocapture_shutdown();
    overlay_capture_wait_pending();
    overlay_capture_write_json();
    host_audio_shutdown();
    close_player();
    // Nothing calls into the debug server once its objects are freed.
    FrameLoopServices services = *frame_services();
    services.debug_server_poll = nullptr;
    services.debug_server_serve = nullptr;
    frame_loop_set_services(&services);
    PsxExceptionHooks hooks = *psx_exception_hooks();
    hooks.debug_server_poll = nullptr;
    psx_exception_set_hooks(&hooks);
    debug_server_shutdown();
    std::fflush(stdout);
}

void teardown_game_session_keep_lobby(void) {
    netplay_release_cadence();
    psx_netplay_shutdown();
    netplay_release_pin();
    psx_rewind_shutdown();
    memcard_flush_all();
    host_audio_shutdown();
    close_player();
    PresentationState& p = presentation_state();
    if (p.vulkan_ready != 0) {
        vk_renderer_shutdown();
        p.vulkan_ready = 0;
    }
    if (p.opengl_ready != 0) gl_renderer_render_thread_stop();
    // The next session starts without this one's menu, overlay, input sink or input capture, and
    // with the fallback menu back.
    menu_host_detach();
    psx_host_overlay_set_draw_cb(nullptr, nullptr);
    psx_host_set_input_sink(nullptr, nullptr);
    psx_host_set_ui_capture(0);
    psx_runtime_menu_set_fallback_enabled(1);
    if (p.opengl_ready != 0) {
        gl_renderer_shutdown();
        p.opengl_ready = 0;
    }
    // The present's texture, renderer, windows and conversion buffer.
    frame_window_destroy();
    gl_renderer_set_cpu_auth_dual(0);
    sw_set_faithful_authority(0);
    p.software_authority = 0;
    p.dual_raster = 0;
    p.netplay_forced = 0;
    // The lobby takes over again: not ready for the next match, no launch waiting, the return done.
    psx_lobby_set_ready(0);
    psx_lobby_clear_launch_pending();
    psx_clear_return_to_lobby();
}

void psx_leave_on_stop_request(void) {
    if (psx_stop_requested() == 0) return;
    if (s_leaving.exchange(true)) {
        for (;;) pause();  // the stop watch is ending the process
    }
    leave();
}

void psx_stop_watch_start(void) {
    std::atexit([] { s_leaving.store(true); });  // a process already ending is left to end
    // A box the stop watch closed (its process ended) leaves the main thread waiting for the end.
    set_box_closed_hook(psx_leave_on_stop_request);
    std::thread(watch_for_stop).detach();
}
