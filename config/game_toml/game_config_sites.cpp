// game.toml [[draw_distance.clamp]] and [[mod_immediate.sites]]: single instructions mods may change.
#include <set>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "config/config_values.h"
#include "config/game_toml/game_config_steps.h"
#include "config/toml_read.h"

namespace PSXZorvV4 {

namespace {

// The array of tables `root.outer.inner`, or null when either level is absent.
const toml::array* nested_tables(const toml::value& root, const char* outer, const char* inner) {
    const toml::value* table = toml_table(root, outer);
    if (!table || !toml_find(*table, inner)) return nullptr;
    return &toml_tables(*table, inner);
}

}  // namespace

void read_draw_distance_clamps(const GameConfigReading& reading, GameConfig& config) {
    const toml::array* entries = nested_tables(reading.root, "draw_distance", "clamp");
    if (!entries) return;
    std::set<uint32_t> seen;
    for (const toml::value& entry : *entries) {
        const uint32_t address = toml_hex(entry, "address", "draw_distance.clamp.address");
        const uint32_t expected = toml_hex(entry, "expected", "draw_distance.clamp.expected");
        const int64_t reg = toml_int(entry, "reg");
        const int64_t max = toml_int(entry, "max");
        if (address & 3) {
            throw std::runtime_error(fmt::format("{}: draw-distance clamp address 0x{:08X} is not instruction-aligned",
                                                 reading.path, address));
        }
        if (!seen.insert(address & 0x1FFFFFFCu).second) {
            throw std::runtime_error(
                fmt::format("{}: duplicate draw-distance clamp address 0x{:08X}", reading.path, address));
        }
        if (reg < 1 || reg > 31) {
            throw std::runtime_error(
                fmt::format("{}: draw-distance clamp at 0x{:08X}: reg must be 1..31", reading.path, address));
        }
        if (max < INT32_MIN || max > INT32_MAX) {
            throw std::runtime_error(fmt::format(
                "{}: draw-distance clamp at 0x{:08X}: max is not a signed 32-bit value", reading.path, address));
        }
        if (!draw_distance_clamp_reads(expected, static_cast<uint32_t>(reg))) {
            throw std::runtime_error(fmt::format(
                "{}: draw-distance clamp at 0x{:08X}: expected 0x{:08X} must be an ALU instruction that reads reg {}",
                reading.path, address, expected, reg));
        }
        config.draw_distance_clamps.push_back({address, expected, static_cast<int32_t>(reg), static_cast<int32_t>(max)});
    }
}

void read_mod_immediate_sites(const GameConfigReading& reading, GameConfig& config) {
    const toml::array* entries = nested_tables(reading.root, "mod_immediate", "sites");
    if (!entries) return;
    std::set<std::pair<uint32_t, uint32_t>> seen;
    for (const toml::value& entry : *entries) {
        ModImmediateSite site;
        site.address = toml_hex(entry, "address", "mod_immediate.sites.address");
        site.expected = toml_hex(entry, "expected", "mod_immediate.sites.expected");
        site.group = static_cast<int32_t>(toml_int(entry, "group"));
        for (const int64_t value : toml_ints(entry, "values")) {
            if (value < -32768 || value > 65535) {
                throw std::runtime_error(fmt::format("{}: mod_immediate site 0x{:08X}: value {} does not fit 16 bits",
                                                     reading.path, site.address, value));
            }
            site.values.push_back(static_cast<uint16_t>(value));
        }
        if (const std::string error = mod_immediate_site_error(site); !error.empty()) {
            throw std::runtime_error(
                fmt::format("{}: mod_immediate site 0x{:08X}: {}", reading.path, site.address, error));
        }
        if (!seen.insert({site.address & 0x1FFFFFFFu, site.expected}).second) {
            throw std::runtime_error(
                fmt::format("{}: duplicate mod_immediate site 0x{:08X}", reading.path, site.address));
        }
        config.mod_immediate_sites.push_back(std::move(site));
    }
}

}  // namespace PSXZorvV4
