// Attaching the in-game menu provider, its input sink and draw hook, and the service that applies
// what the menu posted, once per vblank and in every turn of the host pause loop.
#include "frontend/menu_host/menu_host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/settings/user_settings.h"
#include "devices/input/host_input_sink.h"
#include "devices/input/host_pause.h"
#include "devices/input/host_ui_capture.h"
#include "devices/input/input_config.h"
#include "devices/input/keybinds.h"
#include "devices/input/menu_provider.h"
#include "frontend/disc_tray/disc_tray.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/input/host_keymap.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/host_menus/settings_unsaved.h"
#include "frontend/frame_loop/relaunch.h"
#include "frontend/frame_loop/host_menus/runtime_menu.h"
#include "frontend/frame_loop/presenting/video_resolution.h"
#include "frontend/game_run/netplay/netplay_glue.h"
#include "frontend/menu_host/menu_game_info.h"
#include "frontend/menu_host/menu_launcher_settings.h"
#include "gpu/backend.h"
#include "launcher/runtime_ui/psx_menu_provider.h"
#include "gpu/opengl/presenting/host_overlay_draw.h"
#include "mods/package_store/selection/feature_options.h"
#include "state/netplay.h"

namespace {

constexpr int kModChangesPerService = 32;

const PsxMenuProvider* s_provider = nullptr;
bool s_pause_pushed = false;
int s_default_selection = 0;
std::string s_argv0;
std::string s_assets_dir;
std::string s_settings_path;
PsxMenuHost s_host{};  // the table with the attach-time data slots filled

// settings.toml takes the antialiasing and dithering the menu chose (a value below 0: unchanged).
// A file that cannot be read is left as it is; a failed save keeps the old file.
void remember_picture_choices(int antialiasing, int dithering) {
    if (s_settings_path.empty()) return;
    PSXZorvV4::UserSettings settings = PSXZorvV4::load_user_settings(s_settings_path);
    if (settings.parse_failed) return;
    if (antialiasing >= 0) {
        settings.player_setting_values["video.antialiasing_mode"] =
            antialiasing == 0 ? "off" : antialiasing == 1 ? "fxaa" : "fxaa_hq";
    }
    if (dithering >= 0) settings.player_setting_values["video.dithering"] = dithering == 0 ? "off" : dithering == 1 ? "on" : "fine";
    std::string why;
    if (!PSXZorvV4::save_user_settings(s_settings_path, settings, true, &why)) {
        notice_settings_unsaved(s_settings_path, why);
    }
}

bool provider_open() { return s_provider != nullptr && s_provider->is_open != nullptr && s_provider->is_open(s_provider->user) != 0; }

void provider_set_open(int open) {
    if (s_provider != nullptr && s_provider->set_open != nullptr) s_provider->set_open(s_provider->user, open);
}

bool blocked() {
    const FrameLoopServices* s = frame_services();
    return savestate_menu_is_open() != 0 || (s->rewind_is_open != nullptr && s->rewind_is_open() != 0);
}

void exit_origin(const char* origin) {
    const FrameLoopServices* s = frame_services();
    if (s->set_exit_origin != nullptr) s->set_exit_origin(origin);
}

void shutdown() {
    const FrameLoopServices* s = frame_services();
    if (s->shutdown_runtime != nullptr) s->shutdown_runtime();
}

void pop_pause() {
    if (!s_pause_pushed) return;
    psx_host_pause_pop();
    s_pause_pushed = false;
}

void serve_exit(int request) {
    if (request == 1) {
        if (psx_netplay_active()) {
            netplay_soft_exit("menu_quit");
            return;
        }
        exit_origin("menu_quit");
        shutdown();
        std::exit(0);
    }
    if (request == 2) {
        menu_host_clear_pause();
        pop_pause();
        provider_set_open(0);
        if (psx_netplay_active()) {
            netplay_soft_exit("menu_to_frontend");
            return;
        }
        std::printf("psxzorv: in-game menu -> relaunch to the launcher\n");
        std::fflush(stdout);
        exit_origin("menu_to_launcher");
        shutdown();
        ovl_relaunch_to_launcher();
        std::fprintf(stderr, "psxzorv: relaunch failed (%s)\n", std::strerror(errno));
        std::exit(0);
    }
    if (request == 3) {
        std::printf("psxzorv: in-game menu -> relaunch into the game\n");
        std::fflush(stdout);
        exit_origin("menu_relaunch");
        shutdown();
        std::fprintf(stderr, "psxzorv: relaunching\n");
        if (menu_host_take_clean_start()) ovl_relaunch_request_clean_start();
        ovl_relaunch_into_game();
        std::fprintf(stderr, "psxzorv: relaunch failed (%s)\n", std::strerror(errno));
        std::exit(0);
    }
}

void apply_mod_changes() {
    static char changes[kModChangesPerService][4][128];
    int total = 0;
    for (int n; (n = menu_host_take_mod_changes(changes, kModChangesPerService)) > 0; total += n) {
        for (int i = 0; i < n; ++i) {
            const char* package = changes[i][0];
            const char* feature = changes[i][1];
            const char* option = changes[i][2];
            const char* value = changes[i][3];
            if (option[0] != '\0') {
                psx_mod_feature_set_option(package, feature, option, value);
                psx_mod_set_option_live(package, feature, option, value);
            } else {
                psx_mod_feature_enable(package, feature, std::strcmp(value, "true") == 0 ? 1 : 0);
            }
        }
    }
    if (total > 0) psx_mod_save_selection();
}

}  // namespace

extern "C" void zorv_overlay_setup(const char* argv0, const char* disc_path, int lock_mode, int lock_device,
                                   int pad_mode) {
    if (s_provider != nullptr || gr_backend() != GR_BACKEND_OPENGL || frame_loop_headless()) return;
    const char* env = std::getenv("PSX_OVERLAY");
    if (env != nullptr && env[0] == '0') return;
    const PsxMenuProvider* provider = psx_menu_provider();
    int default_selection = 0;
    if (provider == nullptr) {
        provider = zorv_ui_psx_menu_provider();
        default_selection = 1;
    }
    if (provider == nullptr || provider->attach == nullptr) return;
    s_argv0 = argv0 != nullptr ? argv0 : "";
    const size_t slash = s_argv0.find_last_of('/');
    s_assets_dir = (slash == std::string::npos ? std::string(".") : s_argv0.substr(0, slash)) + "/assets";
    menu_game_info_store(argv0, disc_path, lock_mode, lock_device, pad_mode);
    menu_host_refresh_mirror();
    s_host = *menu_host_table();
    s_host.assets_dir = s_assets_dir.c_str();
    s_host.default_selection = default_selection;
    if (provider->attach(provider->user, frame_window_get(), SDL_GL_GetCurrentContext(), &s_host) == 0) return;
    s_provider = provider;
    s_default_selection = default_selection;
    psx_host_set_input_sink(ovl_sink, nullptr);
    psx_host_overlay_set_draw_cb(ovl_draw, nullptr);
    psx_runtime_menu_set_fallback_enabled(0);
    std::printf("psxzorv: in-game menu ready (%s)\n", provider->name != nullptr ? provider->name : "provider");
}

extern "C" int ovl_sink(const SDL_Event* event, void*) {
    if (s_provider == nullptr || event == nullptr || s_provider->event == nullptr) return 0;
    const bool open = provider_open();
    if (s_provider->set_open == nullptr || event->type != SDL_EVENT_KEY_DOWN) {
        return s_provider->event(s_provider->user, event);
    }
    const SDL_Keycode key = sdl_event_key(*event);
    const SDL_Scancode scancode = sdl_event_scancode(*event);
    const uint32_t mods = sdl_event_mod(*event);
    const bool menu_key = host_keymap_match_event(HOST_KEY_OPEN_LAUNCHER, key, scancode, mods) ||
                          host_keymap_match_event(HOST_KEY_RUNTIME_MENU, key, scancode, mods);
    if (!menu_key) {
        const bool ctrl_l = key == SDLK_l && (mods & KMOD_CTRL) != 0;
        if (key == SDLK_F1 || key == SDLK_F10 || ctrl_l) return open ? 1 : 0;
        return s_provider->event(s_provider->user, event);
    }
    if (host_keymap_match_event(HOST_KEY_QUICK_SAVE, key, scancode, mods) ||
        host_keymap_match_event(HOST_KEY_QUICK_LOAD, key, scancode, mods)) {
        if (!sdl_event_repeat(*event)) {
            host_osd_push("Hotkey conflict: change the menu or quick-state binding in Settings", 2500);
        }
        return 1;
    }
    if (!sdl_event_repeat(*event) && !blocked()) provider_set_open(open ? 0 : 1);
    return 1;
}

extern "C" void ovl_draw(int32_t width, int32_t height, void*) {
    if (s_provider != nullptr && s_provider->draw != nullptr) s_provider->draw(s_provider->user, width, height);
}

extern "C" void menu_host_apply_picture_choices(int antialiasing, int dithering) {
    if (antialiasing < 0 && dithering < 0) return;
    host_look_set_player_choice(antialiasing, dithering);
    remember_picture_choices(antialiasing, dithering);
}

extern "C" void host_pause_service(void) {
    if (s_provider == nullptr) return;
    menu_host_refresh_mirror();
    MenuHostRequests r{};
    menu_host_take_requests(&r);
    SDL_Window* window = frame_window_get();
    if (r.window_scale != 0) menu_host_size_window(window, r.window_scale);
    if (r.volume >= 0) host_volume_set(r.volume);
    if (r.port_swap >= 0 && r.port_swap != controller_ports_swapped()) controller_port_swap_toggle();
    if (r.reinsert) {
        const int result = psx_disc_tray_cycle(0, DISC_TRAY_ORIGIN_MENU);
        host_osd_push(result == DISC_TRAY_OK ? "Current disc reinserted" : "Disc changes are unavailable in this game mode.",
                      1800);
    }
    menu_host_apply_picture_choices(r.antialiasing, r.dithering);
    if (r.has_resolution) {
        psx_host_enh_request_resolution(r.resolution);
        psx_host_enh_apply_resolution_live();
    }
    if (r.disc_insert != 0) {
        const int result = psx_disc_tray_cycle(r.disc_insert, DISC_TRAY_ORIGIN_MENU);
        if (result != DISC_TRAY_OK) {
            host_osd_push("Disc unavailable. Check files and choose again.", 5000);
            provider_set_open(1);
        }
        std::printf("psxzorv: in-game menu disc %d -> %d\n", r.disc_insert, result);
    }
    const bool open = provider_open();
    psx_host_set_ui_capture(open ? 1 : 0);
    if (r.pause_wanted && open) {
        if (!s_pause_pushed) s_pause_pushed = psx_host_pause_push("overlay") != 0;
    } else {
        pop_pause();
    }
    if (r.has_video) psx_video_apply_live(&r.video);
    if (r.has_launcher) menu_host_apply_launcher_settings(r.launcher, s_settings_path);
    apply_mod_changes();
    if (r.savestate != 0) savestate_submit_slot((r.savestate & 0xFF) - 1, (r.savestate >> 8) & 1);
    if (r.reload_bindings) {
        std::string keybinds;
        keybinds_anchor(&keybinds, s_argv0.c_str());
        psx_keybinds_init(keybinds.c_str());
        load_input_config(s_argv0.c_str());
        load_host_keymap(s_argv0.c_str());
    }
    menu_host_refresh_mirror();
    if (r.exit != 0) serve_exit(r.exit);
}

extern "C" int menu_host_attached(void) { return s_provider != nullptr ? 1 : 0; }
extern "C" int menu_host_default_selection(void) { return s_provider != nullptr ? s_default_selection : 0; }
extern "C" int menu_host_open(void) { return provider_open() ? 1 : 0; }
extern "C" int menu_host_pause_pushed(void) { return s_pause_pushed ? 1 : 0; }
extern "C" const char* menu_host_provider_name(void) {
    return s_provider != nullptr && s_provider->name != nullptr ? s_provider->name : nullptr;
}

extern "C" void menu_host_set_settings_path(const char* path) { s_settings_path = path != nullptr ? path : ""; }

extern "C" void menu_host_detach(void) {
    if (s_provider == nullptr) return;
    pop_pause();
    psx_host_set_input_sink(nullptr, nullptr);
    psx_host_overlay_set_draw_cb(nullptr, nullptr);
    if (s_provider->detach != nullptr) s_provider->detach(s_provider->user);
    s_provider = nullptr;
    s_default_selection = 0;
}
