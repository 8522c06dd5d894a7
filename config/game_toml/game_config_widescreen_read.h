// Typed key reads shared by the readers of the [widescreen] family; every failure throws
// std::runtime_error with one line of text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <toml.hpp>

#include "config/game_toml/game_config_widescreen.h"

namespace PSXZorvV4 {

// Reads [widescreen] and its sub-tables from the parsed game.toml `root` into `out`.
// `config_path` is the file's absolute path, used in messages. Returns the empty string on success;
// otherwise the first problem's one-line text, and `out` is left unchanged.
std::string parse_widescreen_config(const toml::value& root, const std::string& config_path,
                                    WidescreenConfig& out);

// Reads one [[widescreen.cull.sxy]] table. `used` holds the physical word addresses
// (AND 0x1FFFFFFC) of earlier sxy sites and gains this site's. Throws std::runtime_error.
WidescreenSxyCullSite parse_sxy_cull_site(const toml::value& table, const std::string& config_path,
                                          std::unordered_set<std::uint32_t>& used);

// One TOML table of the family: its value, its dotted name ("widescreen.cull") and the file's path.
struct WsTable {
    const toml::value& value;
    std::string name;
    const std::string& config_path;
};

// Raises "{config_path}: {text}".
[[noreturn]] void ws_fail(const WsTable& t, const std::string& text);

// The value at `key`, or null when the table has no such key.
const toml::value* ws_find(const WsTable& t, const char* key);
// The value at `key`; a missing key raises "<path>: <name>.<key> is required".
const toml::value& ws_require(const WsTable& t, const char* key);
// The sub-table at `key`, or nothing when absent; a value that is not a table is a type error.
std::optional<WsTable> ws_sub_table(const WsTable& t, const char* key);

// Raises the type error of `key` holding `v` where `wanted` ("a boolean", ...) was expected.
[[noreturn]] void ws_type_error(const WsTable& t, const std::string& key, const toml::value& v,
                                const char* wanted);

bool ws_bool(const WsTable& t, const char* key, bool fallback);
std::int64_t ws_int(const WsTable& t, const char* key);
std::optional<std::int64_t> ws_int_if_present(const WsTable& t, const char* key);
std::string ws_string(const WsTable& t, const char* key);
// A required hex string, label "<name>.<key>"; keeps the low 32 bits.
std::uint32_t ws_hex(const WsTable& t, const char* key);
// When `key` is present: an array of hex strings (label "<name>.<key>") appended to `out`.
void ws_hex_list(const WsTable& t, const char* key, std::vector<std::uint32_t>& out);
// The tables of an array of tables at `key`, empty when absent.
std::vector<WsTable> ws_table_array(const WsTable& t, const char* key);

// MIPS R3000A word fields.
inline std::uint32_t mips_op(std::uint32_t w) { return w >> 26; }
inline std::uint32_t mips_rs(std::uint32_t w) { return (w >> 21) & 31; }
inline std::uint32_t mips_rt(std::uint32_t w) { return (w >> 16) & 31; }
inline std::uint32_t mips_rd(std::uint32_t w) { return (w >> 11) & 31; }
inline std::uint32_t mips_imm(std::uint32_t w) { return w & 0xFFFF; }

// Physical address, and physical word address, of a guest address.
inline std::uint32_t ws_phys(std::uint32_t a) { return a & 0x1FFFFFFF; }
inline std::uint32_t ws_phys_word(std::uint32_t a) { return a & 0x1FFFFFFC; }

// Readers of the family's sub-tables, in reading order; each fills its fields of `out`.
void ws_read_signed_x_bounds(const WsTable& widescreen, std::vector<WidescreenSignedBoundSite>& out);
void ws_read_cull(const WsTable& cull, WidescreenConfig& out);
void ws_read_masked_reject(const WsTable& cull, std::vector<WidescreenMaskedRejectSite>& out);
void ws_read_packed_x(const WsTable& cull, std::vector<WidescreenPackedXSite>& out);
void ws_read_keep(const WsTable& cull, std::vector<WidescreenCullKeepSite>& out);
void ws_read_sxy(const WsTable& cull, std::vector<WidescreenSxyCullSite>& out);
void ws_read_scale(const WsTable& cull, std::vector<WidescreenCullScaleSite>& out);
void ws_read_angle(const WsTable& cull, std::vector<WidescreenAngleSite>& out);
void ws_read_aspect_cone(const WsTable& cull, WidescreenConfig& out);
void ws_read_backgrounds(const WsTable& widescreen, WidescreenConfig& out);

}  // namespace PSXZorvV4
