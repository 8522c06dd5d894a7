// Test helpers for the memory bus: BIOS image files and a booted bus.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/memory/memory.h"
#include "support/scratch_dir.h"

namespace memtest {

// ROM word at byte offset `offset` of the generated BIOS image.
inline uint32_t rom_word(uint32_t offset) { return 0x9E3779B9u * (offset / 4 + 1); }

// A folder for the BIOS images of this test binary, removed when the binary ends.
inline std::filesystem::path temp_dir() {
    static const testsupport::ScratchDir dir("memory");
    return dir.path();
}

// Writes `bytes` bytes of the generated image (words from rom_word) and returns the path.
inline std::string write_bios(const char* name, size_t bytes) {
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(rom_word(static_cast<uint32_t>(i & ~3u)) >> (8 * (i & 3)));
    const std::string path = (temp_dir() / name).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    return path;
}

// Boots the bus with a 512 KiB image, in 8 MiB mode when asked.
inline void boot(bool ram_8mb = false) {
    psx_mod_set_main_ram_8mb(ram_8mb ? 1 : 0);
    memory_init(write_bios("bios.bin", 524288).c_str());
}

}  // namespace memtest
