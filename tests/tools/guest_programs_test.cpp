// Built guest programs: PS-X EXE headers, text equal to the linked ELF, and R3000-only code.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "guest/guest.h"
#include "support/files.h"
#include "tools/elf_builder.h"

namespace guest_programs_test {

namespace {

using elf_builder::get32;

constexpr const char* kPrograms[] = {"hello", "crc32", "sort", "recursive"};
constexpr uint32_t kLoad = 0x80010000;

uint16_t get16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

struct Section {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

// The named section of a linked ELF (the files come from our own build, so no bounds games).
Section find_section(const std::vector<uint8_t>& elf, const char* name) {
    const uint32_t shoff = get32(elf, 32);
    const uint16_t shnum = get16(elf, 48);
    const uint32_t names = get32(elf, shoff + 40 * get16(elf, 50) + 16);
    for (uint16_t i = 0; i < shnum; ++i) {
        const size_t sh = shoff + 40 * i;
        if (std::strcmp(reinterpret_cast<const char*>(elf.data() + names + get32(elf, sh)), name) == 0) {
            const uint32_t offset = get32(elf, sh + 16);
            return {get32(elf, sh + 12), {elf.begin() + offset, elf.begin() + offset + get32(elf, sh + 20)}};
        }
    }
    return {};
}

// True for the instructions an R3000 with the GTE has: no branch-likely, no MIPS II+ loads,
// traps, conditional moves, SPECIAL2/3 or FPU.
bool is_mips1(uint32_t w) {
    const uint32_t op = w >> 26, funct = w & 0x3F, rt = (w >> 16) & 0x1F;
    switch (op) {
        case 0x00:
            return funct == 0x00 || funct == 0x02 || funct == 0x03 || funct == 0x04 || funct == 0x06 ||
                   funct == 0x07 || funct == 0x08 || funct == 0x09 || funct == 0x0C || funct == 0x0D ||
                   (funct >= 0x10 && funct <= 0x13) || (funct >= 0x18 && funct <= 0x1B) ||
                   (funct >= 0x20 && funct <= 0x27) || funct == 0x2A || funct == 0x2B;
        case 0x01:
            return rt == 0x00 || rt == 0x01 || rt == 0x10 || rt == 0x11;
        case 0x10:
        case 0x12:
            return true;
        default:
            return (op >= 0x02 && op <= 0x0F) || (op >= 0x20 && op <= 0x26) || (op >= 0x28 && op <= 0x2B) ||
                   op == 0x2E || op == 0x32 || op == 0x3A;
    }
}

bool is_load(uint32_t w) { return (w >> 26) >= 0x20 && (w >> 26) <= 0x26; }

// Whether `w` reads general register `r` (r != 0) as a source.
bool reads(uint32_t w, uint32_t r) {
    const uint32_t op = w >> 26, rs = (w >> 21) & 0x1F, rt = (w >> 16) & 0x1F, funct = w & 0x3F;
    switch (op) {
        case 0x00:
            if (funct <= 0x03) return rt == r;                        // shifts by immediate
            if (funct == 0x08 || funct == 0x09 || funct == 0x11 || funct == 0x13) return rs == r;
            if (funct == 0x0C || funct == 0x0D || funct == 0x10 || funct == 0x12) return false;
            return rs == r || rt == r;
        case 0x02:
        case 0x03:
        case 0x0F:
            return false;
        case 0x04:
        case 0x05:
            return rs == r || rt == r;
        case 0x10:
        case 0x12:
            return (rs == 0x04 || rs == 0x06) && rt == r;  // mtc / ctc
        default:
            if (op >= 0x28 && op <= 0x2E) return rs == r || rt == r;  // stores
            if (op == 0x22 || op == 0x26) return rs == r || rt == r;  // lwl / lwr merge into rt
            return rs == r;
    }
}

TEST(GuestPrograms, HaveValidPsxExeHeaders) {
    if (!PSXZORV_HAVE_GUEST) {
        GTEST_SKIP() << "guest programs were not built (no mipsel-linux-gnu-gcc)";
    }
    for (const char* name : kPrograms) {
        SCOPED_TRACE(name);
        const auto dir = std::filesystem::path(PSXZORV_GUEST_DIR);
        const std::vector<uint8_t> exe = testsupport::read_bytes(dir / (std::string(name) + ".exe"));
        ASSERT_GE(exe.size(), 4096u);
        EXPECT_EQ(std::memcmp(exe.data(), "PS-X EXE", 8), 0);
        const uint32_t entry = get32(exe, 16), load = get32(exe, 24), text_size = get32(exe, 28);
        EXPECT_EQ(load, kLoad);
        EXPECT_EQ(text_size, exe.size() - 2048);
        EXPECT_EQ(text_size % 2048, 0u);
        EXPECT_EQ(entry & 0xFFFF0000u, 0x80010000u);
        ASSERT_TRUE(entry >= load && entry < load + text_size);
        // crt0's first instruction: lui $sp, upper half of the stack top.
        EXPECT_EQ(get32(exe, 2048 + (entry - load)), 0x3C1D0000u | (GUEST_STACK_TOP >> 16));

        const std::vector<uint8_t> elf = testsupport::read_bytes(dir / (std::string(name) + ".elf"));
        ASSERT_GE(elf.size(), 52u);
        const Section text = find_section(elf, ".text");
        ASSERT_FALSE(text.bytes.empty());
        ASSERT_EQ(text.address, kLoad);
        ASSERT_LE(text.bytes.size(), text_size);
        EXPECT_TRUE(std::equal(text.bytes.begin(), text.bytes.end(), exe.begin() + 2048));

        // Image and BSS stay clear of the output buffer (and so of the stack above it).
        const uint32_t bss = get32(exe, 40), bss_size = get32(exe, 44);
        EXPECT_GE(bss, load + text.bytes.size());
        EXPECT_LE(load + text_size, static_cast<uint32_t>(GUEST_BUFFER_ADDR));
        EXPECT_LE(bss + bss_size, static_cast<uint32_t>(GUEST_BUFFER_ADDR));
    }
}

TEST(GuestPrograms, UseOnlyR3000InstructionsAndRespectLoadDelays) {
    if (!PSXZORV_HAVE_GUEST) {
        GTEST_SKIP() << "guest programs were not built (no mipsel-linux-gnu-gcc)";
    }
    for (const char* name : kPrograms) {
        SCOPED_TRACE(name);
        const Section text =
            find_section(testsupport::read_bytes(std::filesystem::path(PSXZORV_GUEST_DIR) / (std::string(name) + ".elf")), ".text");
        ASSERT_FALSE(text.bytes.empty());
        for (size_t at = 0; at + 4 <= text.bytes.size(); at += 4) {
            const uint32_t w = get32(text.bytes, at);
            EXPECT_TRUE(is_mips1(w)) << std::hex << "0x" << w << " at 0x" << text.address + at;
            if (!is_load(w) || at + 8 > text.bytes.size()) {
                continue;
            }
            const uint32_t next = get32(text.bytes, at + 4), loaded = (w >> 16) & 0x1F;
            // lwl/lwr into the same register may follow each other: they merge with the pending load.
            const bool unaligned_pair = ((w >> 26) == 0x22 || (w >> 26) == 0x26) &&
                                        ((next >> 26) == 0x22 || (next >> 26) == 0x26) &&
                                        ((next >> 16) & 0x1F) == loaded;
            EXPECT_TRUE(loaded == 0 || unaligned_pair || !reads(next, loaded))
                << std::hex << "load delay broken at 0x" << text.address + at;
        }
    }
}

}  // namespace

}  // namespace guest_programs_test
