// Test helpers for overlay units: a tiny unit compiled with gcc (its ABI, pair id and functions
// chosen with -D), the cache folders of a title, and manifest files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/coherence/overlay_loader.h"
#include "runtime/crc32.h"
#include "runtime/overlay/overlay_cache.h"
#include "support/child_process.h"
#include "support/files.h"

namespace overlayunit {

namespace fs = std::filesystem;

// UNIT_ABI (37 by default), NO_ABI, MARKER (a path the unit's constructor creates as it is loaded), NO_INIT, NO_FLUSH, PAIR_ID and FUNC_ADDR_HEX (a function
// func_<FUNC_ADDR_HEX> that sets v0 to a0 + ADD (1 by default), counts its calls and returns to ra, as the guest code
// "addiu v0, a0, 1; jr ra; nop" does), FUNC2_ADDR_HEX (a second function that only returns), BAD_ENTRY (the function reports a bad entry instead), CYCLES (the guest cycles the function charges).
inline const char* unit_source() {
    return R"(#include <stdint.h>
#ifdef MARKER
#include <stdio.h>
__attribute__((constructor)) static void unit_marks_its_load(void) {
    FILE* f = fopen(MARKER, "w");
    if (f) fclose(f);
}
#endif
#ifndef UNIT_ABI
#define UNIT_ABI 37
#endif
#ifndef ADD
#define ADD 1
#endif
#define CAT2(a, b) a##b
#define CAT(a, b) CAT2(a, b)
static const void* const* services;
#ifndef NO_ABI
int overlay_abi(void) { return UNIT_ABI; }
#endif
#ifdef PAIR_ID
uint64_t overlay_pair_id(void) { return PAIR_ID; }
#endif
#ifndef NO_INIT
void overlay_init(const void* const* table) { services = table; }
#endif
#ifndef NO_FLUSH
void overlay_flush_cycles(void) {}
#endif
int unit_calls;
#ifdef FUNC_ADDR_HEX
void CAT(func_, FUNC_ADDR_HEX)(uint32_t* cpu) {
    ++unit_calls;
#ifdef BAD_ENTRY
    ((void (*)(uint32_t*, uint32_t, uint32_t))services[16])(cpu, cpu[32], 1);
    return;
#endif
    cpu[2] = cpu[4] + ADD;
    cpu[32] = cpu[31];
#ifdef CYCLES
    ((void (*)(uint32_t))services[3])(CYCLES);
#endif
}
#endif
#ifdef FUNC2_ADDR_HEX
void CAT(func_, FUNC2_ADDR_HEX)(uint32_t* cpu) { cpu[32] = cpu[31]; }
#endif
)";
}

// Creates the folders of `folder` that are missing with mode 0755, whatever the umask: the loader
// takes units only from folders no other user can write.
inline void make_unit_folders(const fs::path& folder) {
    fs::path prefix;
    for (const fs::path& part : folder) {
        prefix /= part;
        if (!fs::exists(prefix)) {
            fs::create_directory(prefix);
            fs::permissions(prefix, fs::perms(0755));
        }
    }
}

// Makes `folder` as make_unit_folders does and marks it as built for the loader's ABI (37).
inline void make_ready_unit_folder(const fs::path& folder) {
    make_unit_folders(folder);
    ASSERT_TRUE(testsupport::write_text(folder / ".abi_00000025.ok", ""));
}

// Compiles the unit with extra -D flags into `out` (its folder is created), mode 0755.
inline void compile_unit(const fs::path& out, const std::vector<std::string>& defines = {}) {
    make_unit_folders(out.parent_path());
    const fs::path source = out.parent_path() / (out.filename().string() + ".c");
    ASSERT_TRUE(testsupport::write_text(source, unit_source()));
    std::vector<std::string> argv = {"/usr/bin/gcc", "-shared", "-fPIC", "-O1", "-o", out.string(), source.string()};
    for (const std::string& d : defines) argv.push_back("-D" + d);
    const testsupport::ChildResult r = testsupport::run_child(argv, true);
    fs::remove(source);
    ASSERT_EQ(r.status, 0) << r.out;
    fs::permissions(out, fs::perms(0755));
}

// The tag folder of a tier ("gcc" or "tcc") for `title` and `config_hash` under `root`.
inline fs::path tag_folder(const fs::path& root, const std::string& title, const std::string& tier, uint32_t config_hash) {
    char tag[64];
    std::snprintf(tag, sizeof tag, "cg19_68ad6057_gc%08x_f0", unsigned(config_hash));
    return root / title / tier / overlay_loader_arch_abi() / tag;
}

// Where the tests put the guest code: its address in KSEG0 and in physical memory.
inline constexpr uint32_t kEntry = 0x80010000u;
inline constexpr uint32_t kPhys = 0x00010000u;

// The guest words of the function the unit stands for.
inline constexpr uint32_t kGuestCode[3] = {0x24820001u, 0x03E00008u, 0x00000000u};

// The CRC-32 of those words, as a manifest's range names it.
inline uint32_t guest_code_crc() { return crc32_update(0xFFFFFFFFu, kGuestCode, sizeof kGuestCode) ^ 0xFFFFFFFFu; }

// A manifest naming one function at `entry` with one range of `length` bytes and `crc`.
inline std::string manifest_text(uint32_t entry, uint32_t length, uint32_t crc, const std::string& head = "") {
    char text[128];
    std::snprintf(text, sizeof text, "F %08X %08X\nR %08X %X\n", unsigned(entry), unsigned(crc),
                  unsigned(0x80000000u | (entry & 0x1FFFFFFFu)), unsigned(length));
    return head + text;
}

}  // namespace overlayunit
