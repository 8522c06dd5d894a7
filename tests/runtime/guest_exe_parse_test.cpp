// PS-X EXE parser fed with images made by our own ELF-to-EXE tool, whole and deliberately broken.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/bios/ps1_exe.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace guest_exe_parse_test {

namespace fs = std::filesystem;
using PSXZorv::PS1ExeHeader;
using PSXZorv::PS1ExeParser;

namespace {

const char* const kPrograms[] = {"hello", "crc32", "sort", "recursive"};

uint32_t get_u32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

class GuestExeParse : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    }
    static fs::path exe(const char* name) { return fs::path(PSXZORV_GUEST_DIR) / (std::string(name) + ".exe"); }
};

TEST_F(GuestExeParse, EveryGuestProgramParsesAndValidates) {
    for (const char* name : kPrograms) {
        std::string error = "stale";
        auto parsed = PS1ExeParser::parse_file(exe(name), error);
        ASSERT_TRUE(parsed.has_value()) << name << ": " << error;
        EXPECT_EQ(error, "") << name;
        const std::vector<uint8_t> bytes = testsupport::read_bytes(exe(name));
        EXPECT_EQ(parsed->header.load_address(), 0x80010000u) << name;
        EXPECT_EQ(parsed->header.entry_pc(), get_u32(bytes, 16)) << name;
        EXPECT_EQ(parsed->text.size(), bytes.size() - 2048) << name;
        EXPECT_TRUE(std::equal(parsed->text.begin(), parsed->text.end(), bytes.begin() + 2048)) << name;
        EXPECT_EQ(parsed->analysis_guard_bytes, 0u) << name;
        std::string again;
        EXPECT_TRUE(parsed->validate(again)) << name << ": " << again;
    }
}

TEST_F(GuestExeParse, GuardWrittenByTheToolDecodes) {
    testsupport::ScratchDir dir("guest_exe_parse");
    const fs::path out = dir.path() / "guarded_hello.exe";
    const fs::path elf = fs::path(PSXZORV_GUEST_DIR) / "hello.elf";
    const testsupport::ChildResult tool =
        testsupport::run_child({std::string(PSXZORV_TOOLS_DIR) + "/psxexe", "--guard", "256", elf, out});
    ASSERT_EQ(tool.status, 0) << tool.err;
    std::string error;
    auto parsed = PS1ExeParser::parse_file(out, error);
    ASSERT_TRUE(parsed.has_value()) << error;
    EXPECT_EQ(parsed->analysis_guard_bytes, 256u);
}

TEST_F(GuestExeParse, BrokenHeadersAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        void (*breakit)(std::vector<uint8_t>&);
        const char* message_start;
    } cases[] = {
        {"magic", [](std::vector<uint8_t>& b) { b[3] = 'Y'; },
         "Invalid magic identifier. Expected 'PS-X EXE', got 'PS-Y EXE'"},
        {"load address outside RAM", [](std::vector<uint8_t>& b) { put_u32(b, 24, 0x80810000); },
         "Invalid load address 0x80810000."},
        {"zero text size", [](std::vector<uint8_t>& b) { put_u32(b, 28, 0); }, "Invalid file size: 0 bytes"},
        {"text size above 8 MiB", [](std::vector<uint8_t>& b) { put_u32(b, 28, 0x800800); },
         "Suspicious file size: 8390656 bytes"},
        {"text runs past RAM", [](std::vector<uint8_t>& b) { put_u32(b, 24, 0x807FFC00); },
         "Load region overflows RAM: 0x807FFC00-"},
        {"entry in another segment", [](std::vector<uint8_t>& b) { put_u32(b, 16, get_u32(b, 16) | 0x20000000); },
         "Entry point 0xA001"},
        {"entry outside RAM", [](std::vector<uint8_t>& b) { put_u32(b, 16, 0x80800000); },
         "Invalid entry point 0x80800000."},
        {"text longer than the file", [](std::vector<uint8_t>& b) { put_u32(b, 28, get_u32(b, 28) + 2048); },
         "File size mismatch: header specifies"},
        {"file cut inside the header", [](std::vector<uint8_t>& b) { b.resize(2051); }, "Buffer too small: 2051 bytes"},
    };
    const std::vector<uint8_t> good = testsupport::read_bytes(exe("hello"));
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.breakit(bytes);
        std::string error;
        auto parsed = PS1ExeParser::parse_buffer(bytes, error);
        EXPECT_FALSE(parsed.has_value()) << c.what;
        EXPECT_EQ(error.rfind(c.message_start, 0), 0u) << c.what << ": " << error;
    }
}

}  // namespace

}  // namespace guest_exe_parse_test
