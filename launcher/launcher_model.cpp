// Launcher model: initialisation from the records, settings validation, commit, the PLAY hand-shake,
// image selection, BIOS status and memory cards.
#include "launcher/launcher_model.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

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

bool file_opens(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

}  // namespace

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
    const bool netplay = g != nullptr && g->netplay_enabled != 0 && g->netplay != nullptr;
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
            if (s->assist_keys[i] == 0) s->assist_keys[i] = g->assist_key_defaults[i];
            if (s->assist_pads[i] == 0) s->assist_pads[i] = g->assist_pad_defaults[i];
        }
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
    }
    if (settings != nullptr) {
        m->settings = *settings;
        launcher_settings_validate(m, &m->settings);
    }
    if (game != nullptr && game->default_settings != nullptr) {
        m->defaults = *game->default_settings;
        m->defaults_present = true;
    }
    const char* image = image_hint;
    if (m->roster_count > 0 && m->boot_disc_index >= 0 && (image == nullptr || image[0] == '\0')) {
        image = game->discs[m->boot_disc_index].default_path;
    }
    launcher_model_set_rom(m, image);
    launcher_model_inspect_memcard(m, 0);
    launcher_model_inspect_memcard(m, 1);
    m->progress = -1.0f;
    m->toolchain_auto_download = true;
    m->toolchain_ready = game == nullptr || game->toolchain_step == 0 || game->setup_host == 0;
    launcher_model_refresh_bios_status(m);
    const bool bios_blocks = game != nullptr && game->bios_required != 0 && !m->bios_ready && !m->bios_needs_regen;
    m->setup_open = game != nullptr && game->setup_host != 0 &&
                    (game->setup_required != 0 || m->image_path[0] == '\0' ||
                     std::strcmp(m->image_size_text, "--") == 0 || bios_blocks);
}

extern "C" void launcher_model_commit(LauncherModel* m, ZorvLauncherCSettings* settings) {
    if (m == nullptr || settings == nullptr) return;
    *settings = m->settings;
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
    if (m->game != nullptr && m->game->disc_selection_locked != 0 && m->image_path[0] != '\0') return;
    copy_str(m->image_path, sizeof m->image_path, path);
    std::memset(&m->disc, 0, sizeof m->disc);
    m->image_size_text[0] = '\0';
    if (m->image_path[0] == '\0') return;
    struct stat info {};
    if (stat(m->image_path, &info) != 0 || !file_opens(m->image_path)) {
        copy_str(m->image_size_text, sizeof m->image_size_text, "--");
    } else {
        std::snprintf(m->image_size_text, sizeof m->image_size_text, "%.1f MB",
                      static_cast<double>(info.st_size) / (1024.0 * 1024.0));
    }
    if (m->game != nullptr && m->game->disc_verify != nullptr) {
        ZorvLauncherCDiscVerify answer{};
        if (m->game->disc_verify(m->image_path, &answer) != 0) {
            m->disc = answer;
            m->disc.serial[15] = m->disc.region[7] = m->disc.toc_fingerprint[64] = '\0';
            m->disc.message[159] = m->disc.expected_serials[95] = '\0';
            if (answer.quit_now != 0) {
                m->quit_flag = true;
                m->exit_request = 2;
            }
        }
    }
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
        // A check that fails is a failure, never a file to prepare.
        answer = ZorvLauncherCBiosVerify{};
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
    return m != nullptr && slot >= 0 && slot <= 1 ? m->card_used_mask[slot] : 0;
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
