// A guest program image loaded into RAM through the bus accessors and read back through every mirror.
#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/bios/ps1_exe.h"

namespace guest_image_mirror_test {

namespace {

// The three cached/uncached/user segments and, in 2 MiB mode, the four mirrors of RAM inside each.
const uint32_t kSegments[] = {0x00000000u, 0x80000000u, 0xA0000000u};

PSXZorv::PS1Executable load_hello() {
    std::string error;
    auto exe = PSXZorv::PS1ExeParser::parse_file(std::string(PSXZORV_GUEST_DIR) + "/hello.exe", error);
    EXPECT_TRUE(exe.has_value()) << error;
    return exe.value_or(PSXZorv::PS1Executable{});
}

// Stores the text with byte, half-word and word stores in turn, as a loader might.
void store_image(const PSXZorv::PS1Executable& exe) {
    const uint32_t base = exe.header.load_address();
    const std::vector<uint8_t>& t = exe.text;
    for (uint32_t i = 0; i + 4 <= t.size(); i += 4) {
        const uint32_t word = t[i] | (t[i + 1] << 8) | (t[i + 2] << 16) | (uint32_t(t[i + 3]) << 24);
        switch ((i / 4) % 3) {
            case 0: psx_write_word(base + i, word); break;
            case 1:
                psx_write_half(base + i, word & 0xFFFF);
                psx_write_half(base + i + 2, word >> 16);
                break;
            default:
                for (int b = 0; b < 4; ++b) psx_write_byte(base + i + b, t[i + b]);
        }
    }
}

class GuestImageMirror : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    }
};

TEST_P(GuestImageMirror, ImageReadsBackThroughEveryMirror) {
    const bool ram_8mb = GetParam();
    memtest::boot(ram_8mb);
    const PSXZorv::PS1Executable exe = load_hello();
    ASSERT_FALSE(exe.text.empty());
    store_image(exe);

    const uint32_t offset = exe.header.load_address() & 0x1FFFFFFF;
    const uint32_t mirrors = ram_8mb ? 1 : 4;
    for (uint32_t segment : kSegments) {
        for (uint32_t m = 0; m < mirrors; ++m) {
            const uint32_t base = segment + m * 0x200000 + offset;
            for (uint32_t i = 0; i + 4 <= exe.text.size(); i += 4) {
                const uint32_t want = exe.text[i] | (exe.text[i + 1] << 8) | (exe.text[i + 2] << 16) |
                                      (uint32_t(exe.text[i + 3]) << 24);
                ASSERT_EQ(psx_read_word(base + i), want) << std::hex << base + i;
                ASSERT_EQ(psx_read_half(base + i + 2), want >> 16) << std::hex << base + i + 2;
                ASSERT_EQ(psx_read_byte(base + i + 1), (want >> 8) & 0xFF) << std::hex << base + i + 1;
                uint32_t peeked = 0;
                ASSERT_EQ(psx_peek_word(base + i, &peeked), 1);
                ASSERT_EQ(peeked, want);
            }
        }
    }
    if (ram_8mb) {
        // Without mirrors the same offset 2 MiB further on is other, untouched RAM.
        EXPECT_EQ(psx_read_word(0x80000000u + 0x200000 + offset), 0u);
    }
    // Instruction fetches see the image only where RAM really is (no mirror folding).
    uint32_t insn = 0;
    ASSERT_EQ(memory_peek_instruction_word(exe.header.entry_pc(), &insn), 1);
    EXPECT_EQ(insn, exe.text[exe.header.entry_pc() - exe.header.load_address()] |
                        (exe.text[exe.header.entry_pc() - exe.header.load_address() + 1] << 8) |
                        (exe.text[exe.header.entry_pc() - exe.header.load_address() + 2] << 16) |
                        (uint32_t(exe.text[exe.header.entry_pc() - exe.header.load_address() + 3]) << 24));
}

INSTANTIATE_TEST_SUITE_P(RamSizes, GuestImageMirror, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Ram8MiB") : std::string("Ram2MiB"); });

}  // namespace

}  // namespace guest_image_mirror_test
