// The title configuration game.toml: the values start-up reads of it.
// The full GameConfig reader is not part of this build; this loads the file and its identity.
#include "config/game_config.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <toml.hpp>

namespace PSXZorvV4 {

namespace {

std::string text_at(const toml::value& document, const char* section, const char* key) {
    if (!document.contains(section)) return {};
    const toml::value& table = document.at(section);
    if (!table.is_table() || !table.contains(key) || !table.at(key).is_string()) return {};
    return table.at(key).as_string().str;
}

}  // namespace

GameConfig load_game_config(const std::string& path) {
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(path, ec).string();
    std::ifstream in(path, std::ios::binary);
    if (!in || std::filesystem::is_directory(path, ec)) {
        throw std::runtime_error(absolute + ": cannot open the file");
    }
    toml::value document;
    try {
        document = toml::parse(in, absolute);
    } catch (const std::exception& e) {
        std::string detail = e.what();
        const size_t newline = detail.find('\n');
        if (newline != std::string::npos) detail.resize(newline);
        throw std::runtime_error(absolute + ": " + detail);
    }
    GameConfig config;
    config.name = text_at(document, "game", "name");
    config.id = text_at(document, "game", "id");
    config.memcard_dir = text_at(document, "runtime", "memcard_dir");
    return config;
}

}  // namespace PSXZorvV4
