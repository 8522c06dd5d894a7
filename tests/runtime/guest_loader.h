// Loads a guest program from the guest-program kit into RAM as a loader would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/dirty_ram.h"
#include "runtime/memory.h"
#include "runtime/ps1_exe.h"

struct LoadedGuest {
    uint32_t entry = 0;  // 0 when the program could not be parsed
    uint32_t base = 0;
    uint32_t size = 0;
};

// Stores the program's text through the bus and marks its pages as interpreted code.
inline LoadedGuest load_guest_program(const char* name) {
    std::string error;
    auto exe = PSXZorv::PS1ExeParser::parse_file(std::string(PSXZORV_GUEST_DIR) + "/" + name + ".exe", error);
    EXPECT_TRUE(exe.has_value()) << error;
    if (!exe) return {};
    const uint32_t base = exe->header.load_address();
    for (size_t i = 0; i < exe->text.size(); ++i) psx_write_byte(base + uint32_t(i), exe->text[i]);
    dirty_ram_mark_executable_range(base & 0x1FFFFFFF, uint32_t(exe->text.size()));
    return {exe->header.entry_pc(), base, uint32_t(exe->text.size())};
}
