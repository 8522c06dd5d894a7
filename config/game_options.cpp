// Game options files: persistent guest-RAM values a title declares as [[option]] tables.
#include "config/game_options.h"

#include <stdexcept>

#include <fmt/format.h>

#include "config/config_values.h"
#include "config/toml_read.h"

namespace PSXZorvV4 {

namespace fs = std::filesystem;

namespace {

GameOptions read_options(const toml::value& root) {
    const toml::value* entries = toml_find(root, "option");
    if (!entries) return {};
    GameOptions options;
    for (const toml::value& entry : entries->as_array()) {
        GameOption option;
        option.name = toml_string(entry, "name");
        option.addr = static_cast<uint32_t>(
            parse_hex(toml_string(entry, "addr"), fmt::format("game_options [[option]] '{}' addr", option.name)));
        const int64_t size = toml_int(entry, "size");
        option.size = static_cast<int32_t>(size);
        if (option.size != 1 && option.size != 2) {
            throw std::runtime_error(fmt::format("game_options [[option]] '{}' size must be 1 or 2: {}", option.name, size));
        }
        if (toml_find(entry, "init_store_pc")) {
            option.init_store_pc = static_cast<uint32_t>(parse_hex(
                toml_string(entry, "init_store_pc"), fmt::format("game_options '{}' init_store_pc", option.name)));
        }
        if (toml_find(entry, "max")) {
            option.max = toml_int(entry, "max");
            option.min = toml_find(entry, "min") ? toml_int(entry, "min") : 0;
            if (option.max < option.min) {
                throw std::runtime_error(
                    fmt::format("game_options '{}' max ({}) < min ({})", option.name, option.max, option.min));
            }
            option.has_range = true;
        }
        options.push_back(std::move(option));
    }
    return options;
}

}  // namespace

GameOptions load_game_options(const fs::path& path) {
    if (path.empty()) return {};
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return {};
    const toml::value root = parse_toml_file(path);
    try {
        return read_options(root);
    } catch (const toml::exception& e) {
        throw std::runtime_error(toml_error_line(e));
    } catch (const std::out_of_range& e) {  // the TOML library's key-not-found error
        throw std::runtime_error(toml_error_line(e));
    }
}

}  // namespace PSXZorvV4
