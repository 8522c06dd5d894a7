// game.toml [launcher], [audio] and [controller]: launcher, sound and pad defaults.
#include <stdexcept>

#include <fmt/format.h>

#include "config/config_values.h"
#include "config/game_toml/runtime_defaults/runtime_config_tables.h"
#include "config/toml_read.h"

namespace PSXZorvV4 {

namespace {

void read_controller(const toml::value& controller, RuntimeConfig& config) {
    auto has = [&](const char* key) { return toml_find(controller, key) != nullptr; };
    auto flag = [&](const char* key, bool& field) {
        if (has(key)) field = toml_bool(controller, key);
    };
    auto analog_mode = [&](const char* key) { return toml_bool(controller, key) ? kPadModeAnalog : kPadModeDigital; };
    auto word_mode = [&](const char* key) { return pad_mode_from_string(toml_string(controller, key), kPadModeAnalog); };
    auto pad_range = [&](const char* key, const char* message) {
        const int64_t value = toml_int(controller, key);
        if (!unsigned_in(value, 0, 32767)) throw std::runtime_error(fmt::format(fmt::runtime(message), value));
        return static_cast<uint32_t>(value);
    };

    if (has("default_analog")) config.p1_pad_mode = config.p2_pad_mode = analog_mode("default_analog");
    if (has("p1_analog")) config.p1_pad_mode = analog_mode("p1_analog");
    if (has("p2_analog")) config.p2_pad_mode = analog_mode("p2_analog");
    if (has("default_mode")) config.p1_pad_mode = config.p2_pad_mode = word_mode("default_mode");
    if (has("p1_mode")) config.p1_pad_mode = word_mode("p1_mode");
    if (has("p2_mode")) config.p2_pad_mode = word_mode("p2_mode");
    for (const char* key : {"default_analog", "p1_analog", "p2_analog", "default_mode", "p1_mode", "p2_mode"}) {
        if (has(key)) config.pad_mode_set = true;
    }
    if (has("p1_device")) {
        config.p1_device = toml_string(controller, "p1_device");
        config.p1_device_set = !config.p1_device.empty();
    }
    if (has("p2_device")) {
        config.p2_device = toml_string(controller, "p2_device");
        config.p2_device_set = !config.p2_device.empty();
    }
    flag("lock_mode", config.lock_mode);
    flag("lock_device", config.lock_device);
    if (has("deadzone")) {
        config.deadzone = pad_range("deadzone", "[controller] deadzone out of range (0..32767): {}");
        config.deadzone_set = true;
    }
    if (has("multitap_port")) {
        const int64_t port = toml_int(controller, "multitap_port");
        if (port != 1 && port != 2) throw std::runtime_error(fmt::format("[controller] multitap_port must be 1 or 2, got {}", port));
        config.multitap_port = static_cast<uint32_t>(port);
        config.multitap_port_set = true;
    }
    if (has("multitap")) {
        config.multitap = toml_bool(controller, "multitap");
        config.multitap_set = true;
    }
    if (has("multitap_analog")) {
        config.multitap_analog = toml_bool(controller, "multitap_analog");
        config.multitap_analog_set = true;
    }
    flag("legacy_pad_config", config.legacy_pad_config);
    if (has("direct_shortcut")) {
        config.direct_shortcut = toml_string(controller, "direct_shortcut");
        const std::string& s = config.direct_shortcut;
        if (s != "rewind" && s != "save_state_menu" && s != "fast_forward" && s != "fast_forward_toggle") {
            throw std::runtime_error(fmt::format(
                "[controller] direct_shortcut must be rewind, save_state_menu, fast_forward or fast_forward_toggle, got '{}'", s));
        }
        if (!has("direct_shortcut_button")) throw std::runtime_error("[controller] direct_shortcut needs direct_shortcut_button");
        config.direct_shortcut_button = toml_string(controller, "direct_shortcut_button");
    }
    flag("select_shortcuts", config.select_shortcuts);
    flag("experimental_jogcon_force_feedback", config.experimental_jogcon_force_feedback);
    flag("experimental_jogcon_force_feedback_invert", config.experimental_jogcon_force_feedback_invert);
    if (has("anti_deadzone")) {
        config.anti_deadzone = pad_range("anti_deadzone", "[controller] anti_deadzone out of range (0..32767): {}");
        config.anti_deadzone_set = true;
    }
}

}  // namespace

void read_launcher_audio_controller(const toml::value& root, RuntimeConfig& config) {
    if (const toml::value* launcher = toml_table(root, "launcher"); launcher && toml_find(*launcher, "quick_controls")) {
        config.quick_controls = toml_bool(*launcher, "quick_controls");
    }
    if (const toml::value* audio = toml_table(root, "audio")) {
        if (toml_find(*audio, "buffer_ms")) {
            const int64_t ms = toml_int(*audio, "buffer_ms");
            if (!unsigned_in(ms, 30, 500)) throw std::runtime_error(fmt::format("[audio] buffer_ms out of range (30..500): {}", ms));
            config.buffer_ms = static_cast<uint32_t>(ms);
        }
        if (toml_find(*audio, "spu_hq")) config.spu_hq = toml_bool(*audio, "spu_hq");
    }
    if (const toml::value* controller = toml_table(root, "controller")) read_controller(*controller, config);
}

}  // namespace PSXZorvV4
