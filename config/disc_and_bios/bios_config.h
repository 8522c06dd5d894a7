// BIOS profile files: one BIOS image described to the code generator.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace PSXZorvV4 {

struct BiosVectorTable {
    uint32_t ram_addr = 0;
    int32_t index_reg = 0;
    uint32_t table_rom_addr = 0;
    int32_t table_count = 0;
    uint32_t table_ram_addr = 0;
};

struct BiosAlias {
    uint32_t ram_addr = 0;
    uint32_t target_key = 0;
};

// One ROM-to-RAM copy of the kernel.
struct BiosAddrCopy {
    std::string name;
    uint32_t rom_lo = 0;
    uint32_t rom_hi = 0;
    uint32_t ram_lo = 0;
    uint32_t runtime_base = 0;
    bool dispatch_ram = false;  // dispatch_key "ram" (true) or "rom"
    bool kernel_bless = false;
};

// A RAM slot the BIOS installs code into.
struct BiosInstallSlot {
    uint32_t ram_addr = 0;
    uint32_t len = 16;
    int32_t resume = 0;  // 0 "jalr", 1 "fallthrough", 2 "none"
};

struct BiosConfig {
    std::filesystem::path config_path;
    std::filesystem::path project_root;
    std::string name;
    std::string id;
    std::filesystem::path rom;
    uint32_t load_address = 0;
    uint32_t entry_pc = 0;
    uint32_t text_size = 0;
    std::string image_sha256;
    bool redistributable = false;
    std::filesystem::path seeds;
    std::filesystem::path out_dir;
    bool strict = true;
    std::string out_stem;
    std::vector<BiosVectorTable> bios_vectors;
    std::vector<BiosAlias> bios_aliases;
    std::vector<BiosAddrCopy> address_copies;
    std::vector<BiosInstallSlot> install_slots;
    uint32_t shell_entry_phys = 0;   // 0: not provided
    uint32_t deliver_event_ret = 0;  // 0: not provided
};

// Reads the BIOS profile at `path`; throws std::runtime_error with one line on the first problem.
BiosConfig load_bios_config(const std::filesystem::path& path);

}  // namespace PSXZorvV4
