// settings.toml writer (canonical layout, run overrides kept out).
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include <toml.hpp>

#include "config/folders.h"
#include "config/settings/player_settings.h"
#include "config/toml_read.h"
#include "config/settings/user_settings.h"
#include "config/settings/user_settings_overrides.h"
#include "runtime/atomic_write.h"

namespace fs = std::filesystem;

namespace PSXZorvV4 {

namespace {

// A TOML basic string; control characters are escaped so the file always parses again.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

const char* flag(bool value) { return value ? "true" : "false"; }

std::string stream_number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// `form` when it reads back as `value`; otherwise the shortest text that does, kept a TOML float.
std::string exact_number(const std::string& form, double value) {
    const double back = std::strtod(form.c_str(), nullptr);
    if (back == value || (std::isnan(back) && std::isnan(value))) return form;
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::string shortest(text, end);
    if (shortest.find_first_of(".e") == std::string::npos) shortest += ".0";
    return shortest;
}

void line(std::string& out, const char* prefix, const std::string& value) { out += prefix + value + "\n"; }

bool has_player_lines(const UserSettings& s, const char* table) {
    for (const PlayerSettingSpec& spec : kExtraPlayerSettings) {
        if (std::string(spec.section) != table) continue;
        const auto found = s.player_setting_values.find(player_setting_id(spec));
        if (found != s.player_setting_values.end() && player_setting_valid(spec, found->second)) return true;
    }
    return false;
}

void player_lines(std::string& out, const UserSettings& s, const char* table) {
    for (const PlayerSettingSpec& spec : kExtraPlayerSettings) {
        if (std::string(spec.section) != table) continue;
        const auto found = s.player_setting_values.find(player_setting_id(spec));
        if (found == s.player_setting_values.end() || !player_setting_valid(spec, found->second)) continue;
        const bool bare = spec.kind == PlayerSettingKind::Boolean || spec.kind == PlayerSettingKind::Integer ||
                          spec.kind == PlayerSettingKind::Number;
        out += std::string(spec.key) + " = " + (bare ? found->second : quoted(found->second)) + "\n";
    }
}

void video_lines(std::string& out, const UserSettings& s) {
    out += "[video]\n";
    if (s.has_renderer) line(out, "renderer          = ", quoted(s.renderer == 2 ? "vulkan" : s.renderer == 1 ? "opengl" : "software"));
    if (s.has_window_width) line(out, "window_width      = ", std::to_string(s.window_width));
    if (s.has_fov_scale) line(out, "fov_scale         = ", exact_number(stream_number(s.fov_scale), s.fov_scale));
    if (s.has_auto_skip_fmv) line(out, "auto_skip_fmv     = ", flag(s.auto_skip_fmv));
    if (s.has_fast_boot) line(out, "fast_boot         = ", flag(s.fast_boot));
    if (s.has_bios_hle) line(out, "bios_hle          = ", flag(s.bios_hle));
    if (s.has_fullscreen) line(out, "fullscreen        = ", std::to_string(s.fullscreen));
    if (s.has_low_latency_input) line(out, "low_latency_input = ", flag(s.low_latency_input));
    if (s.has_render_thread) line(out, "render_thread = ", flag(s.render_thread));
    if (s.has_present_thread) line(out, "present_thread = ", flag(s.present_thread));
    if (s.has_frame_generation) line(out, "frame_generation = ", flag(s.frame_generation));
    if (s.has_vsync) {
        const char* name = s.vsync == 0 ? "immediate" : s.vsync < 0 ? "adaptive" : s.vsync == 2 ? "vrr" : "on";
        line(out, "vsync             = ", quoted(name));
    }
    if (s.has_frame_interpolation) line(out, "frame_interpolation = ", flag(s.frame_interpolation));
    if (s.has_frame_interpolation_fps) line(out, "frame_interpolation_fps = ", std::to_string(s.frame_interpolation_fps));
    if (s.has_aspect_ratio) {
        line(out, "aspect_ratio      = ", quoted(std::to_string(s.aspect_width) + ":" + std::to_string(s.aspect_height)));
    }
    if (s.has_adaptive_view) line(out, "adaptive_view     = ", flag(s.adaptive_view));
    player_lines(out, s, "video");
}

void hotkey_lines(std::string& out, const UserSettings& s) {
    if (!(s.has_rewind_pad || s.has_save_state_menu_pad || s.has_fast_forward_speed || s.has_fast_forward_mode ||
          s.has_fast_forward_pad || s.has_fast_forward_toggle_pad)) {
        return;
    }
    out += "\n[hotkeys]\n";
    if (s.has_rewind_pad) line(out, "rewind_pad = ", std::to_string(s.rewind_pad));
    if (s.has_save_state_menu_pad) line(out, "save_state_menu_pad = ", std::to_string(s.save_state_menu_pad));
    if (s.has_fast_forward_speed) {
        double speed = 4;
        if (std::isfinite(s.fast_forward_speed)) {
            speed = s.fast_forward_speed < 1 ? 1 : s.fast_forward_speed > 5 ? 5 : s.fast_forward_speed;
            speed = std::floor(speed * 10 + 0.5) / 10;
        }
        line(out, "fast_forward_speed = ", stream_number(speed));
    }
    if (s.has_fast_forward_mode) line(out, "fast_forward_mode = ", quoted(s.fast_forward_toggle ? "toggle" : "hold"));
    if (s.has_fast_forward_pad) line(out, "fast_forward_pad = ", std::to_string(s.fast_forward_pad));
    if (s.has_fast_forward_toggle_pad) line(out, "fast_forward_toggle_pad = ", std::to_string(s.fast_forward_toggle_pad));
}

void controller_lines(std::string& out, const UserSettings& s) {
    bool any = s.has_multitap || s.has_multitap_analog || s.has_jogcon_force_feedback || s.has_mouse_sensitivity ||
               s.has_mouse_capture || s.has_deadzone || has_player_lines(s, "controller");
    for (int p = 0; p < 5; ++p) any = any || s.has_pad_device[p] || s.has_pad_mode[p] || s.has_pad_deadzone[p];
    if (!any) return;
    out += "\n[controller]\n";
    player_lines(out, s, "controller");
    for (int p = 0; p < 5; ++p) {
        const std::string n = "p" + std::to_string(p + 1);
        if (s.has_pad_device[p]) out += n + "_device = " + quoted(s.pad_device[p]) + "\n";
        if (s.has_pad_mode[p]) {
            out += n + "_mode   = " + quoted(s.pad_mode[p] == 3 ? "negcon" : s.pad_mode[p] == 2 ? "digital" : "analog") + "\n";
        }
        if (s.has_pad_deadzone[p]) out += n + "_deadzone = " + std::to_string(s.pad_deadzone[p]) + "\n";
    }
    if (s.has_multitap) line(out, "multitap  = ", flag(s.multitap));
    if (s.has_multitap_analog) line(out, "multitap_analog = ", flag(s.multitap_analog));
    if (s.has_jogcon_force_feedback) line(out, "jogcon_force_feedback = ", flag(s.jogcon_force_feedback));
    if (s.has_mouse_sensitivity) {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", s.mouse_sensitivity);
        line(out, "mouse_sensitivity = ", exact_number(text, s.mouse_sensitivity));
    }
    if (s.has_mouse_capture) line(out, "mouse_capture = ", flag(s.mouse_capture));
    // Only the dead zone given for all players: player 1's own value would reach players 2 to 5 at
    // the next load.
    if (s.has_deadzone) line(out, "deadzone  = ", std::to_string(s.deadzone));
}

std::string compose(const UserSettings& s, const fs::path& folder) {
    const fs::path& root = user_settings_install_root();
    auto first_rule = [&](const fs::path& p) { return quoted(relative_to_folder(p, folder, {}).string()); };
    auto second_rule = [&](const fs::path& p) { return quoted(relative_to_folder(p, folder, root).string()); };
    std::string out =
        "# psxzorv user settings - written by the launcher. Safe to hand-edit.\n"
        "# Overrides the bundled game.toml; the command line overrides this file.\n\n"
        "settings_format = 2\n\n";
    video_lines(out, s);
    if (has_player_lines(s, "runtime")) {
        out += "\n[runtime]\n";
        player_lines(out, s, "runtime");
    }
    if (s.has_volume || has_player_lines(s, "audio")) {
        out += "\n[audio]\n";
        player_lines(out, s, "audio");
        if (s.has_volume) line(out, "volume = ", std::to_string(s.volume < 0 ? 0 : s.volume > 100 ? 100 : s.volume));
    }
    hotkey_lines(out, s);
    if (s.has_skip_launcher) out += "\n[launcher]\nskip_launcher = " + std::string(flag(s.skip_launcher)) + "\n";
    const bool name = s.has_player_name && !s.player_name.empty();
    const bool lobby = s.has_lobby_url && !s.lobby_url.empty();
    if (name || lobby) {
        out += "\n[netplay]\n";
        if (name) line(out, "player_name = ", quoted(s.player_name));
        if (lobby) line(out, "lobby_url = ", quoted(s.lobby_url));
    }
    if (s.has_bios_path) out += "\n[bios]\npath = " + first_rule(s.bios_path) + "\n";
    if (s.has_disc_path || s.has_disc_selected) {
        out += "\n[disc]\n";
        if (s.has_disc_path) line(out, "path = ", first_rule(s.disc_path));
        if (s.has_disc_selected) line(out, "selected = ", std::to_string(s.disc_selected));
    }
    if (s.has_memcard_dir || s.has_card1 || s.has_card2 || s.has_enable1 || s.has_enable2) {
        out += "\n[memcard]\n";
        if (s.has_memcard_dir) line(out, "dir     = ", second_rule(s.memcard_dir));
        if (s.has_card1) line(out, "card1   = ", second_rule(s.card1));
        if (s.has_card2) line(out, "card2   = ", second_rule(s.card2));
        if (s.has_enable1) line(out, "enable1 = ", flag(s.enable1));
        if (s.has_enable2) line(out, "enable2 = ", flag(s.enable2));
    }
    controller_lines(out, s);
    if (s.has_language) out += "\n[localization]\nlanguage = " + quoted(s.language) + "\n";
    if (s.has_timing_mode || s.has_extra_early || s.has_extra_late) {
        out += "\n[tembrel_timing]\n";
        if (s.has_timing_mode) line(out, "mode = ", quoted(s.timing_mode));
        if (s.has_extra_early) line(out, "extra_early = ", std::to_string(s.extra_early));
        if (s.has_extra_late) line(out, "extra_late = ", std::to_string(s.extra_late));
    }
    return out;
}

size_t first_non_blank(const std::string& text) { return text.find_first_not_of(" \t"); }

bool starts_section(const std::string& text) {
    const size_t at = first_non_blank(text);
    return at != std::string::npos && text[at] == '[';
}

// The key of a "key = value" line, or empty for headers, comments and other lines.
std::string line_key(const std::string& text) {
    const size_t at = first_non_blank(text);
    if (at == std::string::npos || text[at] == '[' || text[at] == '#') return {};
    const size_t equals = text.find('=', at);
    if (equals == std::string::npos) return {};
    std::string key = text.substr(at, equals - at);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    return key;
}

// Puts back, for each overridden key, the value the file on disk held (or drops the line).
std::string keep_overrides_out(const std::string& text, const toml::value& on_disk) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    for (const UserSettingsRunOverride& o : user_settings_run_overrides()) {
        std::string replacement;
        bool has_replacement = false;
        if (on_disk.is_table() && on_disk.contains(o.section)) {
            const toml::value& table = on_disk.at(o.section);
            if (table.is_table() && table.contains(o.key)) {
                replacement = o.key + " = " + toml::format(table.at(o.key), 80, 17);
                while (!replacement.empty() && (replacement.back() == '\n' || replacement.back() == '\r')) {
                    replacement.pop_back();
                }
                has_replacement = true;
            }
        }
        const std::string header = "[" + o.section + "]";
        size_t start = lines.size();
        for (size_t i = 0; i < lines.size(); ++i) {
            const size_t at = first_non_blank(lines[i]);
            if (at != std::string::npos && lines[i].compare(at, header.size(), header) == 0) {
                start = i;
                break;
            }
        }
        if (start == lines.size()) {
            if (has_replacement) lines.insert(lines.end(), {"", header, replacement});
            continue;
        }
        size_t end = start + 1;
        while (end < lines.size() && !starts_section(lines[end])) ++end;
        bool found = false;
        for (size_t i = start + 1; i < end; ++i) {
            if (line_key(lines[i]) != o.key) continue;
            if (has_replacement) {
                lines[i] = replacement;
            } else {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            }
            found = true;
            break;
        }
        if (!found && has_replacement) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(start) + 1, replacement);
    }
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// The text with each byte of 0x80 and above shown as \xNN, for messages.
std::string shown_bytes(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", c);
        out += c >= 0x80 ? std::string(escape) : std::string(1, static_cast<char>(c));
    }
    return out;
}

// settings.toml must be UTF-8 throughout and a TOML string cannot carry other bytes, so a value
// whose text is not UTF-8 (a path named in another encoding) is left out with a message.
std::string drop_lines_not_utf8(const std::string& text) {
    std::string out;
    std::string section;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (starts_section(l)) section = l;
        if (utf8_valid(l)) {
            out += l + "\n";
            continue;
        }
        const size_t equals = l.find('=');
        const std::string value = equals == std::string::npos ? l : l.substr(equals + 1);
        std::fprintf(stderr, "psxzorv: settings.toml %s %s not saved: its text is not UTF-8:%s\n", section.c_str(),
                     line_key(l).c_str(), shown_bytes(value).c_str());
    }
    return out;
}

// Fields the reader derives from an overridden key (p1..p5 dead zones from deadzone, a pad mode from
// pN_analog) keep the values the file gives them.
UserSettings keep_derived_out(const fs::path& path, const UserSettings& settings) {
    UserSettings out = settings;
    const UserSettings on_disk = load_user_settings(path, false);
    for (const UserSettingsRunOverride& o : user_settings_run_overrides()) {
        if (o.section != "controller") continue;
        for (int p = 0; p < 5; ++p) {
            if (o.key == "deadzone") {
                out.has_pad_deadzone[p] = on_disk.has_pad_deadzone[p];
                out.pad_deadzone[p] = on_disk.pad_deadzone[p];
            }
            if (o.key == "p" + std::to_string(p + 1) + "_analog") {
                out.has_pad_mode[p] = on_disk.has_pad_mode[p];
                out.pad_mode[p] = on_disk.pad_mode[p];
            }
        }
    }
    return out;
}

}  // namespace

bool save_user_settings(const fs::path& path, const UserSettings& settings, bool with_run_overrides,
                        std::string* error) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    const bool overrides = with_run_overrides && run_overrides_apply_to(path);
    toml::value on_disk = toml::table{};
    if (overrides && fs::exists(path, ec)) {
        try {
            on_disk = parse_toml_file(path);
        } catch (const std::exception&) {
            on_disk = toml::table{};
        }
    }
    std::string text = compose(overrides ? keep_derived_out(path, settings) : settings, path.parent_path());
    if (overrides) text = keep_overrides_out(text, on_disk);
    text = drop_lines_not_utf8(text);
    // Never write a file that the next start could not read.
    try {
        parse_toml_text(text, path.string());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "psxzorv: settings.toml not saved: %s\n", e.what());
        if (error != nullptr) *error = e.what();
        return false;
    }
    return psx::atomic_write_file(path.string(), text, error);
}

}  // namespace PSXZorvV4
