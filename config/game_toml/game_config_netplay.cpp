// game.toml [netplay]: the disc a match expects and the local split-screen viewport.
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "config/game_toml/game_config_steps.h"
#include "config/toml_read.h"

namespace PSXZorvV4 {

namespace {

constexpr size_t kMaxWidthSites = 16;

void check_width_sites(const GameConfig& config) {
    if (config.local_viewport_width_sites.empty()) return;
    if (config.local_viewport_renderer != "projection") {
        throw std::runtime_error("[netplay] local_viewport_width_sites requires projection renderer");
    }
    if (config.local_viewport_width_sites.size() > kMaxWidthSites) {
        throw std::runtime_error("[netplay] local_viewport_width_sites supports at most 16 sites");
    }
    std::set<uint32_t> seen;
    for (const uint32_t address : config.local_viewport_width_sites) {
        const uint32_t word = address & 0x1FFFFFFCu;
        if ((address & 3) || word >= 0x800000u) {
            throw std::runtime_error("[netplay] local_viewport_width_sites requires aligned main RAM addresses");
        }
        if (!seen.insert(word).second) throw std::runtime_error("[netplay] duplicate local_viewport_width_sites address");
    }
}

}  // namespace

void read_netplay_table(const GameConfigReading& reading, GameConfig& config) {
    const toml::value* table = toml_table(reading.root, "netplay");
    if (!table) return;
    const toml::value& netplay = *table;
    NetplayDiscExpect& expect = config.netplay_disc_expect;

    if (toml_find(netplay, "content_negotiation")) config.content_negotiation = toml_bool(netplay, "content_negotiation");
    if (toml_find(netplay, "require_cue")) expect.require_full_cue = toml_bool(netplay, "require_cue");
    if (toml_find(netplay, "required_tracks")) {
        expect.track_count = static_cast<int32_t>(toml_int(netplay, "required_tracks"));
    }
    if (toml_find(netplay, "required_leadout_lba")) {
        expect.leadout_lba = static_cast<uint32_t>(toml_int(netplay, "required_leadout_lba"));
        expect.check_leadout = true;
    }
    if (toml_find(netplay, "required_disc_fp")) expect.toc_fingerprint = ascii_lower(toml_string(netplay, "required_disc_fp"));
    if (toml_find(netplay, "required_disc_fps")) {
        for (const std::string& fp : toml_strings(netplay, "required_disc_fps")) {
            config.netplay_required_disc_fps.push_back(ascii_lower(fp));
        }
    }

    if (toml_find(netplay, "local_viewport")) {
        const std::string mode = ascii_lower(toml_string(netplay, "local_viewport"));
        if (!mode.empty() && mode != "vertical_split") {
            throw std::runtime_error(fmt::format("[netplay] local_viewport must be \"vertical_split\", got '{}'", mode));
        }
        config.local_viewport = mode;
    }
    if (toml_find(netplay, "local_viewport_aspect")) {
        const std::string aspect = ascii_lower(toml_string(netplay, "local_viewport_aspect"));
        if (!aspect.empty() && aspect != "16:9" && aspect != "21:9" && aspect != "fixed" && aspect != "adaptive") {
            throw std::runtime_error(fmt::format(
                "[netplay] local_viewport_aspect must be \"16:9\", \"21:9\", \"fixed\", or \"adaptive\", got '{}'", aspect));
        }
        if (!aspect.empty() && config.local_viewport.empty()) {
            throw std::runtime_error("[netplay] local_viewport_aspect requires local_viewport");
        }
        config.local_viewport_aspect = aspect;
    }
    if (toml_find(netplay, "local_viewport_width_sites")) {
        config.local_viewport_width_sites =
            toml_hex_list(netplay, "local_viewport_width_sites", "netplay.local_viewport_width_sites");
    }
    if (toml_find(netplay, "local_viewport_renderer")) {
        const std::string renderer = ascii_lower(toml_string(netplay, "local_viewport_renderer"));
        if (renderer != "native_wide" && renderer != "projection") {
            throw std::runtime_error(fmt::format(
                "[netplay] local_viewport_renderer must be \"native_wide\" or \"projection\", got '{}'", renderer));
        }
        if (config.local_viewport.empty()) throw std::runtime_error("[netplay] local_viewport_renderer requires local_viewport");
        config.local_viewport_renderer = renderer;
    }
    check_width_sites(config);

    const bool has_addr = toml_find(netplay, "local_viewport_state_addr");
    const bool has_values = toml_find(netplay, "local_viewport_state_values");
    if (has_addr != has_values) {
        throw std::runtime_error(
            "[netplay] local_viewport_state_addr and local_viewport_state_values must be set together");
    }
    if (has_addr) {
        if (config.local_viewport.empty()) throw std::runtime_error("[netplay] local_viewport_state_addr requires local_viewport");
        config.local_viewport_state_addr =
            toml_hex(netplay, "local_viewport_state_addr", "netplay.local_viewport_state_addr");
        config.local_viewport_state_values =
            toml_hex_list(netplay, "local_viewport_state_values", "netplay.local_viewport_state_values");
        if (config.local_viewport_state_values.empty()) {
            throw std::runtime_error("[netplay] local_viewport_state_values must not be empty");
        }
    }
}

}  // namespace PSXZorvV4
