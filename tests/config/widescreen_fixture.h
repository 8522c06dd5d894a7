// Reading a [widescreen] family from TOML text, and MIPS words for the site fixtures.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <toml.hpp>

#include "config/game_toml/game_config_widescreen_read.h"

namespace wstest {

inline const std::string kConfigPath = "/titles/quarrelmoor/game.toml";

struct Read {
    std::string error;
    PSXZorvV4::WidescreenConfig config;
};

inline toml::value parse_toml(const std::string& text) {
    std::istringstream in(text);
    return toml::parse(in, kConfigPath);
}

inline Read read_widescreen(const std::string& text) {
    Read r;
    r.error = PSXZorvV4::parse_widescreen_config(parse_toml(text), kConfigPath, r.config);
    return r;
}

// The message as the reader raises it: the file's path, then the text.
inline std::string at_path(const std::string& text) { return kConfigPath + ": " + text; }

inline std::uint32_t i_type(std::uint32_t op, std::uint32_t rs, std::uint32_t rt, std::uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
inline std::uint32_t r_type(std::uint32_t rs, std::uint32_t rt, std::uint32_t rd, std::uint32_t funct,
                            std::uint32_t shamt = 0) {
    return rs << 21 | rt << 16 | rd << 11 | shamt << 6 | funct;
}
inline std::string hex(std::uint32_t v) { return fmt::format("\"0x{:08X}\"", v); }

}  // namespace wstest
