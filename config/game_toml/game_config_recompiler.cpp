// game.toml [recompiler] with its patches, [data_shards], and [load_accel.vsync_query].
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "config/config_values.h"
#include "config/folders.h"
#include "config/game_toml/game_config_steps.h"
#include "config/toml_read.h"

namespace PSXZorvV4 {

namespace fs = std::filesystem;

namespace {

// Stands in for an absent [recompiler] of a disc set: every key absent.
const toml::value& empty_table() {
    static const toml::value table(toml::table{});
    return table;
}

void read_patches(const GameConfigReading& reading, const toml::value& recompiler, GameConfig& config) {
    if (!toml_find(recompiler, "patch")) return;
    std::set<std::string> ids;
    std::set<uint32_t> physical_addresses;
    for (const toml::value& entry : toml_tables(recompiler, "patch")) {
        RecompilerPatch patch;
        patch.id = toml_string(entry, "id");
        patch.address = toml_hex(entry, "address", "recompiler.patch.address");
        patch.expected = toml_hex(entry, "expected", "recompiler.patch.expected");
        patch.replacement = toml_hex(entry, "replacement", "recompiler.patch.replacement");
        if (toml_find(entry, "note")) patch.note = toml_string(entry, "note");
        if (patch.id.empty()) throw std::runtime_error("recompiler.patch.id must not be empty");
        if (patch.address & 3) {
            throw std::runtime_error(fmt::format("{}: recompiler patch '{}' address 0x{:08X} is not instruction-aligned",
                                                 reading.path, patch.id, patch.address));
        }
        if (!ids.insert(patch.id).second) {
            throw std::runtime_error(fmt::format("{}: duplicate [[recompiler.patch]] id '{}'", reading.path, patch.id));
        }
        const uint32_t physical = patch.address & 0x1FFFFFFFu;
        if (!physical_addresses.insert(physical).second) {
            throw std::runtime_error(fmt::format(
                "{}: duplicate [[recompiler.patch]] physical address 0x{:08X} (KUSEG/KSEG aliases are one site)",
                reading.path, physical));
        }
        config.patches.push_back(std::move(patch));
    }
}

}  // namespace

void read_recompiler_settings(const GameConfigReading& reading, GameConfig& config) {
    const toml::value* table = toml_table(reading.root, "recompiler");
    if (!table && !reading.has_set) throw std::runtime_error(fmt::format("{}: missing [recompiler] block", reading.path));
    const toml::value& recompiler = table ? *table : empty_table();

    if (toml_find(recompiler, "seeds")) {
        config.seeds = host_resolve(reading.project_root, toml_string(recompiler, "seeds"));
    } else if (!reading.has_set) {
        throw std::runtime_error(fmt::format("{}: [recompiler] missing 'seeds' field", reading.path));
    }
    if (toml_find(recompiler, "bios_thunks")) {
        config.bios_thunks = host_resolve(reading.project_root, toml_string(recompiler, "bios_thunks"));
    }
    if (toml_find(recompiler, "bios_config")) {
        config.bios_config = host_resolve(reading.project_root, toml_string(recompiler, "bios_config"));
    }
    config.out_dir = host_resolve(reading.project_root,
                                  toml_find(recompiler, "out_dir") ? toml_string(recompiler, "out_dir") : "generated");
    if (toml_find(recompiler, "strict")) config.strict = toml_bool(recompiler, "strict");
    if (toml_find(recompiler, "discovery")) config.discovery = toml_string(recompiler, "discovery");
    if (config.discovery != "whole-image" && config.discovery != "reachable") {
        throw std::runtime_error(
            fmt::format("{}: [recompiler].discovery must be 'whole-image' or 'reachable'", reading.path));
    }
    config.out_stem = toml_find(recompiler, "out_stem")
                          ? toml_string(recompiler, "out_stem")
                          : derive_out_stem(fs::path(reading.exe_text).filename().string());
    read_patches(reading, recompiler, config);
}

void read_code_lists(const GameConfigReading& reading, GameConfig& config) {
    if (const toml::value* shards = toml_table(reading.root, "data_shards"); shards && toml_find(*shards, "funcs")) {
        config.data_shard_funcs = toml_hex_list(*shards, "funcs", "data_shards.funcs");
    }
    const toml::value* table = toml_table(reading.root, "recompiler");
    if (!table) return;
    const toml::value& recompiler = *table;
    if (toml_find(recompiler, "mod_instruction_sites")) {
        config.mod_instruction_sites =
            toml_hex_list(recompiler, "mod_instruction_sites", "recompiler.mod_instruction_sites");
        for (const uint32_t site : config.mod_instruction_sites) {
            if (site >= 0xC0000000u || (site & 0x1F800003u)) {
                throw std::runtime_error("mod instruction site must be aligned main RAM");
            }
        }
    }
    if (toml_find(recompiler, "mod_function_entry_funcs")) {
        config.mod_function_entry_funcs =
            toml_hex_list(recompiler, "mod_function_entry_funcs", "recompiler.mod_function_entry_funcs");
    }
    if (toml_find(recompiler, "hot_funcs")) {
        config.hot_funcs = toml_hex_list(recompiler, "hot_funcs", "recompiler.hot_funcs");
    }
    if (toml_find(recompiler, "load_charge_batch")) config.load_charge_batch = toml_bool(recompiler, "load_charge_batch");
    if (toml_find(recompiler, "load_charge_batch_funcs")) {
        config.load_charge_batch_funcs =
            toml_hex_list(recompiler, "load_charge_batch_funcs", "recompiler.load_charge_batch_funcs");
    }
    if (config.load_charge_batch && config.load_charge_batch_funcs.empty()) config.load_charge_batch_funcs = config.hot_funcs;
}

void read_vsync_query(const GameConfigReading& reading, GameConfig& config) {
    const toml::value* load_accel = toml_table(reading.root, "load_accel");
    const toml::value* table = load_accel ? toml_table(*load_accel, "vsync_query") : nullptr;
    if (!table) return;
    const toml::value& query = *table;
    static const char* const kRoutineKeys[] = {"func", "counter_addr", "gpustat_ptr_addr", "timer1_ptr_addr",
                                               "timer1_cache_addr"};
    int present = 0;
    for (const char* key : kRoutineKeys) present += toml_find(query, key) ? 1 : 0;
    if (present == 0) return;
    if (present != 5) {
        throw std::runtime_error(fmt::format(
            "{}: [load_accel.vsync_query] func, counter_addr, gpustat_ptr_addr, timer1_ptr_addr, and "
            "timer1_cache_addr must be set together",
            reading.path));
    }
    config.vsync_query_func = toml_hex(query, "func", "load_accel.vsync_query.func");
    config.vsync_query_counter_addr = toml_hex(query, "counter_addr", "load_accel.vsync_query.counter_addr");
    config.vsync_query_gpustat_ptr_addr = toml_hex(query, "gpustat_ptr_addr", "load_accel.vsync_query.gpustat_ptr_addr");
    config.vsync_query_timer1_ptr_addr = toml_hex(query, "timer1_ptr_addr", "load_accel.vsync_query.timer1_ptr_addr");
    config.vsync_query_timer1_cache_addr =
        toml_hex(query, "timer1_cache_addr", "load_accel.vsync_query.timer1_cache_addr");
    if (toml_find(query, "event_horizon_sites")) {
        config.event_horizon_sites =
            toml_hex_list(query, "event_horizon_sites", "load_accel.vsync_query.event_horizon_sites");
    }
    if (toml_find(query, "event_horizon_extra_sites")) {
        config.event_horizon_extra_sites =
            toml_hex_list(query, "event_horizon_extra_sites", "load_accel.vsync_query.event_horizon_extra_sites");
    }
    if (toml_find(query, "event_horizon_any")) config.event_horizon_any = toml_bool(query, "event_horizon_any");
}

}  // namespace PSXZorvV4
