// What the in-game menu is told about the running game: offers, texts, the disc roster of the run
// and the mods, from the values stored when the menu was attached.
#include "frontend/menu_host/menu_game_info.h"

#include <string>

#include "config/folders.h"
#include "frontend/game_run/launcher_services/launcher_disc_check.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "mods/package_store/selection/launcher_provider.h"
#include "mods/package_store/selection/player_settings_mod.h"

namespace {

const char* const kRendererLabels[] = {"Software", "OpenGL", "Vulkan"};

std::string s_title;
std::string s_disc_path;
std::string s_config_path;
std::string s_keybinds_path;
int s_lock_mode = 0;
int s_lock_device = 0;
int s_pad_mode = 0;
ZorvLauncherCDisc s_disc{};  // the one-disc roster handed out

}  // namespace

extern "C" void menu_game_info_store(const char* argv0, const char* disc_path, int lock_mode, int lock_device,
                                     int pad_mode) {
    const std::filesystem::path& data = psx_data_dir();
    const std::filesystem::path base = data.empty() ? exe_dir_from_argv(argv0 != nullptr ? argv0 : "") : data;
    s_title = game_run_values().title_name;
    s_disc_path = disc_path != nullptr ? disc_path : "";
    s_config_path = (base / "config.ini").string();
    s_keybinds_path = (base / "keybinds.ini").string();
    s_lock_mode = lock_mode != 0 ? 1 : 0;
    s_lock_device = lock_device != 0 ? 1 : 0;
    s_pad_mode = pad_mode;
}

extern "C" void menu_game_info_locks(int* lock_mode, int* lock_device, int* pad_mode) {
    if (lock_mode != nullptr) *lock_mode = s_lock_mode;
    if (lock_device != nullptr) *lock_device = s_lock_device;
    if (pad_mode != nullptr) *pad_mode = s_pad_mode;
}

extern "C" void menu_host_launcher_game_info(ZorvLauncherCGameInfo* info) {
    if (info == nullptr) return;
    ZorvLauncherCGameInfo& g = *info;
    const GameRunValues& run = game_run_values();
    g.title = s_title.c_str();
    g.widescreen_offered = 0;
    g.player_count = 1;
    g.system_name = "PLAYSTATION";
    g.platform_id = "psx";
    g.settings_path = s_config_path.c_str();
    g.keybinds_path = s_keybinds_path.c_str();
    g.analog_allowed = 1;
    g.pad_modes_offered = s_lock_mode ? 0 : 1;
    g.analog_policy = s_lock_mode ? s_pad_mode : 0;
    g.single_controller_page = s_lock_device;
    g.aspect_choices = 0;
    g.window_size_offered = 1;
    g.renderer_offered = 1;
    g.internal_resolution_offered = 0;
    g.antialiasing_offered = 0;
    g.texture_filter_offered = 0;
    g.screen_kind_offered = 0;
    g.frame_interp_offered = run.offer_frame_interpolation ? 1 : 0;
    g.spu_hq_offered = 0;
    g.skip_fmv_offered = 0;
    g.bios_required = 1;
    g.coarse_deadzone = 1;
    g.media_noun = "Disc";
    g.disc_verify = ae_disc_verify;
    g.renderer_labels = kRendererLabels;
    g.renderer_count = run.offers_vulkan ? 3 : 2;
    g.mod_provider = player_settings_wrap_provider(PSXZorvV4::mod_runtime_launcher_provider());
    g.rewind_offered = 0;
    g.vsync_offered = 1;
    g.fmv_filter_offered = 0;
    s_disc = ZorvLauncherCDisc{1, "Game disc", s_disc_path.c_str()};
    g.discs = &s_disc;
    g.disc_count = s_disc_path.empty() ? 0 : 1;
    g.scanlines_offered = 0;
    g.render_pipeline_offered = 1;
    g.hide_linear_filter = 1;
    g.vrr_offered = 1;
    g.hide_smooth_motion = 0;
    g.mouse_allowed = 1;
    g.guncon_allowed = 1;
    g.negcon_offered = 1;
}
