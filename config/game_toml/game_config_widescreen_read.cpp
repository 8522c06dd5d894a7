// Typed key reads shared by the readers of the [widescreen] family.
#include "config/game_toml/game_config_widescreen_read.h"

#include <stdexcept>

#include "config/config_values.h"
#include "config/toml_read.h"

namespace PSXZorvV4 {

namespace {

const char* type_word(const toml::value& v) {
    switch (v.type()) {
    case toml::value_t::boolean: return "a boolean";
    case toml::value_t::integer: return "an integer";
    case toml::value_t::floating: return "a float";
    case toml::value_t::string: return "a string";
    case toml::value_t::array: return "an array";
    case toml::value_t::table: return "a table";
    case toml::value_t::empty: return "nothing";
    default: return "a date or time";
    }
}

std::string qualified(const WsTable& t, const std::string& key) {
    return t.name.empty() ? key : t.name + "." + key;
}

}  // namespace

void ws_fail(const WsTable& t, const std::string& text) {
    throw std::runtime_error(fmt::format("{}: {}", t.config_path, text));
}

void ws_type_error(const WsTable& t, const std::string& key, const toml::value& v, const char* wanted) {
    ws_fail(t, fmt::format("{} must be {}, got {}", qualified(t, key), wanted, type_word(v)));
}

const toml::value* ws_find(const WsTable& t, const char* key) { return toml_find(t.value, key); }

const toml::value& ws_require(const WsTable& t, const char* key) {
    const toml::value* v = ws_find(t, key);
    if (!v) ws_fail(t, fmt::format("{} is required", qualified(t, key)));
    return *v;
}

std::optional<WsTable> ws_sub_table(const WsTable& t, const char* key) {
    const toml::value* v = ws_find(t, key);
    if (!v) return std::nullopt;
    if (!v->is_table()) ws_type_error(t, key, *v, "a table");
    return WsTable{*v, qualified(t, key), t.config_path};
}

bool ws_bool(const WsTable& t, const char* key, bool fallback) {
    const toml::value* v = ws_find(t, key);
    if (!v) return fallback;
    if (!v->is_boolean()) ws_type_error(t, key, *v, "a boolean");
    return v->as_boolean();
}

std::int64_t ws_int(const WsTable& t, const char* key) {
    const toml::value& v = ws_require(t, key);
    if (!v.is_integer()) ws_type_error(t, key, v, "an integer");
    return v.as_integer();
}

std::optional<std::int64_t> ws_int_if_present(const WsTable& t, const char* key) {
    if (!ws_find(t, key)) return std::nullopt;
    return ws_int(t, key);
}

std::string ws_string(const WsTable& t, const char* key) {
    const toml::value& v = ws_require(t, key);
    if (!v.is_string()) ws_type_error(t, key, v, "a string");
    return v.as_string().str;
}

std::uint32_t ws_hex(const WsTable& t, const char* key) {
    const toml::value& v = ws_require(t, key);
    if (!v.is_string()) ws_type_error(t, key, v, "a hex string");
    return parse_hex32(v.as_string().str, t.name + "." + key);
}

void ws_hex_list(const WsTable& t, const char* key, std::vector<std::uint32_t>& out) {
    const toml::value* v = ws_find(t, key);
    if (!v) return;
    if (!v->is_array()) ws_type_error(t, key, *v, "an array of hex strings");
    const std::string label = t.name + "." + key;
    for (const toml::value& item : v->as_array()) {
        if (!item.is_string()) ws_type_error(t, key, item, "an array of hex strings");
        out.push_back(parse_hex32(item.as_string().str, label));
    }
}

std::vector<WsTable> ws_table_array(const WsTable& t, const char* key) {
    std::vector<WsTable> tables;
    const toml::value* v = ws_find(t, key);
    if (!v) return tables;
    if (!v->is_array()) ws_type_error(t, key, *v, "an array of tables");
    const std::string name = t.name + "." + key;
    for (const toml::value& item : v->as_array()) {
        if (!item.is_table()) ws_type_error(t, key, item, "an array of tables");
        tables.push_back(WsTable{item, name, t.config_path});
    }
    return tables;
}

}  // namespace PSXZorvV4
