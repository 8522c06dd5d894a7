// game.toml runtime defaults: [localization], [runtime] with its warm CD routes, and the reading order.
#include "config/game_toml/runtime_defaults/runtime_config.h"

#include <cstdio>
#include <stdexcept>

#include <fmt/format.h>

#include "config/config_values.h"
#include "config/folders.h"
#include "config/game_toml/runtime_defaults/runtime_config_tables.h"
#include "config/toml_read.h"

namespace PSXZorvV4 {

namespace {

constexpr uint32_t kMaxLba = 0x7FFFFFFFu;

void read_localization(const toml::value& root, RuntimeConfig& config) {
    const toml::value* table = toml_table(root, "localization");
    if (!table) return;
    if (toml_find(*table, "language")) config.language = toml_string(*table, "language");
    if (toml_find(*table, "default")) config.language = toml_string(*table, "default");
    const toml::value* languages = toml_find(*table, "languages");
    if (!languages || !languages->is_array()) return;
    for (const toml::value& element : languages->as_array()) {
        if (!toml_find(element, "code")) continue;
        RuntimeConfig::LanguageOption option;
        option.code = toml_string(element, "code");
        option.label = toml_find(element, "label") ? toml_string(element, "label") : option.code;
        if (!option.code.empty()) config.languages.push_back(std::move(option));
    }
}

void read_warm_cd_route(const toml::value& table, const std::string& context, RuntimeConfig& config) {
    if (!toml_find(table, "arm_lba") || !toml_find(table, "lbas")) {
        throw std::runtime_error(context + " arm_lba and lbas are required");
    }
    RuntimeConfig::WarmCdRoute route;
    const int64_t arm = toml_int(table, "arm_lba");
    if (!unsigned_in(arm, 0, kMaxLba)) throw std::runtime_error(fmt::format("{} arm_lba out of range: {}", context, arm));
    route.arm_lba = static_cast<uint32_t>(arm);
    const std::vector<int64_t> lbas = toml_ints(table, "lbas");
    if (lbas.empty() || lbas.size() > 64) throw std::runtime_error(context + " lbas must contain 1..64 entries");
    for (const int64_t lba : lbas) {
        if (!unsigned_in(lba, 0, kMaxLba)) throw std::runtime_error(fmt::format("{} LBA out of range: {}", context, lba));
        route.lbas.push_back(static_cast<uint32_t>(lba));
    }
    if (toml_find(table, "instant_max_per_frame")) {
        const int64_t budget = toml_int(table, "instant_max_per_frame");
        if (!unsigned_in(budget, 1, 4096)) {
            throw std::runtime_error(fmt::format("{} instant_max_per_frame out of range (1..4096): {}", context, budget));
        }
        route.instant_max_per_frame = static_cast<uint32_t>(budget);
    }
    for (const RuntimeConfig::WarmCdRoute& earlier : config.warm_cd_routes) {
        if (earlier.arm_lba == route.arm_lba && earlier.lbas.front() == route.lbas.front()) {
            throw std::runtime_error(fmt::format("{} duplicates route arm {} / first LBA {}", context, route.arm_lba,
                                                 route.lbas.front()));
        }
    }
    config.warm_cd_routes.push_back(std::move(route));
}

void read_warm_cd_routes(const toml::value& runtime, RuntimeConfig& config) {
    if (const toml::value* single = toml_table(runtime, "warm_cd_route")) {
        std::fputs("psxzorv: warning: [runtime.warm_cd_route] is deprecated; use [[runtime.warm_cd_routes]]\n", stderr);
        read_warm_cd_route(*single, "[runtime.warm_cd_route]", config);
    }
    const toml::value* routes = toml_find(runtime, "warm_cd_routes");
    if (!routes) return;
    if (!routes->is_array() || routes->as_array().empty() || routes->as_array().size() > 16) {
        throw std::runtime_error("[[runtime.warm_cd_routes]] must contain 1..16 routes");
    }
    size_t index = 0;
    for (const toml::value& element : routes->as_array()) {
        if (!element.is_table()) throw std::runtime_error("[[runtime.warm_cd_routes]] entries must be tables");
        read_warm_cd_route(element, fmt::format("[[runtime.warm_cd_routes]] entry {}", index++), config);
    }
}

std::string checked_persist_dir(const std::string& text) {
    const char* label = "runtime.overlay_capture_persist_dir";
    if (text.find('\0') != std::string::npos) throw std::runtime_error(fmt::format("{} must not contain a NUL byte", label));
    if (text.empty()) return text;
    const unsigned char first = static_cast<unsigned char>(text[0]);
    const bool drive = text.size() >= 2 && text[1] == ':' && ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'));
    if (first == '/' || first == '\\' || drive) throw std::runtime_error(fmt::format("{} must be project-relative", label));
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find_first_of("/\\", start);
        const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (piece == "..") throw std::runtime_error(fmt::format("{} must stay inside the project", label));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return text;
}

uint32_t read_region_floor(const toml::value& runtime) {
    const toml::value& value = toml::find(runtime, "overlay_region_floor");
    const char* range = "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 prefix allowed)";
    uint32_t floor = 0;
    if (value.is_string()) {
        floor = static_cast<uint32_t>(parse_hex(value.as_string().str, "runtime.overlay_region_floor"));
    } else {
        const int64_t number = value.as_integer();
        if (!unsigned_in(number, 0, 0xFFFFFFFFu)) throw std::runtime_error(fmt::format("{}: {}", range, number));
        floor = static_cast<uint32_t>(number);
    }
    const uint32_t page = floor & 0x1FFF0000u;
    if (page < 0x10000u || page > 0x7F0000u) throw std::runtime_error(fmt::format("{}: 0x{:08X}", range, floor));
    return floor;
}

void read_runtime(const toml::value& root, const std::filesystem::path& project_root, RuntimeConfig& config) {
    const toml::value* table = toml_table(root, "runtime");
    if (!table) return;
    const toml::value& runtime = *table;
    auto flag = [&](const char* key, bool& field) {
        if (toml_find(runtime, key)) field = toml_bool(runtime, key);
    };
    if (toml_find(runtime, "language")) config.language = toml_string(runtime, "language");
    if (toml_find(runtime, "debug_port")) {
        const int64_t port = toml_int(runtime, "debug_port");
        if (!unsigned_in(port, 0, 65535)) throw std::runtime_error(fmt::format("[runtime] debug_port out of range (0..65535): {}", port));
        config.debug_port = static_cast<uint16_t>(port);
        config.debug_port_set = true;
    }
    if (toml_find(runtime, "window_title")) {
        config.window_title = toml_string(runtime, "window_title");
        config.window_title_set = true;
    }
    if (toml_find(runtime, "controller")) {
        const std::string controller = ascii_lower(toml_string(runtime, "controller"));
        if (controller != "digital" && controller != "dualshock") {
            throw std::runtime_error(fmt::format("[runtime] controller must be 'digital' or 'dualshock', got '{}'", controller));
        }
        config.controller = controller;
        config.controller_set = true;
    }
    if (toml_find(runtime, "memcard_dir")) {
        config.memcard_dir = host_resolve(project_root, toml_string(runtime, "memcard_dir")).string();
        config.memcard_dir_set = true;
    }
    if (toml_find(runtime, "disc_speed")) {
        config.disc_speed = toml_string(runtime, "disc_speed");
        config.disc_speed_set = true;
    }
    if (toml_find(runtime, "instant_max_per_frame")) {
        const int64_t budget = toml_int(runtime, "instant_max_per_frame");
        if (!unsigned_in(budget, 1, 4096)) {
            throw std::runtime_error(fmt::format("[runtime] instant_max_per_frame out of range (1..4096): {}", budget));
        }
        config.instant_max_per_frame = static_cast<uint32_t>(budget);
        config.instant_max_per_frame_set = true;
    }
    read_warm_cd_routes(runtime, config);
    flag("fast_boot", config.fast_boot);
    flag("openbios", config.openbios);
    flag("bios_hle", config.bios_hle);
    flag("bios_hle_keep_intro", config.bios_hle_keep_intro);
    flag("hide_hidden_mod_features", config.hide_hidden_mod_features);
    flag("hle_scheduler", config.hle_scheduler);
    flag("overlay_cache", config.overlay_cache);
    flag("overlay_capture_history", config.overlay_capture_history);
    if (toml_find(runtime, "overlay_capture_persist_dir")) {
        config.overlay_capture_persist_dir = checked_persist_dir(toml_string(runtime, "overlay_capture_persist_dir"));
    }
    if (toml_find(runtime, "turbo_loads")) {
        config.turbo_loads = toml_bool(runtime, "turbo_loads");
        config.turbo_loads_set = true;
    }
    flag("fast_loading_optout", config.fast_loading_optout);
    if (toml_find(runtime, "offer_turbo_loads")) {
        config.offer_turbo_loads = toml_bool(runtime, "offer_turbo_loads");
        config.offer_turbo_loads_set = true;
    }
    flag("turbo_audio_sink", config.turbo_audio_sink);
    flag("idle_skip_store_counters", config.idle_skip_store_counters);
    if (toml_find(runtime, "idle_skip_store_counter_sites")) {
        config.idle_skip_store_counter_sites =
            toml_hex_list(runtime, "idle_skip_store_counter_sites", "runtime.idle_skip_store_counter_sites");
    }
    flag("idle_skip", config.idle_skip);
    // Shell commands: read from the title's own game.toml only; nothing else may set them.
    if (toml_find(runtime, "overlay_autocompile_cmd")) {
        config.overlay_autocompile_cmd = toml_string(runtime, "overlay_autocompile_cmd");
        config.overlay_autocompile_cmd_set = !config.overlay_autocompile_cmd.empty();
    }
    if (toml_find(runtime, "overlay_autocompile_cmd_tcc")) {
        config.overlay_autocompile_cmd_tcc = toml_string(runtime, "overlay_autocompile_cmd_tcc");
        config.overlay_autocompile_cmd_tcc_set = !config.overlay_autocompile_cmd_tcc.empty();
    }
    if (toml_find(runtime, "overlay_backend")) config.overlay_backend = toml_string(runtime, "overlay_backend");
    if (toml_find(runtime, "overlay_region_floor")) {
        config.overlay_region_floor = read_region_floor(runtime);
        config.overlay_region_floor_set = true;
    }
    if (toml_find(runtime, "overlay_native_block")) {
        config.overlay_native_block = toml_hex_list(runtime, "overlay_native_block", "runtime.overlay_native_block");
    }
}

}  // namespace

RuntimeConfig parse_runtime_block(const toml::value& root, const std::filesystem::path& project_root) {
    RuntimeConfig config;
    read_localization(root, config);
    read_runtime(root, project_root, config);
    read_timing_tables(root, config);
    read_video_table(root, project_root, config);
    read_launcher_audio_controller(root, config);
    return config;
}

double toml_number(const toml::value& table, const std::string& key) {
    const toml::value& value = toml::find(table, key);
    if (value.is_integer()) return static_cast<double>(value.as_integer());
    return value.as_floating();
}

}  // namespace PSXZorvV4
