// The title configuration game.toml: the loading frame and the order of its tables.
#include "config/game_toml/game_config.h"

#include <stdexcept>

#include <fmt/format.h>

#include "config/config_values.h"
#include "config/game_toml/game_config_steps.h"
#include "config/game_toml/game_config_widescreen_read.h"
#include "config/game_toml/runtime_defaults/runtime_config_read.h"
#include "config/toml_read.h"

namespace PSXZorvV4 {

namespace fs = std::filesystem;

namespace {

GameConfig read_tables(const toml::value& root, const fs::path& config_path, const fs::path& project_root) {
    GameConfig config;
    config.config_path = config_path;
    config.project_root = project_root;
    GameConfigReading reading{root, config_path.string(), project_root, toml_find(root, "set") != nullptr, {}};

    read_program_table(reading, config);
    read_netplay_table(reading, config);
    read_recompiler_settings(reading, config);
    if (const toml::value* video = toml_table(root, "video"); video && toml_find(*video, "offer_vulkan")) {
        config.offer_vulkan = toml_bool(*video, "offer_vulkan");
    }
    read_code_lists(reading, config);
    read_vsync_query(reading, config);
    const std::string widescreen_error = parse_widescreen_config(root, reading.path, config.widescreen);
    if (!widescreen_error.empty()) throw std::runtime_error(widescreen_error);
    config.runtime = parse_runtime_block(root, project_root);
    read_draw_distance_clamps(reading, config);
    if (toml_find(root, "quality")) {
        throw std::runtime_error(fmt::format(
            "{}: [quality.*] graphics presets are no longer supported; delete the [quality] tables (the title's "
            "[video] keys are its only look, and players adjust it through the built-in CRT Filter and Image "
            "Filtering mods, docs/config_schema.md)",
            reading.path));
    }
    read_mod_immediate_sites(reading, config);
    return config;
}

}  // namespace

GameConfig load_game_config(const fs::path& path) {
    std::error_code ec;
    const fs::path config_path = path.has_root_directory() ? path : fs::absolute(path, ec);
    const fs::file_status status = fs::status(config_path, ec);
    if (status.type() == fs::file_type::none || status.type() == fs::file_type::not_found) {
        throw std::runtime_error(fmt::format("game config not found: {}", config_path.string()));
    }
    const fs::path project_root = find_project_root(config_path);
    toml::value root;
    try {
        root = parse_toml_file(config_path);
    } catch (const TomlSyntaxError& e) {
        throw std::runtime_error(fmt::format("TOML syntax error in {}: {}", config_path.string(), e.what()));
    }
    try {
        return read_tables(root, config_path, project_root);
    } catch (const toml::exception& e) {
        throw std::runtime_error(toml_error_line(e));
    } catch (const std::out_of_range& e) {  // the TOML library's key-not-found error
        throw std::runtime_error(toml_error_line(e));
    }
}

}  // namespace PSXZorvV4
