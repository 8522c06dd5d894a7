// Launcher model: initialisation from the records, settings validation, commit, the PLAY hand-shake,
// image selection, BIOS status and memory cards.
#include "launcher/model/launcher_model.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "launcher/model/card_usability.h"
#include "launcher/model/controller_ops.h"
#include "launcher/setup/image_cache.h"
#include "launcher/model/image_report.h"
#include "launcher/model/launcher_discs.h"
#include "launcher/setup/memcard_format.h"
#include "launcher/setup/password_save.h"
#include "launcher/setup/rom_identify.h"
#include "launcher/model/settings_ops.h"
#include "launcher/setup/setup_sidecars.h"
#include "launcher/model/system_profiles.h"
#include "launcher/setup/transfer_accessory.h"
#include "runtime/folder_write_check.h"

namespace {

constexpr const char* kViewNames[] = {"Dashboard", "Settings", "Controller", "Netplay",
                                      "Mods",      "Assist Tools", "Credits", "Lobby"};
// The generic pad's buttons, for a model without a console of its own.
constexpr const char* kButtonNames[] = {"Up", "Down", "Left", "Right", "A", "B", "X", "Y", "L", "R", "Start", "Select"};
constexpr const char* kHotkeyNames[] = {
    "Fullscreen", "Reset", "Pause", "Pause (dimmed)", "Fast-forward", "Window bigger", "Window smaller",
    "Volume up", "Volume down", "FPS readout", "Toggle renderer", "Solar level up", "Solar level down",
    "Resume live solar", "Rewind", "Save states menu", "Open launcher", "Fast-forward toggle", "Quick save",
    "Quick load", "Toggle scanlines", "Record replay", "Analog button", "Runtime menu", "Swap controller ports",
    "Capture mouse", "Diagnostic capture mark", "Screenshot"};
static_assert(sizeof kHotkeyNames / sizeof kHotkeyNames[0] == kLauncherHotkeyCount);

int32_t clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : value > high ? high : value; }

bool one_of(int32_t value, std::initializer_list<int32_t> set) {
    for (int32_t v : set) {
        if (v == value) return true;
    }
    return false;
}

bool flag(const ZorvLauncherCGameInfo* g, int32_t ZorvLauncherCGameInfo::* field) { return g != nullptr && g->*field != 0; }

int32_t roster_count(const ZorvLauncherCGameInfo* g) {
    if (g == nullptr || g->discs == nullptr || g->disc_count < 1) return 0;
    int32_t n = 0;
    while (n < g->disc_count && n < 8 && g->discs[n].default_path != nullptr && g->discs[n].default_path[0] != '\0') {
        ++n;
    }
    return n;
}

// The BIOS check in use: (path, image, out) -> filled.
int check_bios(const LauncherModel* m, const char* path, ZorvLauncherCBiosVerify* out) {
    std::memset(out, 0, sizeof *out);
    const ZorvLauncherCGameInfo* g = m->game;
    if (g != nullptr && g->bios_verify_ex != nullptr) return g->bios_verify_ex(g->bios_verify_user, path, m->image_path, out);
    if (g != nullptr && g->bios_verify != nullptr) return g->bios_verify(path, out);
    return -1;  // no check at all
}

// The game's list: clamped to it; built-in choices: an offered one stays, else one step down when
// that is offered, else 4:3.
void validate_aspect(LauncherModel* m) {
    int32_t& aspect = m->settings.aspect;
    const ZorvLauncherCGameInfo* g = m->game;
    if (g != nullptr && g->aspect_labels != nullptr && g->aspect_label_count > 0) {
        aspect = clamp(aspect, 0, g->aspect_label_count - 1);
    } else if (launcher_model_aspect_offered(m, aspect) == 0) {
        aspect = launcher_model_aspect_offered(m, aspect - 1) != 0 ? aspect - 1 : 0;
    }
}

bool file_opens(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

// Size text of the selected image; a cartridge image is read whole and identified.
void identify_image(LauncherModel* m) {
    FILE* file = std::fopen(m->image_path, "rb");
    struct stat info {};
    const bool sized = file != nullptr && fstat(fileno(file), &info) == 0 && info.st_size > 0;
    if (sized) {
        std::snprintf(m->image_size_text, sizeof m->image_size_text, "%.2f MB (%ld Mbit)",
                      static_cast<double>(info.st_size) / 1048576.0, static_cast<long>(info.st_size / 131072));
    }
    const bool cartridge = m->profile != nullptr && m->profile->media_is_disc == 0;
    if (cartridge && sized) {
        std::vector<uint8_t> data(static_cast<size_t>(info.st_size));
        if (std::fread(data.data(), 1, data.size(), file) == data.size()) {
            launcher_rom_identify(m, data.data(), data.size());
        } else {
            m->fingerprint_verdict = 6;
            copy_str(m->image_note, sizeof m->image_note, "This file could not be read.");
        }
    } else if (cartridge) {
        m->fingerprint_verdict = 6;
        copy_str(m->image_note, sizeof m->image_note,
                 file == nullptr ? "This file could not be opened. It may have been moved or deleted." : "This file is empty.");
    }
    if (file != nullptr) std::fclose(file);
}

void terminate_disc_texts(ZorvLauncherCDiscVerify* d) {
    d->serial[15] = d->region[7] = d->toc_fingerprint[64] = '\0';
    d->message[159] = d->expected_serials[95] = '\0';
}

// Fills the disc result for the selected image: the game's check, else (disc consoles) the console's;
// with neither, the disc stays unchecked (verdict 0).
void check_disc(LauncherModel* m) {
    const ZorvLauncherCGameInfo* g = m->game;
    const bool game_check = g != nullptr && g->disc_verify != nullptr;
    if (!game_check && m->profile != nullptr && m->profile->media_is_disc == 0) return;
    std::memset(&m->disc, 0, sizeof m->disc);
    if (m->image_path[0] == '\0') return;
    if (game_check) {
        ZorvLauncherCDiscVerify answer{};
        if (g->disc_verify(m->image_path, &answer) == 0) return;
        m->disc = answer;
        terminate_disc_texts(&m->disc);
        if (answer.quit_now != 0) {
            m->quit_flag = true;
            m->exit_request = 2;
        }
        return;
    }
    if (m->profile != nullptr && m->profile->verify_hook != nullptr && m->profile->verify_hook(m, &m->disc) != 0) {
        terminate_disc_texts(&m->disc);
        return;
    }
    std::memset(&m->disc, 0, sizeof m->disc);
}

// Netplay needs the game's switch and its operations table.
bool netplay_on(const ZorvLauncherCGameInfo* g) { return g != nullptr && g->netplay_enabled != 0 && g->netplay != nullptr; }

}  // namespace

extern "C" int launcher_model_netplay_offered(const LauncherModel* m) {
    return m != nullptr && netplay_on(m->game) ? 1 : 0;
}

extern "C" char* copy_str(char* destination, size_t capacity, const char* source) {
    if (destination == nullptr) return nullptr;
    if (capacity == 0) return destination;
    const size_t length = source != nullptr ? strnlen(source, capacity - 1) : 0;
    if (length > 0) std::memmove(destination, source, length);
    destination[length] = '\0';
    return destination;
}

void launcher_settings_validate(LauncherModel* m, ZorvLauncherCSettings* s) {
    const ZorvLauncherCGameInfo* g = m->game;
    const bool netplay = netplay_on(g);
    const int32_t options = netplay ? clamp(g->netplay_option_count, 0, 16) : 0;
    if (s->netplay_option < 0 || s->netplay_option >= options) s->netplay_option = 0;
    m->boot_disc_index = m->roster_count > 0 ? clamp(s->boot_disc_number - 1, 0, m->roster_count - 1) : -1;
    if (!one_of(s->rewind_depth, {50, 100, 150, 200})) s->rewind_depth = 50;
    if (!one_of(s->rewind_interval, {1, 4, 8, 12, 15})) s->rewind_interval = 15;
    if (flag(g, &ZorvLauncherCGameInfo::rom_patch_offered)) {
        s->rom_patch_enabled = s->rom_patch_enabled == 1 && s->rom_patch_path[0] != '\0' ? 1 : 0;
    } else {
        s->rom_patch_enabled = 0;
        s->rom_patch_path[0] = '\0';
    }
    s->patched_source_path[0] = '\0';
    s->patched_sha1[0] = '\0';
    s->patched_crc32[0] = '\0';
    s->fastforward_toggle = s->fastforward_toggle != 0 ? 1 : 0;
    if (s->fastforward_speed < 1) s->fastforward_speed = m->fastforward_min;
    s->fastforward_speed = clamp(s->fastforward_speed, m->fastforward_min, m->fastforward_max);
    if (g != nullptr && g->assist_key_defaults != nullptr && g->assist_pad_defaults != nullptr) {
        const int32_t count = clamp(g->assist_count, 0, 16);
        for (int32_t i = 0; i < count; ++i) {
            m->assist_key_defaults[i] = g->assist_key_defaults[i];
            m->assist_pad_defaults[i] = g->assist_pad_defaults[i];
            if (s->assist_keys[i] == 0) s->assist_keys[i] = g->assist_key_defaults[i];
            if (s->assist_pads[i] == 0) s->assist_pads[i] = g->assist_pad_defaults[i];
        }
    } else {
        std::memcpy(m->assist_key_defaults, s->assist_keys, sizeof m->assist_key_defaults);
        std::memcpy(m->assist_pad_defaults, s->assist_pads, sizeof m->assist_pad_defaults);
    }
    if (flag(g, &ZorvLauncherCGameInfo::scaling_filter_offered)) {
        s->linear_filtering = s->linear_filtering != 0 ? 1 : 0;
        if (s->linear_filtering != 0) s->sharp_fractional = 0;
    }
    if (flag(g, &ZorvLauncherCGameInfo::frame_blend_offered)) s->frame_blend = s->frame_blend != 0 ? 1 : 0;
    if (flag(g, &ZorvLauncherCGameInfo::run_ahead_offered)) s->run_ahead = clamp(s->run_ahead, 0, 4);
    s->record_replay = flag(g, &ZorvLauncherCGameInfo::record_replay_offered) && s->record_replay > 0 ? 1 : 0;
    s->netplay_session = ZorvLauncherCNetplaySession{};
    s->adaptive_view = flag(g, &ZorvLauncherCGameInfo::adaptive_view_offered) && s->adaptive_view != 0 ? 1 : 0;
    // A card slot is on unless its stored value is negative; off is kept as -1 so that it stays off
    // when the record comes back at the next launch.
    for (int32_t& enabled : s->memcard_enabled) enabled = enabled < 0 ? -1 : 1;
    if (s->scanline_strength < 1 || s->scanline_strength > 100) s->scanline_strength = 50;
    if (!one_of(s->fmv_filter, {1, 2, 3, 4})) s->fmv_filter = 4;
    for (int32_t& deadzone : s->deadzone) deadzone = clamp(deadzone, 0, 100);
}

namespace {

// The build tools' state as the setup opens: ready or not, the repair note, an offered update.
void probe_toolchain(LauncherModel* m) {
    const ZorvLauncherCGameInfo* g = m->game;
    m->toolchain_ready = g->toolchain_ready != nullptr && g->toolchain_ready() != 0;
    if (!m->toolchain_ready) {
        const char* note = g->toolchain_repair_note != nullptr ? g->toolchain_repair_note() : nullptr;
        if (note != nullptr && note[0] != '\0') copy_str(m->progress_text, sizeof m->progress_text, note);
        return;
    }
    if (g->toolchain_update_check == nullptr) return;
    char current[64] = {};
    char latest[64] = {};
    m->toolchain_update_available = g->toolchain_update_check(current, sizeof current, latest, sizeof latest) != 0;
    current[63] = latest[63] = '\0';
    copy_str(m->toolchain_current, sizeof m->toolchain_current, current);
    if (m->toolchain_update_available) copy_str(m->toolchain_latest, sizeof m->toolchain_latest, latest);
}

// Player 1's default key names for the first twelve buttons; everything else starts unbound.
void label_default_bindings(LauncherModel* m) {
    static constexpr const char* kP1Defaults[12] = {"Up", "Down", "Left", "Right", "X",     "Z",
                                                    "S",  "A",    "D",    "C",     "Enter", "RShift"};
    const int32_t profile_buttons = m->profile != nullptr ? m->profile->button_count : 12;
    const int32_t buttons = clamp(profile_buttons, 0, 24);
    for (int32_t p = 0; p < 8; ++p) {
        for (int32_t b = 0; b < buttons; ++b) {
            char(*rows)[32] = m->bind_labels[p][b];
            copy_str(rows[0], sizeof rows[0], p == 0 && b < 12 ? kP1Defaults[b] : "(unbound)");
            for (int t = 1; t < 4; ++t) copy_str(rows[t], sizeof rows[t], "(unbound)");
        }
    }
    for (char* hotkey : m->hotkey_labels) hotkey[0] = '\0';
}

}  // namespace

extern "C" void launcher_model_init(LauncherModel* m, const ZorvLauncherCSettings* settings,
                                    const ZorvLauncherCGameInfo* game, const char* image_hint) {
    if (m == nullptr) return;
    std::memset(m, 0, sizeof *m);
    m->game = game;
    m->boot_disc_index = -1;
    if (game == nullptr) {
        copy_str(m->title, sizeof m->title, "Unknown Game");
        m->player_count = 2;
        m->fastforward_min = 2;
        m->fastforward_max = 2;
    } else {
        copy_str(m->title, sizeof m->title, game->title != nullptr ? game->title : "Unknown Game");
        m->player_count = game->player_count == 0 ? 2 : clamp(game->player_count, 1, 8);
        m->roster_count = roster_count(game);
        m->fastforward_min = game->fastforward_min < 1 ? 2 : game->fastforward_min;
        m->fastforward_max = game->fastforward_max < m->fastforward_min ? m->fastforward_min : game->fastforward_max;
        const char* slash = game->settings_path != nullptr ? std::strrchr(game->settings_path, '/') : nullptr;
        const size_t folder = slash != nullptr ? static_cast<size_t>(slash - game->settings_path) + 1 : 0;
        if (folder > 0 && folder < sizeof m->user_dir) copy_str(m->user_dir, folder + 1, game->settings_path);
    }
    if (settings != nullptr) {
        m->settings = *settings;
        launcher_settings_validate(m, &m->settings);
    }
    m->zapper_mouse = m->settings.zapper_mouse > 0;
    m->zapper_crosshair = m->settings.zapper_crosshair > 0;
    if (game != nullptr && game->default_settings != nullptr) {
        m->defaults = *game->default_settings;
        m->defaults_present = true;
    }
    const bool psx_offers = game != nullptr && (game->pad_modes_offered != 0 || game->aspect_choices != 0 ||
                                                game->window_size_offered != 0 || game->renderer_offered != 0 ||
                                                game->bios_required != 0);
    m->profile = launcher_system_profile_for(game != nullptr ? game->system_name : nullptr, game != nullptr, psx_offers);
    m->start_offered = m->profile->start_from_offered != 0;
    m->start_index = -1;
    if (m->profile->max_players > 0) m->player_count = clamp(m->player_count, 1, m->profile->max_players);
    // The room-capacity and default-room queries belong to a netplay table: there is no netplay library.
    m->netplay_room_size = clamp(m->player_count < 1 ? 2 : m->player_count, 2, 8);
    m->netplay_room_flag = false;
    validate_aspect(m);
    launcher_controller_validate(m);
    launcher_transfer_accessory_refresh(m);
    launcher_settings_ops_validate(m);
    const char* image = image_hint;
    if (m->roster_count > 0 && m->boot_disc_index >= 0 && (image == nullptr || image[0] == '\0')) {
        image = game->discs[m->boot_disc_index].default_path;
    }
    char cached[1024];
    // A named image that is not there stays selected, so that the player sees which file is missing.
    struct stat named {};
    const bool named_missing = image != nullptr && image[0] != '\0' && stat(image, &named) != 0;
    if ((game == nullptr || game->disc_selection_locked == 0) && !named_missing &&
        launcher_image_cache_lookup(game != nullptr ? game->image_cache_name : nullptr, image, cached, sizeof cached)) {
        image = cached;
    }
    launcher_model_set_rom(m, image);
    m->disc_selection_locked = game != nullptr && game->disc_selection_locked != 0;
    launcher_model_password_reload(m);
    launcher_model_inspect_memcard(m, 0);
    launcher_model_inspect_memcard(m, 1);
    m->progress = -1.0f;
    m->toolchain_auto_download = true;
    m->toolchain_ready = game == nullptr || game->toolchain_step == 0 || game->setup_host == 0;
    launcher_model_refresh_bios_status(m);
    if (netplay_on(game) && game->netplay_autostart != 0) launcher_model_set_view(m, 3);
    const bool bios_blocks = game != nullptr && game->bios_required != 0 && !m->bios_ready && !m->bios_needs_regen;
    m->setup_open = game != nullptr && game->setup_host != 0 &&
                    (game->setup_required != 0 || m->image_path[0] == '\0' ||
                     std::strcmp(m->image_size_text, "--") == 0 || bios_blocks);
    if (!m->toolchain_ready) probe_toolchain(m);
    label_default_bindings(m);
}

extern "C" void launcher_model_commit(LauncherModel* m, ZorvLauncherCSettings* settings) {
    if (m == nullptr) return;
    if (settings != nullptr) *settings = m->settings;
    const ZorvLauncherCGameInfo* g = m->game;
    const bool rom_media = m->profile != nullptr && m->profile->media_is_disc == 0;
    if (!rom_media || flag(g, &ZorvLauncherCGameInfo::setup_host) || m->roster_count >= 2) return;
    if (m->image_path[0] == '\0' || !file_opens(m->image_path)) return;
    if (launcher_model_rom_has_fingerprint(m) != 0 && m->fingerprint_verdict != 1) return;
    launcher_image_cache_write(g != nullptr ? g->image_cache_name : nullptr, m->image_path);
}

extern "C" void launcher_model_launch_request(LauncherModel* m) {
    if (m != nullptr && m->launch_state == 0) m->launch_state = 1;
}

extern "C" int launcher_model_launch_announced(const LauncherModel* m) { return m != nullptr && m->launch_state != 0; }

extern "C" int launcher_model_launch_due(LauncherModel* m) {
    if (m == nullptr) return 0;
    if (m->launch_state == 1) {
        m->launch_state = 2;  // one frame to draw the announcement
        return 0;
    }
    if (m->launch_state == 2 && m->exit_request == 0) {
        m->launch_state = 3;
        return 1;
    }
    return 0;
}

extern "C" void launcher_model_launch_finish(LauncherModel* m, int ok) {
    if (m != nullptr) m->launch_state = ok ? 3 : 0;
}

extern "C" void launcher_model_set_rom(LauncherModel* m, const char* path) {
    if (m == nullptr) return;
    if (m->disc_selection_locked && (path == nullptr || std::strcmp(path, m->image_path) != 0)) return;
    const bool refused_again = m->disc_refused_by_setup && m->image_path[0] != '\0' && path != nullptr &&
                               std::strcmp(path, m->image_path) == 0;
    m->disc_note_seen[0] = '\0';
    m->disc_note_reveal = 0;
    copy_str(m->image_path, sizeof m->image_path, path);
    m->prepared_image_path[0] = '\0';
    const char* name = m->image_path;
    for (const char* c = m->image_path; *c != '\0'; ++c) {
        if (*c == '/' || *c == '\\') name = c + 1;
    }
    copy_str(m->image_file_name, sizeof m->image_file_name, m->image_path[0] != '\0' ? name : "(none)");
    m->fingerprint_verdict = 0;
    m->image_size_text[0] = '\0';
    m->sha256_hex[0] = m->sha1_hex[0] = m->crc32_hex[0] = '\0';
    m->crc_match = m->sha256_match = m->sha1_match = false;
    m->identified_as[0] = m->image_note[0] = '\0';
    struct stat found {};
    m->image_missing = m->image_path[0] != '\0' && stat(m->image_path, &found) != 0;
    if (m->image_path[0] != '\0') identify_image(m);
    if (m->image_size_text[0] == '\0') copy_str(m->image_size_text, sizeof m->image_size_text, "--");
    launcher_disc_roster_bind(m);
    check_disc(m);
    m->disc_refused_by_setup = refused_again && m->disc.verdict == 3;
    const ZorvLauncherCGameInfo* g = m->game;
    m->msu1_offer = flag(g, &ZorvLauncherCGameInfo::msu1_offered) && g->msu1_patch_path != nullptr &&
                    g->msu1_patch_path[0] != '\0' && m->image_path[0] != '\0' && m->crc_match && !m->msu1_offer_done;
    if (g != nullptr && g->bios_required != 0 && g->bios_verify_ex != nullptr) launcher_model_refresh_bios_status(m);
}

extern "C" void launcher_model_refresh_bios_status(LauncherModel* m) {
    if (m == nullptr) return;
    m->bios_ready = m->bios_retail = m->bios_needs_regen = m->bios_is_open = m->bios_rejected = false;
    m->open_bios_offered = true;
    m->bios_status_text[0] = '\0';
    const ZorvLauncherCGameInfo* g = m->game;
    if (g == nullptr || g->bios_required == 0) {
        m->bios_ready = true;
        return;
    }
    const char* path = m->settings.bios_path;
    ZorvLauncherCBiosVerify probe{};
    const int probed = check_bios(m, "", &probe);
    if (probed < 0) {
        if (path[0] == '\0') {
            m->bios_ready = true;
            copy_str(m->bios_status_text, sizeof m->bios_status_text, "Using OpenBIOS.");
        } else if (file_opens(path)) {
            m->bios_ready = true;
        } else {
            copy_str(m->bios_status_text, sizeof m->bios_status_text, "BIOS file not found.");
        }
        return;
    }
    if (probed != 0) m->open_bios_offered = probe.accepted != 0 || probe.open_bios != 0;
    if (path[0] != '\0') {
        ZorvLauncherCBiosVerify answer{};
        if (check_bios(m, path, &answer) == 0) {
            copy_str(m->bios_status_text, sizeof m->bios_status_text, "BIOS verification failed.");
            return;
        }
        answer.message[159] = '\0';
        m->bios_is_open = answer.open_bios != 0;
        m->bios_ready = answer.accepted != 0 || answer.open_bios != 0;
        m->bios_retail = answer.retail != 0;
        m->bios_needs_regen = answer.needs_regen != 0;
        copy_str(m->bios_status_text, sizeof m->bios_status_text, answer.message);
        return;
    }
    if (probed == 0) {
        copy_str(m->bios_status_text, sizeof m->bios_status_text, "BIOS verification failed.");
        return;
    }
    probe.message[159] = '\0';
    m->bios_is_open = probe.open_bios != 0;
    m->bios_ready = probe.accepted != 0 || probe.open_bios != 0;
    m->bios_retail = probe.retail != 0;
    const bool quiet = probe.message[0] == '\0' && m->bios_ready && g->bios_missing_note == nullptr;
    copy_str(m->bios_status_text, sizeof m->bios_status_text, quiet ? "Using OpenBIOS." : probe.message);
}

extern "C" void launcher_model_request_bios_path(LauncherModel* m, const char* path) {
    if (m == nullptr) return;
    char chosen[512] = {};
    if (path != nullptr && path[0] != '\0') {
        char absolute[PATH_MAX];
        copy_str(chosen, sizeof chosen, realpath(path, absolute) != nullptr ? absolute : path);
    }
    if (std::strcmp(chosen, m->settings.bios_path) == 0) return;
    ZorvLauncherCBiosVerify answer{};
    const int checked = check_bios(m, chosen, &answer);
    if (checked == 0) {
        // A file the check could not judge may still be a BIOS the build lacks: offer preparing it.
        answer = ZorvLauncherCBiosVerify{};
        answer.needs_regen = chosen[0] != '\0' ? 1 : 0;
        copy_str(answer.message, sizeof answer.message, "BIOS verification failed.");
    } else if (checked < 0) {
        answer.accepted = 1;
    }
    answer.message[159] = '\0';
    if (chosen[0] == '\0') {
        m->settings.bios_path[0] = '\0';
        m->bios_confirm_pending = m->bios_uncommitted = false;
        m->bios_pending_path[0] = '\0';
        launcher_model_refresh_bios_status(m);
        launcher_model_write_setup_sidecars(m);
        return;
    }
    if (answer.accepted == 0 && answer.needs_regen == 0) {
        copy_str(m->bios_status_text, sizeof m->bios_status_text,
                 answer.message[0] != '\0' ? answer.message : "That file is not a usable BIOS.");
        m->bios_rejected = true;
        return;
    }
    if (answer.accepted == 0 || answer.needs_regen != 0) {
        copy_str(m->bios_pending_path, sizeof m->bios_pending_path, chosen);
        const char* note = answer.message[0] != '\0'
                               ? answer.message
                               : "This retail BIOS is not compiled into the current build. Generate & rebuild to add it "
                                 "(or Use OpenBIOS).";
        copy_str(m->bios_status_text, sizeof m->bios_status_text, note);
        if (m->setup_open) {
            if (!m->bios_uncommitted) copy_str(m->bios_previous_path, sizeof m->bios_previous_path, m->settings.bios_path);
            m->bios_uncommitted = true;
            copy_str(m->settings.bios_path, sizeof m->settings.bios_path, chosen);
            launcher_model_refresh_bios_status(m);
            if (m->bios_status_text[0] == '\0') copy_str(m->bios_status_text, sizeof m->bios_status_text, note);
        } else {
            m->bios_confirm_pending = true;
        }
        return;
    }
    copy_str(m->settings.bios_path, sizeof m->settings.bios_path, chosen);
    m->bios_confirm_pending = m->bios_uncommitted = false;
    m->bios_pending_path[0] = '\0';
    launcher_model_refresh_bios_status(m);
    launcher_model_write_setup_sidecars(m);
}

extern "C" void launcher_model_set_bios_path(LauncherModel* m, const char* path) {
    if (m == nullptr) return;
    char absolute[PATH_MAX];
    const bool given = path != nullptr && path[0] != '\0';
    copy_str(m->settings.bios_path, sizeof m->settings.bios_path,
             given && realpath(path, absolute) != nullptr ? absolute : given ? path : "");
    m->bios_confirm_pending = m->bios_uncommitted = false;
    m->bios_pending_path[0] = '\0';
    m->bios_previous_path[0] = '\0';
    launcher_model_refresh_bios_status(m);
    launcher_model_write_setup_sidecars(m);
}

extern "C" void launcher_model_bios_confirm_cancel(LauncherModel* m) {
    if (m == nullptr) return;
    m->bios_confirm_pending = false;
    m->bios_pending_path[0] = '\0';
    if (m->bios_step_requested) {
        m->bios_step_requested = false;
        m->setup_open = true;
    }
    launcher_model_refresh_bios_status(m);
}

extern "C" void launcher_model_toggle_memcard(LauncherModel* m, int slot) {
    if (m == nullptr || slot < 0 || slot > 1) return;
    int32_t& enabled = m->settings.memcard_enabled[slot];
    enabled = enabled > 0 ? -1 : 1;
}

extern "C" int launcher_model_memcard_enabled(const LauncherModel* m, int slot) {
    return m != nullptr && slot >= 0 && slot <= 1 && m->settings.memcard_enabled[slot] > 0 ? 1 : 0;
}

extern "C" void launcher_model_inspect_memcard(LauncherModel* m, int slot) {
    if (m == nullptr || slot < 0 || slot > 1) return;
    m->card_used_mask[slot] = 0;
    m->card_valid[slot] = false;
    m->card_inspected[slot] = false;
    const char* path = m->settings.memcard_path[slot];
    // A card the game would leave out of its slot is said under the card, before PLAY.
    if (m->card_note[slot][0] == '\0') launcher_card_unusable_note(path, m->card_note[slot], sizeof m->card_note[slot]);
    if (m->game == nullptr || m->game->memcard_inspect == nullptr || path[0] == '\0') return;
    ZorvLauncherCMemcard card{};
    if (m->game->memcard_inspect(path, &card) == 0) return;
    m->card_inspected[slot] = true;
    m->card_valid[slot] = card.valid != 0;
    for (int i = 0; i < 15; ++i) {
        if (card.used[i] != 0) m->card_used_mask[slot] |= static_cast<uint16_t>(1u << i);
    }
}

extern "C" uint16_t launcher_model_memcard_blocks_used(const LauncherModel* m, int slot) {
    if (m == nullptr || slot < 0 || slot > 1) return 0;
    if (m->card_inspected[slot]) return m->card_used_mask[slot];
    if (m->card_new[slot] || (m->game != nullptr && m->game->memcard_inspect != nullptr)) return 0;
    if (m->profile != nullptr && m->profile->card_probe != nullptr && m->profile->card_probe() != 0) {
        return m->card_used_mask[slot];
    }
    return 0;
}

extern "C" void launcher_model_set_memcard_path(LauncherModel* m, int slot, const char* path) {
    if (m == nullptr || slot < 0 || slot > 1) return;
    copy_str(m->settings.memcard_path[slot], sizeof m->settings.memcard_path[slot], path);
    m->card_new[slot] = false;
    m->card_note[slot][0] = '\0';
    launcher_model_inspect_memcard(m, slot);
}

extern "C" int launcher_model_new_memcard(LauncherModel* m, int slot, const char* path) {
    if (m == nullptr || slot < 0 || slot > 1 || path == nullptr || path[0] == '\0') return 0;
    if (zorvui_memcard_format_file(path) != 0) {
        const int error = errno;
        const char* slash = std::strrchr(path, '/');
        const char* name = slash != nullptr ? slash + 1 : path;
        if (error == EEXIST) {
            std::snprintf(m->card_note[slot], sizeof m->card_note[slot],
                          "No card created: %s already exists and is never replaced. Choose a new name.", name);
        } else {
            std::snprintf(m->card_note[slot], sizeof m->card_note[slot], "No card created: %s could not be written (%s).",
                          name, std::strerror(error));
        }
        return 0;
    }
    m->card_note[slot][0] = '\0';
    copy_str(m->settings.memcard_path[slot], sizeof m->settings.memcard_path[slot], path);
    launcher_model_inspect_memcard(m, slot);
    m->card_new[slot] = true;
    return 1;
}

extern "C" int launcher_model_memcard_slot_count(const LauncherModel* m, int max) {
    const int32_t slots = m != nullptr && m->game != nullptr ? m->game->memcard_slots : 0;
    return slots > 0 && slots < max ? slots : max;
}

extern "C" int launcher_model_dashboard_tabbed(const LauncherModel* m) {
    return m != nullptr && m->profile != nullptr && m->profile->tabbed_dashboard != 0;
}

extern "C" int launcher_model_card_tabs(const LauncherModel* m) {
    if (!launcher_model_dashboard_tabbed(m) || m->profile->card_layout != 2) return 0;
    return m->profile->card_tabs == 1 ? 1 : 2;
}

extern "C" int launcher_model_card_tab(const LauncherModel* m) {
    const int tabs = launcher_model_card_tabs(m);
    return tabs > 0 ? clamp(m->card_tab, 0, tabs - 1) : 0;
}

extern "C" void launcher_model_set_card_tab(LauncherModel* m, int tab) {
    if (m != nullptr) m->card_tab = tab > 0 ? 1 : 0;
}

extern "C" int launcher_model_setup_error_reveal(LauncherModel* m) {
    if (m == nullptr) return 0;
    if (m->job_error[0] == '\0') {
        m->job_error_seen[0] = '\0';
        m->job_error_reveal = 0;
        return 0;
    }
    if (std::strcmp(m->job_error, m->job_error_seen) != 0) {
        copy_str(m->job_error_seen, sizeof m->job_error_seen, m->job_error);
        m->job_error_reveal = 2;
    }
    if (m->job_error_reveal <= 0) return 0;
    --m->job_error_reveal;
    return 1;
}

extern "C" void launcher_model_set_view(LauncherModel* m, int view) {
    if (m == nullptr || view < 0 || view > 9) return;
    const ZorvLauncherCGameInfo* g = m->game;
    const bool netplay = netplay_on(g);
    const bool netplay_view = view == 3 || view == 7 || view == 8 || view == 9;
    if (netplay_view && netplay && !m->netplay_screen) {
        m->netplay_screen = true;
        if (g->netplay_screen_changed != nullptr) g->netplay_screen_changed(1);
    } else if (view == 0 && m->netplay_screen) {
        m->netplay_screen = false;
        if (g != nullptr && g->netplay_screen_changed != nullptr) g->netplay_screen_changed(0);
    }
    m->view = view;
}

extern "C" const char* launcher_view_name(int view) { return view >= 0 && view < 8 ? kViewNames[view] : "?"; }

extern "C" void launcher_model_open_config(LauncherModel* m, int tab) {
    if (m == nullptr) return;
    m->controller_tab = clamp(tab, 0, 7);
    launcher_model_set_view(m, 2);
}

extern "C" int launcher_model_can_restore_defaults(const LauncherModel* m) { return m != nullptr && m->defaults_present; }

extern "C" void launcher_model_request_restore_defaults(LauncherModel* m) {
    if (m != nullptr && m->defaults_present) m->restore_defaults_prompt = true;
}

extern "C" void launcher_model_cancel_restore_defaults(LauncherModel* m) {
    if (m != nullptr) m->restore_defaults_prompt = false;
}

extern "C" void launcher_model_restore_defaults(LauncherModel* m) {
    if (m == nullptr || !m->defaults_present) return;
    const int32_t record_replay = m->settings.record_replay;
    m->settings = m->defaults;
    m->settings.record_replay = record_replay;
    if (!one_of(m->settings.rewind_depth, {50, 100, 150, 200})) m->settings.rewind_depth = 50;
    if (!one_of(m->settings.rewind_interval, {1, 4, 8, 12, 15})) m->settings.rewind_interval = 15;
    m->settings.run_ahead = clamp(m->settings.run_ahead, 0, 4);
    m->restore_defaults_prompt = false;
}

extern "C" void launcher_model_request_skip_toggle(LauncherModel* m) {
    if (m == nullptr) return;
    if (m->settings.skip_launcher != 0) {
        m->settings.skip_launcher = 0;
    } else {
        m->skip_prompt = true;
    }
}

extern "C" void launcher_model_skip_confirm(LauncherModel* m) {
    if (m == nullptr) return;
    m->settings.skip_launcher = 1;
    m->skip_prompt = false;
}

extern "C" void launcher_model_skip_cancel(LauncherModel* m) {
    if (m != nullptr) m->skip_prompt = false;
}

extern "C" const char* launcher_model_user_dir(const LauncherModel* m) { return m != nullptr ? m->user_dir : ""; }

extern "C" const char* launcher_model_data_folder_problem(const LauncherModel* m) {
    static std::string checked;
    static int error = 0;
    const char* folder = launcher_model_user_dir(m);
    if (folder[0] == '\0') return "";
    if (checked != folder) {
        checked = folder;
        error = folder_write_error(checked);
    }
    return error != 0 ? std::strerror(error) : "";
}

extern "C" const char* launcher_button_name(int index) { return index >= 0 && index < 12 ? kButtonNames[index] : "?"; }

extern "C" const char* launcher_hotkey_name(int index) {
    return index >= 0 && index < kLauncherHotkeyCount ? kHotkeyNames[index] : "?";
}

extern "C" float launcher_model_scroll_into_view(float item_top, float item_bottom, float view_top, float view_bottom,
                                                 float margin) {
    const float above = item_top - margin - view_top;
    if (item_bottom + margin > view_bottom) {
        if (above <= 0.0f) return 0.0f;
        const float below = item_bottom + margin - view_bottom;
        return below < above ? below : above;
    }
    return above < 0.0f ? above : 0.0f;  // an item above the view scrolls up
}

extern "C" const char* launcher_model_relay_error_text(const char* code, int guest_unconnected) {
    if (code == nullptr) return nullptr;
    if (std::strcmp(code, "ice_not_connected") == 0) {
        return "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show "
               "connected, remove anyone stuck, and press Play again. Spectators can't join a match carried by the "
               "host.";
    }
    if (std::strcmp(code, "host_relay_unproven") == 0) {
        return "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to "
               "show connected, then press Play again.";
    }
    if (std::strcmp(code, "host_relay_spectators") == 0) {
        return "A match carried by the host can't include spectators. Remove them and press Play again.";
    }
    if (std::strcmp(code, "relay_unavailable") == 0) {
        return guest_unconnected != 0
                   ? "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat to "
                     "show connected and remove any spectators."
                   : "Couldn't start through the host. A guest can't reach your port, or no public endpoint was "
                     "found. Check port forwarding/UPnP and remove any spectators.";
    }
    return nullptr;
}

extern "C" int lps_streq_ci(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return 0;
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const unsigned char x = static_cast<unsigned char>(*a);
        const unsigned char y = static_cast<unsigned char>(*b);
        if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y)) return 0;
    }
    return *a == *b ? 1 : 0;
}
