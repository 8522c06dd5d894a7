// BIOS profile files: one BIOS image described to the code generator.
#include "config/disc_and_bios/bios_config.h"

#include <stdexcept>

#include <fmt/format.h>

#include "config/disc_and_bios/bios_paths.h"
#include "config/config_values.h"
#include "config/folders.h"
#include "config/toml_read.h"

namespace PSXZorvV4 {

namespace fs = std::filesystem;

namespace {

uint32_t hex_or(const toml::value& table, const char* key, const std::string& label, uint32_t fallback) {
    return toml_find(table, key) ? toml_hex(table, key, label) : fallback;
}

void read_program(const toml::value& root, const std::string& shown, BiosConfig& config, std::string& rom_text) {
    const toml::value* table = toml_table(root, "program");
    if (!table) table = toml_table(root, "game");
    if (!table) throw std::runtime_error(fmt::format("{}: missing [program] (or [game]) block", shown));
    const toml::value& program = *table;
    config.name = toml_string(program, "name");
    if (toml_find(program, "id")) config.id = toml_string(program, "id");
    if (toml_find(program, "rom")) {
        rom_text = toml_string(program, "rom");
    } else if (toml_find(program, "exe")) {
        rom_text = toml_string(program, "exe");
    } else {
        throw std::runtime_error(fmt::format("{}: [program] missing 'rom' or 'exe' field", shown));
    }
    config.rom = resolve_bios_rom(host_resolve(config.project_root, rom_text));
    config.load_address = toml_hex(program, "load_address", "program.load_address");
    config.entry_pc = hex_or(program, "entry_pc", "program.entry_pc", config.load_address);
    config.text_size = toml_hex(program, "text_size", "program.text_size");
    if (const toml::value* image = toml_table(program, "image")) {
        if (toml_find(*image, "sha256")) config.image_sha256 = toml_string(*image, "sha256");
        if (toml_find(*image, "redistributable")) config.redistributable = toml_bool(*image, "redistributable");
    }
}

void read_address_model(const toml::value& model, const std::string& shown, BiosConfig& config) {
    if (toml_find(model, "normalize_mask") &&
        toml_hex(model, "normalize_mask", "address_model.normalize_mask") != 0x1FFFFFFFu) {
        throw std::runtime_error(fmt::format("{}: address_model.normalize_mask must be 0x1FFFFFFF", shown));
    }
    if (!toml_find(model, "copy")) return;
    for (const toml::value& entry : toml_tables(model, "copy")) {
        BiosAddrCopy copy;
        copy.name = toml_string(entry, "name");
        copy.rom_lo = toml_hex(entry, "rom_lo", "address_model.copy.rom_lo");
        copy.rom_hi = toml_hex(entry, "rom_hi", "address_model.copy.rom_hi");
        copy.ram_lo = toml_hex(entry, "ram_lo", "address_model.copy.ram_lo");
        copy.runtime_base = toml_hex(entry, "runtime_base", "address_model.copy.runtime_base");
        const std::string key = toml_string(entry, "dispatch_key");
        if (key != "ram" && key != "rom") {
            throw std::runtime_error(fmt::format(
                "{}: address_model.copy '{}': dispatch_key must be \"ram\" or \"rom\", got '{}'", shown, copy.name, key));
        }
        copy.dispatch_ram = key == "ram";
        if (toml_find(entry, "kernel_bless")) copy.kernel_bless = toml_bool(entry, "kernel_bless");
        config.address_copies.push_back(std::move(copy));
    }
}

void read_lists(const toml::value& recompiler, const std::string& shown, BiosConfig& config) {
    if (toml_find(recompiler, "bios_vectors")) {
        for (const toml::value& entry : toml_tables(recompiler, "bios_vectors")) {
            BiosVectorTable vectors;
            vectors.ram_addr = toml_hex(entry, "ram_addr", "bios_vectors.ram_addr");
            vectors.index_reg = static_cast<int32_t>(toml_int(entry, "index_reg"));
            vectors.table_rom_addr = toml_hex(entry, "table_rom_addr", "bios_vectors.table_rom_addr");
            vectors.table_count = static_cast<int32_t>(toml_int(entry, "table_count"));
            vectors.table_ram_addr = hex_or(entry, "table_ram_addr", "bios_vectors.table_ram_addr", 0);
            config.bios_vectors.push_back(vectors);
        }
    }
    if (toml_find(recompiler, "bios_aliases")) {
        for (const toml::value& entry : toml_tables(recompiler, "bios_aliases")) {
            config.bios_aliases.push_back({toml_hex(entry, "ram_addr", "bios_aliases.ram_addr"),
                                           toml_hex(entry, "target_key", "bios_aliases.target_key")});
        }
    }
    if (const toml::value* model = toml_table(recompiler, "address_model")) read_address_model(*model, shown, config);
    if (toml_find(recompiler, "install_slots")) {
        for (const toml::value& entry : toml_tables(recompiler, "install_slots")) {
            BiosInstallSlot slot;
            slot.ram_addr = toml_hex(entry, "ram_addr", "install_slots.ram_addr");
            slot.len = hex_or(entry, "len", "install_slots.len", slot.len);
            if (toml_find(entry, "resume")) {
                const std::string resume = toml_string(entry, "resume");
                if (resume == "jalr") slot.resume = 0;
                else if (resume == "fallthrough") slot.resume = 1;
                else if (resume == "none") slot.resume = 2;
                else {
                    throw std::runtime_error(fmt::format(
                        "{}: install_slots 0x{:08X}: resume must be \"jalr\", \"fallthrough\" or \"none\", got '{}'",
                        shown, slot.ram_addr, resume));
                }
            }
            config.install_slots.push_back(slot);
        }
    }
    if (const toml::value* exports = toml_table(recompiler, "runtime_exports")) {
        config.shell_entry_phys = hex_or(*exports, "shell_entry_phys", "runtime_exports.shell_entry_phys", 0);
        config.deliver_event_ret = hex_or(*exports, "deliver_event_ret", "runtime_exports.deliver_event_ret", 0);
    }
}

BiosConfig read_profile(const toml::value& root, BiosConfig config) {
    const std::string shown = config.config_path.string();
    if (toml_find(root, "runtime")) {
        throw std::runtime_error(fmt::format(
            "{}: a BIOS profile has no [runtime] block — it describes an image, not a preference. Runtime options "
            "belong in game.toml / settings.toml. (The BIOS-dependent HLE gating is expressed by "
            "[recompiler.runtime_exports]: shell_entry_phys enables the boot-skip, deliver_event_ret enables the "
            "kernel-call HLE tier.)",
            shown));
    }
    std::string rom_text;
    read_program(root, shown, config, rom_text);
    const toml::value* table = toml_table(root, "recompiler");
    if (!table) throw std::runtime_error(fmt::format("{}: missing [recompiler] block", shown));
    const toml::value& recompiler = *table;
    if (!toml_find(recompiler, "seeds")) throw std::runtime_error(fmt::format("{}: [recompiler] missing 'seeds' field", shown));
    config.seeds = host_resolve(config.project_root, toml_string(recompiler, "seeds"));
    config.out_dir = host_resolve(config.project_root,
                                  toml_find(recompiler, "out_dir") ? toml_string(recompiler, "out_dir") : "generated");
    if (toml_find(recompiler, "strict")) config.strict = toml_bool(recompiler, "strict");
    config.out_stem = toml_find(recompiler, "out_stem") ? toml_string(recompiler, "out_stem")
                                                        : derive_out_stem(fs::path(rom_text).filename().string());
    read_lists(recompiler, shown, config);
    return config;
}

}  // namespace

BiosConfig load_bios_config(const fs::path& path) {
    std::error_code ec;
    BiosConfig config;
    config.config_path = path.has_root_directory() ? path : fs::absolute(path, ec);
    const fs::file_status status = fs::status(config.config_path, ec);
    if (status.type() == fs::file_type::none || status.type() == fs::file_type::not_found) {
        throw std::runtime_error(fmt::format("config file not found: {}", config.config_path.string()));
    }
    config.project_root = find_project_root(config.config_path);
    toml::value root;
    try {
        root = parse_toml_file(config.config_path);
    } catch (const TomlSyntaxError& e) {
        throw std::runtime_error(fmt::format("TOML syntax error in {}: {}", config.config_path.string(), e.what()));
    }
    try {
        return read_profile(root, std::move(config));
    } catch (const toml::exception& e) {
        throw std::runtime_error(toml_error_line(e));
    } catch (const std::out_of_range& e) {
        throw std::runtime_error(toml_error_line(e));
    }
}

}  // namespace PSXZorvV4
