// Launcher window entry: the netplay hand-off, the window size file, config.ini, the window with its
// frame loop (or the stand-in a caller installed) and the commit of the player's choices.
#include "launcher/window/launcher_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/window/boot_timing.h"
#include "launcher/window/file_pickers.h"
#include "launcher/setup/image_cache.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_platform.h"
#include "launcher/bindings/launcher_settings_file.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/setup/netplay_handoff.h"
#include "launcher/setup/start_from.h"
#include "launcher/start_from/saves_folder.h"
#include "launcher/window/ui_shell.h"
#include "launcher/window/window_size_file.h"
#include "runtime/env_switch.h"

namespace {

ZorvLauncherStandIn s_stand_in = nullptr;
char s_relaunch_path[512] = {};

// What the window's frame loop ends with (the model's exit request).
enum LoopResult { kLoopPlay = 1, kLoopClose = 2, kLoopRebuilt = 3 };

void copy_out(char* out, size_t size, const char* text) {
    if (out != nullptr && size > 0) std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

}  // namespace

extern "C" int zorv_launcher_run_window(const char* window_title, ZorvLauncherCSettings* settings,
                                        const ZorvLauncherCGameInfo* game_info, const char*, const char* disc_path,
                                        char* chosen_image, size_t chosen_image_size) {
    s_relaunch_path[0] = '\0';
    if (launcher_file_picker_selftest() != 0) return ZORV_LAUNCHER_GO_ON;
    const char* handoff = env_switch_text("ZORV_NETPLAY_LAUNCH");
    if (handoff != nullptr && handoff[0] != '\0') {
        return launcher_netplay_handoff(handoff, settings, game_info, disc_path, chosen_image, chosen_image_size);
    }
    launcher_boot_timing_mark("vui:run_window:enter");
    const std::string size_file =
        launcher_window_size::path_for(game_info != nullptr ? game_info->settings_path : nullptr);
    int width = 0;
    int height = 0;
    launcher_window_size::read(size_file, &width, &height);
    const bool windowed = s_stand_in == nullptr;
    LauncherPlatform platform{};
    if (windowed) {
        if (launcher_platform_open(&platform, window_title, width, height) == 0) return ZORV_LAUNCHER_GO_ON;
        launcher_platform_set_icon(&platform, game_info != nullptr ? game_info->window_icon_path : nullptr);
    }

    if (settings != nullptr && (game_info == nullptr || game_info->game_running == 0)) {
        launcher_settings_load(settings, game_info);
    }
    static LauncherModel model;  // large; one launcher window per process
    launcher_model_init(&model, settings, game_info, disc_path);
    model.config_ini_supported = launcher_settings_supported(game_info) != 0;
    launcher_binds_load(&model, game_info != nullptr ? game_info->settings_path : nullptr,
                        game_info != nullptr ? game_info->keybinds_path : nullptr);
    const ZorvLauncherCSettings baseline = model.settings;
    const bool start_from = launcher_model_start_from_available(&model) != 0;
    if (start_from) psx_start_from_load(&model, launcher_exe_folder().c_str(), psx_start_from_saves_folder());
    launcher_boot_timing_mark("vui:model+binds_ready");

    const LauncherTheme theme = launcher_theme_by_name(game_info != nullptr ? game_info->platform_id : nullptr);
    if (windowed) {
        launcher_backend_run(&platform, &model, &theme);
        launcher_window_size::write(size_file, platform.logical_width, platform.logical_height);
        launcher_platform_close(&platform);
    } else {
        g_th = &theme;
        char picked[1024] = {};
        const int played = s_stand_in(&model.settings, game_info, model.image_path, picked, sizeof picked);
        g_th = nullptr;
        if (played != ZORV_LAUNCHER_PLAY && played != ZORV_LAUNCHER_CLOSED && played != ZORV_LAUNCHER_RELAUNCH &&
            played != ZORV_LAUNCHER_QUIT) {
            return played;  // the stand-in declined the window: its answer goes back untouched
        }
        if (picked[0] != '\0') launcher_model_set_rom(&model, picked);
        if (played == ZORV_LAUNCHER_QUIT) model.quit_flag = true;
        if (model.exit_request == 0) {
            model.exit_request = played == ZORV_LAUNCHER_PLAY       ? kLoopPlay
                                 : played == ZORV_LAUNCHER_RELAUNCH ? kLoopRebuilt
                                                                    : kLoopClose;
        }
        launcher_window_size::write(size_file, width, height);
    }
    launcher_boot_timing_mark("vui:platform_closed");
    if (model.quit_flag) return ZORV_LAUNCHER_QUIT;
    const int loop = model.exit_request;

    if (settings != nullptr) {
        launcher_model_commit(&model, settings);
        if (model.config_ini_supported) launcher_settings_save(settings, &baseline, game_info);
        if (loop != kLoopPlay && loop != kLoopRebuilt) settings->netplay_session = ZorvLauncherCNetplaySession{};
    }
    if (start_from) {
        const bool session = settings != nullptr && settings->netplay_session.active != 0;
        psx_start_from_apply(&model, loop == kLoopPlay && !session ? 0 : 1);
    }
    if (loop != kLoopPlay && loop != kLoopRebuilt) return ZORV_LAUNCHER_CLOSED;
    copy_out(chosen_image, chosen_image_size, model.image_path[0] != '\0' ? model.image_path : disc_path);
    if (loop != kLoopRebuilt) return ZORV_LAUNCHER_PLAY;
    copy_out(s_relaunch_path, sizeof s_relaunch_path, model.rebuilt_program_path);
    return ZORV_LAUNCHER_RELAUNCH;
}

extern "C" int zorv_launcher_relaunch_exe(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0 || s_relaunch_path[0] == '\0') return 0;
    copy_out(buffer, size, s_relaunch_path);
    return 1;
}

extern "C" void zorv_launcher_set_preserve_sdl(int preserve) {
    launcher_platform_set_quit_sdl(preserve == 0);
}

extern "C" int zorv_launcher_parse_cli_args(int* argc, char** argv) {
    if (argc == nullptr || argv == nullptr || *argc < 1) return 0;
    for (int i = 1; i < *argc; ++i) {
        if (argv[i] == nullptr) return 0;
    }
    int result = 0;
    int kept = 1;
    int i = 1;
    for (; i < *argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0) break;
        if (std::strcmp(arg, "--no-launcher") == 0 || std::strcmp(arg, "--skip-launcher") == 0) {
            result = 2;
        } else if (std::strcmp(arg, "--launcher") == 0) {
            result = 1;
        } else {
            argv[kept++] = argv[i];
        }
    }
    for (; i < *argc; ++i) argv[kept++] = argv[i];
    argv[kept] = nullptr;
    *argc = kept;
    return result;
}

extern "C" int zorv_launcher_cli_should_skip(int cli_result, int configured_skip) {
    return cli_result == 2 || (configured_skip != 0 && cli_result != 1) ? 1 : 0;
}

extern "C" void zorv_launcher_set_stand_in(ZorvLauncherStandIn stand_in) { s_stand_in = stand_in; }
