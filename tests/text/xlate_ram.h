// A booted bus for the translation tests and a table file written into a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cpu_state.h"
#include "runtime/memory/memory.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "text/dispatch/xlate_dispatch.h"
#include "text/tables/xlate_state.h"

namespace xlate_ram {

// Boots 2 MiB of zeroed RAM with a blank BIOS image; returns the RAM block.
inline uint8_t* boot_ram(const testsupport::ScratchDir& dir) {
    const std::string bios = dir.file("bios.bin");
    testsupport::write_bytes(bios, std::vector<uint8_t>(524288, 0));
    psx_mod_set_main_ram_8mb(0);
    memory_init(bios.c_str());
    uint8_t* ram = memory_get_ram_ptr();
    std::memset(ram, 0, 0x800000);
    return ram;
}

// Loads `toml` as the only table file, in `lang`; returns what the load printed.
inline std::string load_tables(const testsupport::ScratchDir& dir, const std::string& toml, const char* lang = "en") {
    std::filesystem::create_directories(dir.path() / "translations");
    testsupport::write_text(dir.path() / "translations" / "t.toml", toml);
    testing::internal::CaptureStderr();
    text_xlate_init(dir.path().c_str(), lang);
    return testing::internal::GetCapturedStderr();
}

inline void put(uint8_t* ram, uint32_t address, const std::vector<uint8_t>& bytes) {
    std::memcpy(ram + (address & 0x1FFFFFu), bytes.data(), bytes.size());
}

inline std::vector<uint8_t> get(const uint8_t* ram, uint32_t address, size_t length) {
    return std::vector<uint8_t>(ram + (address & 0x1FFFFFu), ram + (address & 0x1FFFFFu) + length);
}

}  // namespace xlate_ram
