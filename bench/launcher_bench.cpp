// The launcher window on the display's OpenGL driver (Mesa llvmpipe under Xvfb here): the time of
// one frame of the dashboard at 1,100 x 880, and the time from the product's process start to its
// first presented launcher frame.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_platform.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/window/ui_shell.h"
#include "runtime/env_switch.h"

extern char** environ;

namespace {

constexpr int kFrames = 240;

// One run of the frame loop over kFrames frames. A helper thread keeps an event queued so that the
// loop's 16 ms event wait returns at once and the figure is the frame's own work.
void BM_LauncherFrame(benchmark::State& state) {
    if (env_switch_value("DISPLAY") == nullptr) {
        state.SkipWithError("no X display");
        return;
    }
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("ZUZ_FORCE_USABLE_BOUNDS", "1280x1024", 1);
    setenv("ZUZ_SMOKE_FRAMES", std::to_string(kFrames).c_str(), 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("SDL video did not start");
        return;
    }
    ZorvLauncherCGameInfo game{};
    game.title = "Launcher Bench";
    game.system_name = "PlayStation";
    game.media_noun = "Disc";
    const LauncherTheme theme = launcher_theme_by_name("psx");
    launcher_platform_set_quit_sdl(0);
    double seconds = 0.0;
    for (auto _ : state) {
        LauncherModel model{};
        launcher_model_init(&model, nullptr, &game, nullptr);
        LauncherPlatform platform{};
        if (launcher_platform_open(&platform, "Launcher bench", 1100, 880) == 0) {
            state.SkipWithError("the launcher window did not open");
            break;
        }
        std::atomic<bool> running{true};
        std::thread waker([&running] {
            while (running.load()) {
                if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_USEREVENT, SDL_USEREVENT) == 0) {
                    SDL_Event e{};
                    e.type = SDL_USEREVENT;
                    SDL_PushEvent(&e);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        const auto start = std::chrono::steady_clock::now();
        launcher_backend_run(&platform, &model, &theme);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        running = false;
        waker.join();
        launcher_platform_close(&platform);
        state.SetIterationTime(seconds / kFrames);
    }
    launcher_platform_set_quit_sdl(1);
    SDL_Quit();
    unsetenv("ZUZ_SMOKE_FRAMES");
}
BENCHMARK(BM_LauncherFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

#if defined(PSXZORV_PRODUCT)
// The product started as a player starts it (windowed, no disc given): wall time from the spawn to
// the launcher's "vui:first_swap" boot-timing mark on standard error.
void BM_ProductStartToFirstLauncherFrame(benchmark::State& state) {
    if (env_switch_value("DISPLAY") == nullptr) {
        state.SkipWithError("no X display");
        return;
    }
    char pattern[] = "/tmp/psxzorv-launcher-bench-XXXXXX";
    const std::filesystem::path home = mkdtemp(pattern);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("PSX", 0) == 0 || entry.rfind("ZUZ_", 0) == 0 || entry.rfind("HOME=", 0) == 0) continue;
        env_text.push_back(entry);
    }
    for (const char* extra : {"PSX_LAUNCHER_BOOT_TIMING=1", "ZUZ_SMOKE_FRAMES=1", "LIBGL_ALWAYS_SOFTWARE=1",
                              "SDL_AUDIODRIVER=dummy"}) {
        env_text.emplace_back(extra);
    }
    env_text.push_back("HOME=" + home.string());
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = PSXZORV_PRODUCT;
    // Settings and cards go to a data folder of the run's own, not beside the product.
    std::string data_option = "--data-dir", data = (home / "data").string();
    std::vector<char*> argv = {program.data(), data_option.data(), data.data(), nullptr};
    for (auto _ : state) {
        int err_pipe[2];
        if (pipe(err_pipe) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
        posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(err_pipe[1]);
        std::string err;
        double seconds = -1.0;
        char chunk[4096];
        ssize_t n = 0;
        while (rc == 0 && seconds < 0.0 && (n = read(err_pipe[0], chunk, sizeof chunk)) > 0) {
            err.append(chunk, static_cast<size_t>(n));
            if (err.find("vui:first_swap") != std::string::npos) {
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
        }
        while (rc == 0 && read(err_pipe[0], chunk, sizeof chunk) > 0) {
        }
        close(err_pipe[0]);
        int status = 0;
        if (rc == 0) waitpid(pid, &status, 0);
        if (seconds < 0.0) {
            state.SkipWithError("the launcher never presented a frame");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_ProductStartToFirstLauncherFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
#endif

}  // namespace
