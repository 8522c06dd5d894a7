// Launcher hand-over: fills the launcher's two records from the run, runs the window and applies what
// the player chose: settings.toml, bios.cfg, disc.cfg and the title's game.toml afterwards.
#include "frontend/game_run/launcher_services/launcher_handover.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "config/disc_and_bios/bios_paths.h"
#include "config/disc_and_bios/disc_choice.h"
#include "config/disc_and_bios/disc_for_run.h"
#include "config/disc_and_bios/disc_roster.h"
#include "config/folders.h"
#include "config/settings/player_settings_apply.h"
#include "devices/cdrom/disc_path.h"
#include "devices/sio/sio.h"
#include "frontend/game_run/device_setup.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/host_menus/settings_unsaved.h"
#include "frontend/game_run/launcher_services/boot_refusal.h"
#include "frontend/game_run/launcher_services/launcher_bios_check.h"
#include "frontend/game_run/launcher_services/launcher_disc_check.h"
#include "frontend/game_run/launcher_services/launcher_disc_prepare.h"
#include "frontend/game_run/launcher_services/launcher_game_info.h"
#include "frontend/game_run/launcher_services/launcher_shortcut_keys.h"
#include "frontend/game_run/launcher_services/launcher_values.h"
#include "frontend/game_run/netplay/netplay_start.h"
#include "frontend/game_run/overlay_worker/overlay_worker_start.h"
#include "frontend/startup/reports/crash_trace.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/config_steps/hotkey_bindings.h"
#include "frontend/startup/config_steps/player_settings_start.h"
#include "launcher/window/boot_timing.h"
#include "launcher/window/launcher_window.h"
#include "launcher/start_from/saves_folder.h"
#include "mods/package_store/selection/player_settings_mod.h"
#include "platform/sdl/sdl3.h"
#include "runtime/bios/bios_module.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/atomic_write.h"
#include "runtime/path_trust.h"
#include "setup/codegen_relaunch.h"
#include "setup/launcher_slots.h"

namespace fs = std::filesystem;
using PSXZorvV4::UserSettings;

namespace {

constexpr int32_t kRewindChord = 1272;
constexpr int32_t kSaveStateMenuChord = 2040;
constexpr int32_t kFastForwardChord = 1528;

// What the hand-over works with between preparation and the result.
struct Handover {
    StartupState* state;
    const char* argv0;
    fs::path program_folder;
    bool bios_choosable;
    UserSettings current;
    std::string launcher_disc;
    bool disc_missing;  // --disc names no file: the launcher shows that path and says so
    std::string title;
    std::string region;
    std::vector<std::string> disc_paths;
    std::vector<ZorvLauncherCDisc> discs;
    std::vector<const char*> languages;
    ZorvLauncherCSettings record;
    ZorvLauncherCGameInfo info;
    std::string shown_cards[2];  // the card paths the record was filled with
    char chosen[1024];
};

constexpr int32_t kServedPlayers = 2;

// The launcher's choices hold for this run either way; the player learns that a file kept none.
void save_cached_path(const char* argv0, const char* name, const fs::path& path) {
    if (!write_cached_path(argv0, name, path)) {
        notice_settings_unsaved(sidecar_cfg_path(argv0, name), psx::atomic_write_last_failure());
    }
}

const PSXZorvV4::RuntimeConfig* runtime_config(const StartupState& state) {
    return state.config ? &state.config->runtime : nullptr;
}

// The Select-button chord of a hotkey, while the title and the player keep the Select-button shortcuts on.
int32_t hotkey_default(int32_t chord) { return player_settings_run_values().select_shortcuts ? chord : 0; }

void copy_text(char* field, size_t size, const std::string& text) {
    std::strncpy(field, text.c_str(), size - 1);
    field[size - 1] = '\0';
}

// A BIOS setting resolved to an existing file, in canonical form; empty when it does not resolve.
fs::path resolved_bios(const std::string& text, const char* argv0) {
    const fs::path resolved = resolve_bios_path(text.c_str(), argv0);
    std::error_code ec;
    if (resolved.empty() || !fs::exists(resolved, ec)) return {};
    const fs::path canonical = fs::weakly_canonical(resolved, ec);
    return ec ? PSXZorvV4::host_absolute(resolved, ec) : canonical;
}

// A BIOS is ready when a registered backend takes its image; without a path, when the build has one.
bool bios_ready(const std::string& path) {
    if (path.empty()) return psx_bios_registry_at(0) != nullptr;
    return bios_backend_for_file(path, nullptr, nullptr) != nullptr;
}

bool multitap_analog_locked_off(const StartupState& state) {
    const PSXZorvV4::RuntimeConfig* r = runtime_config(state);
    if (r == nullptr) return false;
    return (r->multitap_analog_set && !r->multitap_analog) || (r->lock_mode && r->p1_pad_mode == 2);
}

int32_t language_index(const StartupState& state, const std::string& code) {
    const PSXZorvV4::RuntimeConfig* r = runtime_config(state);
    if (r == nullptr) return 0;
    for (size_t i = 0; i < r->languages.size(); ++i) {
        if (r->languages[i].code == code) return static_cast<int32_t>(i);
    }
    return 0;
}

fs::path settings_file(const Handover& h) { return user_dir_from_argv(h.argv0) / "settings.toml"; }

// The player-settings pages save into the file the hand-over saves, over the coming run's values.
void configure_settings_pages(const Handover& h) {
    const StartupState& s = *h.state;
    const GameRunValues& g = game_run_values();
    player_settings_configure(settings_file(h), player_settings_baseline(g.fast_boot, g.bios_hle, s.bios_hle_keep_intro,
                                                                       s.audio_buffer_ms, s.memcard_dir));
}

void prepare_current_settings(Handover& h) {
    StartupState& s = *h.state;
    UserSettings& c = h.current;
    c = s.settings;
    player_settings_merge(c);
    // Hotkeys the file leaves alone show the run's values, the title's direct shortcut among them.
    const HotkeyPadValues& hotkeys = game_run_values().hotkeys;
    if (!c.has_rewind_pad) c.rewind_pad = hotkeys.rewind_pad;
    if (!c.has_save_state_menu_pad) c.save_state_menu_pad = hotkeys.save_state_menu_pad;
    if (!c.has_fast_forward_pad) c.fast_forward_pad = hotkeys.fast_forward_pad;
    if (!c.has_fast_forward_toggle_pad) c.fast_forward_toggle_pad = hotkeys.fast_forward_toggle_pad;
    if (!c.has_fast_forward_speed) c.fast_forward_speed = hotkeys.fast_forward_speed;
    if (!c.has_fast_forward_mode) c.fast_forward_toggle = hotkeys.fast_forward_toggle;
    c.has_volume = true;
    c.volume = host_volume_get();
    if (s.renderer >= 0) c.renderer = s.renderer;
    if (s.options.fullscreen_choice >= 0) c.fullscreen = s.options.fullscreen_choice;

    if (h.bios_choosable) {
        std::string text = s.options.bios_given ? s.options.bios_path : std::string();
        if (text.empty()) text = read_cached_path(h.argv0, "bios.cfg").string();
        if (!text.empty()) {
            c.bios_path = resolved_bios(text, h.argv0);
            c.has_bios_path = !c.bios_path.empty();
        }
        std::error_code ec;
        if (!c.has_bios_path && !fs::exists(sidecar_cfg_path(h.argv0, "bios.cfg"), ec)) {
            if (const fs::path found = discover_retail_bios_near(h.argv0); !found.empty()) {
                c.bios_path = found;
                c.has_bios_path = true;
                save_cached_path(h.argv0, "bios.cfg", found);
                std::fprintf(stderr, "psxzorv: setup adopted retail BIOS %s\n", found.c_str());
            }
        }
    }
    if (!s.chosen_disc.empty()) {
        c.disc_path = s.chosen_disc;
        c.has_disc_path = true;
    }
    if (!s.memcard_dir.empty()) c.memcard_dir = s.memcard_dir;
    if (!s.card1.empty()) c.card1 = s.card1;
    if (!s.card2.empty()) c.card2 = s.card2;
    std::error_code ec;
    h.launcher_disc = s.chosen_disc;
    if (h.launcher_disc.empty()) {
        // The disc that the setup prepared the product for, remembered beside the program.
        const fs::path remembered = read_cached_path(h.argv0, "disc.cfg");
        if (!remembered.empty()) h.launcher_disc = anchor_on_exe_dir(h.argv0, remembered).string();
    }
    if (s.options.disc) {
        const std::string ready = normalize_disc_path_for_launch(*s.options.disc);
        if (fs::exists(ready, ec)) {
            s.chosen_disc = h.launcher_disc = ready;
        } else {
            std::fprintf(stderr, "psxzorv: disc image not found: %s\n", ready.c_str());
            h.launcher_disc = ready;
            h.disc_missing = true;
        }
    }
}

void fill_settings_record(Handover& h) {
    const StartupState& s = *h.state;
    const UserSettings& c = h.current;
    ZorvLauncherCSettings& r = h.record;
    std::memset(&r, 0, sizeof r);
    r.window_scale = launcher_window_scale(c.window_width);
    r.fullscreen = c.fullscreen;
    const bool wide = c.aspect_width == 16 && c.aspect_height == 9;
    r.widescreen = wide ? 1 : 0;
    r.audio_enabled = 1;
    r.audio_freq = 44100;
    r.volume = c.volume;
    for (int player = 0; player < kServedPlayers; ++player) {
        // Player 2's seat takes a keyboard or a gamepad; mouse and GunCon are player 1's.
        const std::string& device = c.pad_device[player];
        r.source[player] = PSXZorvV4::launcher_source_from_device(device, player == 0, player == 0);
        if (r.source[player] == 2 && device != "auto" && device != "gamepad" && device != "controller") {
            copy_text(r.gamepad_guid[player], sizeof r.gamepad_guid[player], device);
        }
    }
    r.deadzone[0] = launcher_deadzone_percent(c.has_pad_deadzone[0] ? c.pad_deadzone[0] : c.deadzone);
    r.pad_mode[0] = c.pad_mode[0];
    r.skip_launcher = c.skip_launcher ? 1 : 0;
    if (c.has_player_name) copy_text(r.netplay_nickname, sizeof r.netplay_nickname, c.player_name);
    r.aspect = launcher_aspect_code(c.aspect_width, c.aspect_height);
    r.window_width = c.window_width;
    r.renderer_index = launcher_renderer(c.renderer, s.config && s.config->offer_vulkan, c.has_renderer);
    r.render_thread = c.render_thread;
    r.present_thread = c.present_thread;
    r.smooth_motion = c.frame_generation;
    r.vsync = launcher_vsync_code(c.vsync);
    r.frame_interp = c.frame_interpolation;
    r.interp_fps = c.frame_interpolation_fps;
    r.assist_pads[0] = launcher_hotkey_code(c.rewind_pad, hotkey_default(kRewindChord));
    r.assist_pads[1] = launcher_hotkey_code(c.save_state_menu_pad, hotkey_default(kSaveStateMenuChord));
    r.assist_pads[2] = launcher_hotkey_code(c.fast_forward_pad, hotkey_default(kFastForwardChord));
    r.assist_pads[3] = launcher_hotkey_code(c.fast_forward_toggle_pad, 0);
    launcher_shortcut_keys(h.argv0, r.assist_keys);
    r.fastforward_speed = launcher_fast_forward_tenths(c.fast_forward_speed);
    r.fastforward_toggle = c.fast_forward_toggle;
    r.skip_fmv = c.auto_skip_fmv;
    r.turbo_loads = c.turbo_loads;
    r.language = language_index(s, c.language);
    if (c.has_bios_path) copy_text(r.bios_path, sizeof r.bios_path, c.bios_path.string());
    const fs::path cards = c.memcard_dir;
    copy_text(r.memcard_path[0], sizeof r.memcard_path[0], (c.has_card1 ? c.card1 : cards / "card1.mcd").string());
    copy_text(r.memcard_path[1], sizeof r.memcard_path[1], (c.has_card2 ? c.card2 : cards / "card2.mcd").string());
    for (int i = 0; i < 2; ++i) h.shown_cards[i] = r.memcard_path[i];
    r.memcard_enabled[0] = c.enable1 ? 1 : -1;
    r.memcard_enabled[1] = c.enable2 ? 1 : -1;
    r.boot_disc_number = c.disc_selected;
    r.multitap = c.multitap;
    r.multitap_analog = c.multitap_analog;
}

void fill_game_info(Handover& h) {
    const StartupState& s = *h.state;
    ZorvLauncherCGameInfo& g = h.info;
    std::memset(&g, 0, sizeof g);
    const PSXZorvV4::GameConfig* config = s.config ? &*s.config : nullptr;
    if (config != nullptr) {
        h.title = config->name;
        h.region = config->region.empty() ? region_label_from_serial(config->id) : config->region;
        for (const auto& language : config->runtime.languages) h.languages.push_back(language.code.c_str());
    }
    ae_vui_set_sidecar_paths(h.argv0);
    // The launcher offers the players the run serves: host input drives the pads of ports 1 and 2.
    const int32_t served = std::clamp<int32_t>(config ? config->players : 1, 1, kServedPlayers);
    ae_fill_psx_launcher_game_info(&g, h.title.c_str(), h.region.c_str(), served,
                                   config && config->offer_vulkan, config && config->runtime.lock_mode,
                                   config && config->runtime.lock_device, config ? config->runtime.p1_pad_mode : 1,
                                   h.languages.data(), static_cast<int32_t>(h.languages.size()));
    const PSXZorvV4::RuntimeConfig* runtime = runtime_config(s);
    g.frame_interp_offered = runtime == nullptr || runtime->offer_frame_interpolation ? 1 : 0;
    g.render_pipeline_offered = runtime == nullptr || runtime->offer_render_pipeline ? 1 : 0;
    if (config != nullptr && config->discs.size() >= 2) {
        for (const fs::path& disc : config->discs) h.disc_paths.push_back(PSXZorvV4::resolve_disc_path(disc.string()).mount_path);
        for (size_t i = 0; i < h.disc_paths.size(); ++i) {
            h.discs.push_back(ZorvLauncherCDisc{static_cast<int32_t>(i + 1), nullptr, h.disc_paths[i].c_str()});
        }
        g.discs = h.discs.data();
        g.disc_count = static_cast<int32_t>(h.discs.size());
    }
    // The converter script beside the program or above it; one above that another user could have
    // planted or changed is passed over.
    const fs::path script_folder = find_upward_trusted(h.program_folder, "tools/prepare_disc.py", path_trust_user());
    std::error_code ec;
    const bool converter =
        !script_folder.empty() && fs::is_regular_file(script_folder / "tools" / "prepare_disc.py", ec);
    ae_prepare_disc_set_folder(converter ? script_folder.c_str() : "");
    if (converter) {
        g.prepare_disc = ae_prepare_disc;
        g.prepare_label = "Convert 2448-byte dump…";
        g.prepare_note =
            "Converts a disc dump with 2,448 bytes per sector (raw sectors with subchannel data) into a "
            "MODE2/2352 .bin/.cue pair with tools/prepare_disc.py, so it can be played.";
    }
}

// BIOS and disc checks before the window opens; what fails them is not offered.
void check_setup(Handover& h) {
    const StartupState& s = *h.state;
    bool bios_ok = false;
    if (h.record.bios_path[0] != '\0') {
        if (bios_ready(h.record.bios_path)) {
            const fs::path resolved = resolved_bios(h.record.bios_path, h.argv0);
            copy_text(h.record.bios_path, sizeof h.record.bios_path, resolved.string());
            bios_ok = !resolved.empty();
        } else {
            h.record.bios_path[0] = '\0';
        }
    } else {
        bios_ok = bios_ready("");
    }
    bool disc_ok = false;
    if (!h.launcher_disc.empty()) {
        std::error_code ec;
        const std::string id = s.config ? s.config->id : std::string();
        const DiscImageCheck check = fs::exists(h.launcher_disc, ec) ? validate_disc_image(h.launcher_disc, id)
                                                                     : DiscImageCheck{};
        disc_ok = check.opened && check.serial_ok;
        if (!disc_ok && !h.disc_missing) h.launcher_disc.clear();
    }
    h.info.setup_required = bios_ok && disc_ok ? 0 : 1;
    h.info.bios_required = psx_bios_has_selectable() || psx_bios_registry_at(0) == nullptr ||
                          psx_bios_module_supported(h.program_folder.c_str());
}

// What the launcher's disc and BIOS checks know of the title and the program: the title id, its
// disc checksum, the program path, the open-BIOS fallback and whether a rebuild can add a BIOS.
void configure_checks(const Handover& h) {
    const StartupState& s = *h.state;
    const PSXZorvV4::GameConfig* config = s.config ? &*s.config : nullptr;
    const bool crc_required = config != nullptr && config->has_disc_crc;
    ae_disc_check_configure(config != nullptr ? config->id.c_str() : "", crc_required ? config->disc_crc : 0,
                            crc_required ? 1 : 0);
    const PSXZorvV4::RuntimeConfig* runtime = runtime_config(s);
    const bool rebuild_adds_bios = h.info.prepare_disc_progress != nullptr || psx_bios_registry_at(0) == nullptr;
    ae_bios_check_configure(h.argv0, runtime == nullptr || runtime->openbios ? 1 : 0, rebuild_adds_bios ? 1 : 0);
}

// A player's device text from the launcher's input source: none, keyboard, mouse, GunCon, the
// chosen gamepad's GUID, or the device text kept when it already names a gamepad.
void take_back_device(const ZorvLauncherCSettings& r, int player, std::string* device) {
    const int kind = r.source[player];
    const std::string gamepad(r.gamepad_guid[player], strnlen(r.gamepad_guid[player], sizeof r.gamepad_guid[player]));
    if (kind == 0) {
        *device = "none";
    } else if (kind == 1) {
        *device = "keyboard";
    } else if (kind == 3) {
        *device = "mouse";
    } else if (kind == 4) {
        *device = "guncon";
    } else if (!gamepad.empty()) {
        *device = gamepad;
    } else if (PSXZorvV4::launcher_source_from_device(*device, false, false) < 2) {
        *device = "gamepad";
    }
}

void take_back_choices(Handover& h, int result) {
    StartupState& s = *h.state;
    UserSettings& c = h.current;
    const ZorvLauncherCSettings& r = h.record;
    c.has_player_name = r.netplay_nickname[0] != '\0' || c.has_player_name;
    c.player_name = std::string(r.netplay_nickname, strnlen(r.netplay_nickname, sizeof r.netplay_nickname));
    if (result == ZORV_LAUNCHER_PLAY && h.chosen[0] != '\0') {
        c.disc_path = h.chosen;
        c.has_disc_path = true;
    }
    if (result == ZORV_LAUNCHER_PLAY && h.discs.size() >= 2 && r.boot_disc_number >= 1) {
        c.disc_selected = r.boot_disc_number;
        c.has_disc_selected = true;
    }
    c.fullscreen = r.fullscreen;
    c.has_fullscreen = true;
    c.skip_launcher = r.skip_launcher != 0;
    c.has_skip_launcher = true;
    launcher_aspect_from_code(r.aspect, &c.aspect_width, &c.aspect_height);
    c.has_aspect_ratio = true;
    c.render_thread = r.render_thread != 0;
    c.present_thread = r.present_thread != 0;
    c.frame_generation = r.smooth_motion != 0;
    c.has_render_thread = c.has_present_thread = c.has_frame_generation = true;
    c.vsync = launcher_vsync_from_code(r.vsync);
    c.has_vsync = true;
    c.frame_interpolation = r.frame_interp != 0;
    c.frame_interpolation_fps = r.interp_fps;
    c.has_frame_interpolation = c.has_frame_interpolation_fps = true;
    c.rewind_pad = launcher_hotkey_code(r.assist_pads[0], hotkey_default(kRewindChord));
    c.save_state_menu_pad = launcher_hotkey_code(r.assist_pads[1], hotkey_default(kSaveStateMenuChord));
    c.fast_forward_pad = launcher_hotkey_code(r.assist_pads[2], hotkey_default(kFastForwardChord));
    c.fast_forward_toggle_pad = launcher_hotkey_code(r.assist_pads[3], 0);
    c.has_rewind_pad = c.has_save_state_menu_pad = c.has_fast_forward_pad = c.has_fast_forward_toggle_pad = true;
    c.fast_forward_speed = launcher_fast_forward_speed(r.fastforward_speed / 10.0);
    c.fast_forward_toggle = r.fastforward_toggle != 0;
    c.has_fast_forward_speed = c.has_fast_forward_mode = true;
    c.auto_skip_fmv = r.skip_fmv != 0;  // kept, not marked as the player's
    c.turbo_loads = r.turbo_loads != 0;
    c.renderer = r.renderer_index;
    c.window_width = r.window_width;
    c.has_renderer = c.has_window_width = true;

    for (int player = 0; player < kServedPlayers; ++player) {
        take_back_device(r, player, &c.pad_device[player]);
        c.has_pad_device[player] = true;
    }
    const PSXZorvV4::RuntimeConfig* config = runtime_config(s);
    c.pad_mode[0] = config && config->lock_mode ? config->p1_pad_mode : r.pad_mode[0];
    c.has_pad_mode[0] = true;
    c.deadzone = c.pad_deadzone[0] = launcher_deadzone_from_percent(r.deadzone[0]);
    c.has_deadzone = c.has_pad_deadzone[0] = true;
    c.volume = r.volume;
    c.has_volume = true;
    host_volume_set(r.volume);

    if (h.bios_choosable && r.bios_path[0] != '\0') {
        const fs::path resolved = resolved_bios(r.bios_path, h.argv0);
        c.bios_path = resolved.empty() ? fs::path(r.bios_path) : resolved;
        c.has_bios_path = true;
    } else {
        c.bios_path.clear();
        c.has_bios_path = false;
    }
    c.enable1 = r.memcard_enabled[0] >= 1;
    c.enable2 = r.memcard_enabled[1] >= 1;
    c.has_enable1 = c.has_enable2 = true;
    c.multitap = r.multitap != 0;
    c.has_multitap = true;
    const bool locked_off = multitap_analog_locked_off(s);
    c.multitap_analog = r.multitap_analog != 0 && !locked_off;
    c.has_multitap_analog = true;
    // Kept in settings.toml with the rest: the title's game.toml is never written.
    sio_set_multitap_analog(c.multitap_analog ? 1 : 0);
    // A card path counts as the player's when it was already set or the player changed it; the one
    // shown from the memory-card folder stays unset.
    if (r.memcard_path[0][0] != '\0' && (c.has_card1 || h.shown_cards[0] != r.memcard_path[0])) {
        c.card1 = r.memcard_path[0];
        c.has_card1 = true;
    }
    if (r.memcard_path[1][0] != '\0' && (c.has_card2 || h.shown_cards[1] != r.memcard_path[1])) {
        c.card2 = r.memcard_path[1];
        c.has_card2 = true;
    }
    if (config && r.language >= 0 && static_cast<size_t>(r.language) < config->languages.size()) {
        c.language = config->languages[static_cast<size_t>(r.language)].code;
        c.has_language = true;
    }
}

void save_current_settings(Handover& h) {
    player_settings_merge(h.current);
    const UserSettings copy = h.current;
    const fs::path path = settings_file(h);
    std::string why;
    if (!PSXZorvV4::save_user_settings(path, copy, true, &why)) notice_settings_unsaved(path, why);
}

// Result 0: the run takes the choices over and the start goes on.
void apply_play(Handover& h) {
    StartupState& s = *h.state;
    UserSettings& c = h.current;
    StartupOptions& o = s.options;
    player_settings_merge(c);
    apply_extra_player_settings(c, s.bios_hle_keep_intro, s.audio_buffer_ms);
    apply_fov_scale(c);
    apply_input_feel(c);
    // The window, vsync and pipeline choices made in the launcher count for this run too, not only
    // for the next start.
    apply_presentation_choices(c);
    // In the order of a start from the saved files: the bindings, then the Select-shortcut switch.
    apply_hotkey_settings(c);
    apply_player_input_values();
    game_run_values().player2_device = c.pad_device[1];
    if (c.has_memcard_dir && !o.memcard_dir) s.memcard_dir = anchor_card_path(h.argv0, c.memcard_dir).string();
    c.auto_skip_fmv = false;
    c.turbo_loads = false;
    s.renderer = c.renderer;
    o.fullscreen_choice = c.fullscreen;
    if (c.has_bios_path) {
        o.bios_path = c.bios_path.string();
        o.bios_given = true;
        save_cached_path(h.argv0, "bios.cfg", c.bios_path);
        store_shared_retail_bios(c.bios_path);
    } else {
        o.bios_path = "bios/openbios.bin";
        o.bios_given = false;
        save_cached_path(h.argv0, "bios.cfg", {});
    }
    if (c.has_disc_path) {
        s.chosen_disc = normalize_disc_path_for_launch(c.disc_path.string());
        save_cached_path(h.argv0, "disc.cfg", s.chosen_disc);
    }
    if (c.has_card1) s.card1 = anchor_card_path(h.argv0, c.card1).string();
    if (c.has_card2) s.card2 = anchor_card_path(h.argv0, c.card2).string();
    s.settings = c;
    save_current_settings(h);
    netplay_take_launcher_session(s, h.record.netplay_session);
}

int end_start(int status) {
    overlay_worker_join_dropping_failure();
    SDL_Quit();
    return status;
}

}  // namespace

int launcher_handover(StartupState& state) {
    static Handover h;  // the records stay alive while the launcher runs
    h = Handover{};
    h.state = &state;
    h.argv0 = state.argc > 0 ? state.argv[0] : "";
    h.program_folder = exe_dir_from_argv(h.argv0);
    h.bios_choosable = psx_bios_has_selectable() || psx_bios_registry_at(0) == nullptr ||
                       psx_bios_module_supported(h.program_folder.c_str());
    configure_settings_pages(h);
    prepare_current_settings(h);
    fill_settings_record(h);
    fill_game_info(h);
    check_setup(h);
    const bool playable = h.info.setup_required == 0;
    psx_game_codegen_setup_apply(&h.info);
    // This program runs the disc's code itself where no generated sources are built in, so a game
    // project without them (the clone's project/) never stands between the player and a playable
    // disc: psxzorv-setup offers the generation. With no disc known yet the wizard still asks for
    // one, but over a launcher that can play it, so Esc leaves the launcher open.
    if (psx_game_codegen_setup_forced() == 0) {
        h.info.sources_missing = 0;
        if (playable) h.info.setup_required = 0;
    }
    launcher_offer_bios_prepare(&h.info, psx_bios_module_supported(h.program_folder.c_str()) != 0);
    configure_checks(h);
    take_boot_refusal();
    const std::string window_title = (h.title.empty() ? "PSX" : h.title) + " - Launcher";

    // Save states and replays live under the memory-card folder, where the start-from list looks.
    psx_start_from_set_saves_folder(state.memcard_dir.c_str());
    launcher_boot_timing_mark("host:setup_checks_done");
    std::memset(h.chosen, 0, sizeof h.chosen);
    launcher_boot_timing_mark("host:before_run_window");
    const int result = zorv_launcher_run_window(window_title.c_str(), &h.record, &h.info, h.program_folder.c_str(),
                                                h.launcher_disc.c_str(), h.chosen, sizeof h.chosen);
    launcher_boot_timing_mark("host:after_run_window");

    switch (result) {
        case ZORV_LAUNCHER_QUIT:
            return end_start(1);
        case ZORV_LAUNCHER_RELAUNCH:
            std::printf("psxzorv: relaunch after generate/rebuild\n");
            std::fflush(stdout);
            psx_crash_trace_set_exit_origin("setup_relaunch");
            overlay_worker_join_dropping_failure();
            psx_game_codegen_relaunch_or_exit(h.chosen[0] != '\0' ? h.chosen : h.launcher_disc.c_str());
        case ZORV_LAUNCHER_CLOSED:
            take_back_choices(h, result);
            save_current_settings(h);
            std::printf("psxzorv: launcher closed; exiting.\n");
            std::fflush(stdout);
            psx_crash_trace_set_exit_origin("launcher_closed");
            return end_start(0);
        case ZORV_LAUNCHER_PLAY:
            take_back_choices(h, result);
            apply_play(h);
            state.played_from_launcher = true;
            state.record_replay_from_boot = h.record.record_replay > 0;
            return -1;
        default:
            // No window opened (no display): nobody chose a disc, so a run without one is refused.
            state.launcher_unavailable = true;
            return -1;
    }
}

int run_launcher(StartupState& state) {
    // The launcher holds the card folder from its start: a second copy on the same folder says so
    // at once instead of opening a launcher whose PLAY would be refused.
    if (!take_program_set_lock(state)) return 1;
    launcher_boot_timing_mark("host:before_sdl_init");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD) != 0) {
        std::fprintf(stderr, "psxzorv: the launcher cannot open: %s\n", SDL_GetError());
        state.launcher_unavailable = true;
        return -1;
    }
    launcher_boot_timing_mark("host:after_sdl_init");
    zorv_launcher_set_preserve_sdl(1);
    return launcher_handover(state);
}
