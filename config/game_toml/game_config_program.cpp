// game.toml [game] (or [program]) and [set]: the title, its program and its discs.
#include <cctype>
#include <optional>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "config/config_values.h"
#include "config/folders.h"
#include "config/game_toml/game_config_steps.h"
#include "config/toml_read.h"
#include "runtime/bios/ps1_exe.h"

namespace PSXZorvV4 {

namespace {

constexpr uint32_t kSetLoadAddress = 0x80010000u;
constexpr uint32_t kDefaultStackBase = 0x801FFFF0u;
// The header word of the initial stack pointer of a PS-X EXE.
constexpr size_t kStackBaseOffset = 0x30;

struct HeaderValues {
    uint32_t load_address;
    uint32_t entry_pc;
    uint32_t text_size;  // rounded up to whole 4 KiB pages
    uint32_t stack_base;
};

std::optional<HeaderValues> read_exe_header(const std::filesystem::path& exe) {
    if (exe.empty()) return std::nullopt;
    std::string error;
    const auto parsed = PSXZorv::PS1ExeParser::parse_file(exe, error);
    if (!parsed) return std::nullopt;
    const PSXZorv::PS1ExeHeader& header = parsed->header;
    return HeaderValues{header.load_address(), header.entry_pc(), (header.text_size() + 4095u) & ~4095u,
                        header.word(kStackBaseOffset)};
}

bool is_hex_digest(const std::string& text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::vector<std::string> read_digest_list(const toml::value& table, const std::string& key) {
    if (!toml_find(table, key)) return {};
    std::vector<std::string> list = toml_strings(table, key);
    if (list.empty()) throw std::runtime_error("game." + key + " must not be empty");
    for (std::string& entry : list) {
        if (!is_hex_digest(entry)) throw std::runtime_error("game." + key + " requires 64 hexadecimal characters per hash");
        entry = ascii_lower(entry);
    }
    return list;
}

}  // namespace

void read_program_table(GameConfigReading& reading, GameConfig& config) {
    const toml::value* table = toml_table(reading.root, "game");
    if (!table) table = toml_table(reading.root, "program");
    if (!table) throw std::runtime_error(fmt::format("{}: missing [game] (or [program]) block", reading.path));
    const toml::value& game = *table;

    const toml::value* set = reading.has_set ? toml_table(reading.root, "set") : nullptr;
    if (!toml_find(game, "name") && set && toml_find(*set, "title")) {
        config.name = toml_string(*set, "title");
    } else {
        config.name = toml_string(game, "name");
    }
    if (toml_find(game, "id")) config.id = toml_string(game, "id");
    if (toml_find(game, "region")) config.region = toml_string(game, "region");
    if (toml_find(game, "players")) config.players = static_cast<int32_t>(toml_int(game, "players"));

    if (toml_find(game, "exe")) {
        reading.exe_text = toml_string(game, "exe");
    } else if (toml_find(game, "rom")) {
        reading.exe_text = toml_string(game, "rom");
    } else if (!reading.has_set) {
        throw std::runtime_error(fmt::format("{}: [game] missing 'exe' or 'rom' field", reading.path));
    }
    if (!reading.exe_text.empty()) config.exe = host_resolve(reading.project_root, reading.exe_text);

    const bool has_load = toml_find(game, "load_address");
    const bool has_entry = toml_find(game, "entry_pc");
    const bool has_text = toml_find(game, "text_size");
    const bool has_stack = toml_find(game, "stack_base");
    std::optional<HeaderValues> header;
    if (!has_load || !has_entry || !has_text || !has_stack) header = read_exe_header(config.exe);

    if (has_load) {
        config.load_address = toml_hex(game, "load_address", "game.load_address");
    } else if (header) {
        config.load_address = header->load_address;
    } else if (reading.has_set) {
        config.load_address = kSetLoadAddress;
    } else {
        throw std::runtime_error(
            "game.toml: missing 'load_address' in [game] and could not auto-detect from EXE header");
    }
    config.entry_pc = has_entry ? toml_hex(game, "entry_pc", "game.entry_pc") : header ? header->entry_pc : config.load_address;
    if (has_text) {
        config.text_size = toml_hex(game, "text_size", "game.text_size");
    } else if (header) {
        config.text_size = header->text_size;
    } else if (!reading.has_set) {
        throw std::runtime_error("game.toml: missing 'text_size' in [game] and could not auto-detect from EXE header");
    }
    if (has_stack) {
        config.stack_base = toml_hex(game, "stack_base", "game.stack_base");
    } else {
        config.stack_base = header && header->stack_base != 0 ? header->stack_base : kDefaultStackBase;
    }

    if (toml_find(game, "discs")) {
        for (const std::string& disc : toml_strings(game, "discs")) {
            config.discs.push_back(host_resolve(reading.project_root, disc));
        }
    } else if (toml_find(game, "disc")) {
        config.discs.push_back(host_resolve(reading.project_root, toml_string(game, "disc")));
    }
    if (toml_find(game, "disc_serials")) config.disc_serials = toml_strings(game, "disc_serials");
    if (toml_find(game, "program_discs")) {
        std::set<int64_t> seen;
        const int64_t disc_count = static_cast<int64_t>(config.discs.size());
        for (const int64_t position : toml_ints(game, "program_discs")) {
            if (position < 1 || position > disc_count || !seen.insert(position).second) {
                throw std::runtime_error(fmt::format(
                    "[game] program_discs must list distinct 1-based positions in [game] discs; got {} with {} disc(s)",
                    position, disc_count));
            }
            config.program_discs.push_back(static_cast<int32_t>(position));
        }
    }
    if (toml_find(game, "disc_crc")) {
        config.disc_crc = toml_hex(game, "disc_crc", "game.disc_crc");
        config.has_disc_crc = true;
    }
    if (toml_find(game, "disc_sha1")) config.disc_sha1 = ascii_lower(toml_string(game, "disc_sha1"));
    config.required_disc_sha256 = read_digest_list(game, "required_disc_sha256");
    config.required_disc_fps = read_digest_list(game, "required_disc_fps");
}

}  // namespace PSXZorvV4
