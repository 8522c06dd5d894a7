// Fixtures of the setup-host tests: forged-CRC BIOS files (no BIOS code in them) and small
// project folders.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "setup/host_state.h"

namespace setup_test {

namespace fs = std::filesystem;

inline uint32_t crc_register(uint32_t reg, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        reg ^= p[i];
        for (int b = 0; b < 8; ++b) reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1u)));
    }
    return reg;
}

// `size` bytes of `fill` whose last four bytes are chosen so that the whole has CRC-32 `crc`.
inline std::string forged_bios(uint32_t crc, char fill = 'Z', size_t size = 524288) {
    std::string data(size, fill);
    const uint32_t prefix = crc_register(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(data.data()), size - 4);
    auto tail_crc = [prefix](uint32_t patch) {
        const uint8_t b[4] = {uint8_t(patch), uint8_t(patch >> 8), uint8_t(patch >> 16), uint8_t(patch >> 24)};
        return crc_register(prefix, b, 4) ^ 0xFFFFFFFFu;
    };
    const uint32_t base = tail_crc(0);
    uint32_t basis[32] = {}, combo[32] = {};
    for (int j = 0; j < 32; ++j) {
        uint32_t v = tail_crc(1u << j) ^ base, m = 1u << j;
        for (int b = 31; b >= 0 && v != 0; --b) {
            if (((v >> b) & 1u) == 0) continue;
            if (basis[b] == 0) {
                basis[b] = v;
                combo[b] = m;
                break;
            }
            v ^= basis[b];
            m ^= combo[b];
        }
    }
    uint32_t target = crc ^ base, patch = 0;
    for (int b = 31; b >= 0; --b) {
        if ((target >> b) & 1u) {
            target ^= basis[b];
            patch ^= combo[b];
        }
    }
    for (int i = 0; i < 4; ++i) data[size - 4 + i] = char(patch >> (8 * i));
    return data;
}

inline void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A project folder: game.toml and the SDK tool (a script given by the test), mode 0755.
inline void make_project(const fs::path& root, const std::string& tool_script = "#!/usr/bin/env python3\n",
                         const std::string& game_toml = "[game]\n") {
    put(root / "game.toml", game_toml);
    put(root / "psxzorv" / "psxzorv_cli.py", tool_script);
    chmod(root.c_str(), 0755);
    chmod((root / "psxzorv" / "psxzorv_cli.py").c_str(), 0755);
}

// A project of the demo disc with this build's SDK tool, whose build copies the open BIOS into
// its build folder's "bios" and then runs `product_commands` (CMake COMMAND clauses, the last
// one closing the target) to put the product there.
inline void make_demo_project(const fs::path& root, const std::string& product_commands) {
    make_project(root, get(PSXZORV_CODEGEN_CLI),
                 "[game]\nname = \"Demo\"\nexe = \"DEMO.EXE\"\nload_address = \"80010000\"\n"
                 "entry_pc = \"80010000\"\ntext_size = \"0\"\n[recompiler]\nseeds = \"seeds.txt\"\n");
    put(root / "CMakeLists.txt",
        "cmake_minimum_required(VERSION 3.25)\nproject(prepared_product NONE)\n"
        "add_custom_target(psxzorv ALL\n"
        "  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bios\n"
        "  COMMAND ${CMAKE_COMMAND} -E copy " PSXZORV_OPENBIOS " ${CMAKE_BINARY_DIR}/bios/openbios.bin\n" +
            product_commands);
}

// A small shell program `folder/name`, mode 0755.
inline void make_program(const fs::path& folder, const std::string& name, const std::string& body = "exit 0\n") {
    put(folder / name, "#!/bin/sh\n" + body);
    chmod((folder / name).c_str(), 0755);
}

// The build tools of the system probe as programs that answer, in `folder`.
inline void make_build_tools(const fs::path& folder) {
    for (const char* name : {"cmake", "python3", "ninja", "cc", "c++"}) make_program(folder, name);
}

// Generated sources that make a project complete (the open BIOS backend and the game dispatch).
inline void make_sources(const fs::path& root) {
    put(root / "generated" / "SLES_098.46_dispatch.c", "/* game */\n");
    put(root / "psxzorv" / "generated" / "OpenBIOS_full.c", "/* image */\n");
    put(root / "psxzorv" / "generated" / "OpenBIOS_dispatch.c",
        "const PsxBiosBackend OpenBIOS_psx_bios_backend = {0};\n");
}

}  // namespace setup_test
