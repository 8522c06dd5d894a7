// PS-X EXE parser: header refusals, image checks, the analysis guard, file reading and text bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "runtime/bios/ps1_exe.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace ps1_exe_test {

namespace {

using PSXZorv::PS1ExeHeader;
using PSXZorv::PS1ExeParser;
using PSXZorv::PS1Executable;

// Description of a test image; written byte by byte so the parser's own accessors are not trusted.
struct Image {
    std::string magic = "PS-X EXE";
    uint32_t entry = 0x80010000;
    uint32_t load = 0x80010000;
    uint32_t size = 0x1000;
    uint32_t bss = 0;
    uint32_t bss_size = 0;
    std::string guard_marker;  // empty: none
    uint32_t guard = 0;
    size_t zero_tail = 0;  // text bytes at the end that are zero; the rest are non-zero
};

void put32(std::vector<uint8_t>& v, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        v[at + i] = uint8_t(value >> (8 * i));
    }
}

// 2,048-byte header plus `text_bytes` of text (the declared size by default).
std::vector<uint8_t> build(const Image& im, std::optional<size_t> text_bytes = std::nullopt) {
    std::vector<uint8_t> v(2048);
    std::memcpy(v.data(), im.magic.data(), std::min<size_t>(im.magic.size(), 8));
    put32(v, 16, im.entry);
    put32(v, 24, im.load);
    put32(v, 28, im.size);
    put32(v, 40, im.bss);
    put32(v, 44, im.bss_size);
    if (!im.guard_marker.empty()) {
        std::memcpy(v.data() + 2016, im.guard_marker.data(), 8);
        put32(v, 2024, im.guard);
    }
    const size_t n = text_bytes.value_or(im.size);
    for (size_t i = 0; i < n; ++i) {
        v.push_back(i + im.zero_tail >= im.size ? 0 : uint8_t(i * 7 + 1) | 1);
    }
    return v;
}

PS1ExeHeader header_of(const Image& im) {
    PS1ExeHeader h;
    const auto bytes = build(im, 0);
    std::memcpy(h.bytes.data(), bytes.data(), 2048);
    return h;
}

struct HeaderCase {
    const char* name;
    Image image;
    bool ok;
    const char* message;  // error text after the call ("" when none)
};

Image with(uint32_t load, uint32_t entry, uint32_t size) {
    Image im;
    im.load = load;
    im.entry = entry;
    im.size = size;
    return im;
}

Image with_magic(const char* magic, size_t len) {
    Image im;
    im.magic.assign(magic, len);
    return im;
}

TEST(PS1ExeParser, HeaderChecksInOrder) {
    const HeaderCase cases[] = {
        {"valid_kseg0", with(0x80010000, 0x80010000, 0x1000), true, ""},
        {"valid_kuseg_at_zero", with(0x00000000, 0x00000000, 0x1000), true, ""},
        {"valid_kseg1", with(0xA0010000, 0xA0010FFC, 0x1000), true, ""},
        {"valid_fills_ram_exactly", with(0x807FF000, 0x807FF000, 0x1000), true, ""},
        {"bad_magic", with_magic("PS-X EXF", 8), false,
         "Invalid magic identifier. Expected 'PS-X EXE', got 'PS-X EXF'"},
        {"zero_magic", with_magic("\0\0\0\0\0\0\0\0", 8), false,
         "Invalid magic identifier. Expected 'PS-X EXE', got ''"},
        {"magic_with_control_bytes", with_magic("PS\nX\x01\xFF" "E", 8), false,
         "Invalid magic identifier. Expected 'PS-X EXE', got 'PS?X??E'"},
        {"load_bit23", with(0x80800000, 0x80800000, 0x1000), false,
         "Invalid load address 0x80800000. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, KSEG0 "
         "0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF"},
        {"load_bit28", with(0x10000000, 0x10000000, 0x1000), false,
         "Invalid load address 0x10000000. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, KSEG0 "
         "0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF"},
        {"load_bit29_outside_kseg1", with(0x20010000, 0x20010000, 0x1000), false,
         "Invalid load address 0x20010000. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, KSEG0 "
         "0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF"},
        {"load_kseg2", with(0xC0010000, 0xC0010000, 0x1000), false,
         "Invalid load address 0xC0010000. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, KSEG0 "
         "0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF"},
        {"size_zero", with(0x80010000, 0x80010000, 0), false, "Invalid file size: 0 bytes"},
        {"size_above_8mib", with(0x80000000, 0x80000000, 0x800001), false,
         "Suspicious file size: 8388609 bytes (> 8 MiB main-RAM window)"},
        {"overflow_kuseg", with(0x00700000, 0x00700000, 0x200000), false,
         "Load region overflows RAM: 0x00700000-0x00900000 (beyond 0x00800000)"},
        {"overflow_kseg1", with(0xA07FF000, 0xA07FF000, 0x2000), false,
         "Load region overflows RAM: 0xA07FF000-0xA0801000 (beyond 0xA0800000)"},
        {"entry_bit23", with(0x80010000, 0x80800000, 0x1000), false,
         "Invalid entry point 0x80800000. Must be in main RAM (KUSEG, KSEG0 or KSEG1)"},
        {"entry_kseg2", with(0x80010000, 0xE0010000, 0x1000), false,
         "Invalid entry point 0xE0010000. Must be in main RAM (KUSEG, KSEG0 or KSEG1)"},
        {"entry_kseg1_load_kseg0", with(0x80010000, 0xA0010000, 0x1000), false,
         "Entry point 0xA0010000 (KSEG1) and load address 0x80010000 (KSEG0) are in different segments; an "
         "image has one link segment"},
        {"entry_kuseg_load_kseg0", with(0x80010000, 0x00010000, 0x1000), false,
         "Entry point 0x00010000 (KUSEG) and load address 0x80010000 (KSEG0) are in different segments; an "
         "image has one link segment"},
        {"entry_below_text_warns", with(0x80010000, 0x80000000, 0x1000), true,
         "Warning: Entry point 0x80000000 is outside loaded range [0x80010000, 0x80011000). This may indicate "
         "overlay-based loading."},
        {"entry_at_text_end_warns", with(0x80010000, 0x80011000, 0x1000), true,
         "Warning: Entry point 0x80011000 is outside loaded range [0x80010000, 0x80011000). This may indicate "
         "overlay-based loading."},
    };
    for (const auto& c : cases) {
        std::string error = "stale";
        EXPECT_EQ(PS1ExeParser::validate_header(header_of(c.image), error), c.ok) << c.name;
        EXPECT_EQ(error, c.message) << c.name;

        // parse_buffer refuses with the same text and accepts with the same warning.
        std::string parse_error = "stale";
        // At least the minimum buffer, so that a zero text size reaches the header check.
        const auto exe = PS1ExeParser::parse_buffer(build(c.image, std::max<size_t>(c.image.size, 4)), parse_error);
        EXPECT_EQ(exe.has_value(), c.ok) << c.name;
        EXPECT_EQ(parse_error, c.message) << c.name;
    }
}

TEST(PS1ExeParser, BufferSizeLimits) {
    Image four = with(0x80010000, 0x80010000, 4);
    const auto bytes = build(four);
    ASSERT_EQ(bytes.size(), 2052u);
    std::string error;
    const auto exe = PS1ExeParser::parse_buffer(bytes, error);
    ASSERT_TRUE(exe.has_value()) << error;
    EXPECT_EQ(exe->text, std::vector<uint8_t>(bytes.begin() + 2048, bytes.end()));
    EXPECT_EQ(exe->header.entry_pc(), 0x80010000u);
    EXPECT_EQ(exe->header.load_address(), 0x80010000u);
    EXPECT_EQ(exe->header.text_size(), 4u);

    EXPECT_FALSE(PS1ExeParser::parse_buffer(build(four, 3), error).has_value());
    EXPECT_EQ(error, "Buffer too small: 2051 bytes (minimum 2052 bytes)");

    EXPECT_FALSE(PS1ExeParser::parse_buffer(build(Image{}, 0x800), error).has_value());
    EXPECT_EQ(error, "File size mismatch: header specifies 6144 bytes total (2048 + 4096), got 4096");
}

TEST(PS1ExeParser, TrailingBytesAreIgnoredWithANotice) {
    std::string error;
    testing::internal::CaptureStderr();
    const auto exe = PS1ExeParser::parse_buffer(build(Image{}, 0x1000 + 10), error);
    const std::string notice = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(exe.has_value()) << error;
    EXPECT_EQ(exe->text.size(), 0x1000u);
    EXPECT_EQ(notice,
              "psxzorv: PS-X EXE is 6154 bytes on disc; header declares 6144 (2048 + 4096). Using the "
              "header-declared program length and ignoring 10 trailing bytes.\n");

    testing::internal::CaptureStderr();
    EXPECT_TRUE(PS1ExeParser::parse_buffer(build(Image{}), error).has_value());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

Image with_bss(uint32_t bss, uint32_t bss_size, size_t zero_tail) {
    Image im;  // text 0x80010000..0x80011000
    im.bss = bss;
    im.bss_size = bss_size;
    im.zero_tail = zero_tail;
    return im;
}

TEST(PS1Executable, BssPlacement) {
    const HeaderCase cases[] = {
        {"no_bss_anywhere", with_bss(0x80000000, 0, 0), true, ""},
        {"after_text", with_bss(0x80011000, 0x800, 0), true, ""},
        {"after_text_kuseg_alias", with_bss(0x00011000, 0x800, 0), true, ""},
        {"before_text", with_bss(0x8000F000, 0x2000, 0), false,
         "BSS section [0x0000F000, 0x00011000) begins before code [0x00010000, 0x00011000)"},
        {"inside_text_over_zeros", with_bss(0x80010C00, 0x800, 0x400), true, ""},
        {"inside_text_over_a_nonzero_byte", with_bss(0x80010C00, 0x800, 0x3FF), false,
         "BSS section [0x00010C00, 0x00011400) overlaps non-zero code/data [0x00010000, 0x00011000)"},
    };
    for (const auto& c : cases) {
        std::string error = "stale";
        const auto exe = PS1ExeParser::parse_buffer(build(c.image), error);
        EXPECT_EQ(exe.has_value(), c.ok) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
    }
}

TEST(PS1Executable, TextMustMatchTheHeader) {
    std::string error;
    auto exe = PS1ExeParser::parse_buffer(build(Image{}), error);
    ASSERT_TRUE(exe.has_value());
    EXPECT_TRUE(exe->validate(error));
    exe->text.pop_back();
    EXPECT_FALSE(exe->validate(error));
    EXPECT_EQ(error, "Code data size mismatch: header specifies 4096 bytes, got 4095");
}

TEST(PS1ExeGuard, DecodesOnlyAPlausibleGuard) {
    struct Case {
        const char* name;
        const char* marker;
        uint32_t guard;
        uint32_t text_size;
        uint32_t expected;
    };
    const Case cases[] = {
        {"largest_fits", "PSXZGRD1", 4096, 4100, 4096},
        {"one_byte_short", "PSXZGRD1", 4096, 4099, 0},
        {"smallest", "PSXZGRD1", 4, 8, 4},
        {"smallest_too_big_for_text", "PSXZGRD1", 4, 7, 0},
        {"zero", "PSXZGRD1", 0, 0x10000, 0},
        {"above_4096", "PSXZGRD1", 4100, 0x10000, 0},
        {"unaligned", "PSXZGRD1", 6, 0x10000, 0},
        {"no_marker", "", 64, 0x10000, 0},
        {"other_marker", "PSXZGRD2", 64, 0x10000, 0},
    };
    for (const auto& c : cases) {
        Image im;
        im.guard_marker = c.marker;
        im.guard = c.guard;
        EXPECT_EQ(PSXZorv::decode_analysis_guard_bytes(header_of(im), c.text_size), c.expected) << c.name;
    }
}

TEST(PS1ExeGuard, ParsingDecodesTheGuardAgainstTheTextSize) {
    Image im = with(0x80010000, 0x80010000, 4100);
    im.guard_marker = "PSXZGRD1";
    im.guard = 4096;
    std::string error;
    auto exe = PS1ExeParser::parse_buffer(build(im), error);
    ASSERT_TRUE(exe.has_value()) << error;
    EXPECT_EQ(exe->analysis_guard_bytes, 4096u);

    im.size = 4096;
    exe = PS1ExeParser::parse_buffer(build(im), error);
    ASSERT_TRUE(exe.has_value()) << error;
    EXPECT_EQ(exe->analysis_guard_bytes, 0u);
}

class PS1ExeFile : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto path = dir_ / name;
        testsupport::write_bytes(path, bytes);
        return path;
    }

    testsupport::ScratchDir scratch_{"ps1_exe"};
    const std::filesystem::path& dir_ = scratch_.path();
};

TEST_F(PS1ExeFile, ParsesAWholeFile) {
    const auto bytes = build(Image{});
    std::string error;
    const auto exe = PS1ExeParser::parse_file(write("game.exe", bytes), error);
    ASSERT_TRUE(exe.has_value()) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(exe->text, std::vector<uint8_t>(bytes.begin() + 2048, bytes.end()));
}

TEST_F(PS1ExeFile, Refusals) {
    std::string error;
    const auto missing = dir_ / "missing.exe";
    EXPECT_FALSE(PS1ExeParser::parse_file(missing, error).has_value());
    EXPECT_EQ(error, "Failed to open file: " + missing.string());

    EXPECT_FALSE(PS1ExeParser::parse_file(dir_, error).has_value());
    EXPECT_EQ(error, "Failed to open file: " + dir_.string());

    EXPECT_FALSE(PS1ExeParser::parse_file(write("short.exe", build(with(0x80010000, 0x80010000, 4), 3)), error));
    EXPECT_EQ(error, "File too small: 2051 bytes (minimum 2052 bytes)");

    // A file long enough to read but shorter than its header declares goes through the buffer checks.
    EXPECT_FALSE(PS1ExeParser::parse_file(write("cut.exe", build(Image{}, 0x100)), error));
    EXPECT_EQ(error, "File size mismatch: header specifies 6144 bytes total (2048 + 4096), got 2304");
}

struct BoundCase {
    const char* name;
    uint32_t entry;
    uint32_t size;
    uint32_t bound;
    const char* message;  // "" = accepted
    uint32_t size_after;  // text size after an accepted call
};

TEST(PS1ExeAnalysisBound, Cases) {
    const BoundCase cases[] = {
        {"zero", 0x80010000, 0x2010, 0, "game.text_size must be nonzero", 0},
        {"unaligned", 0x80010000, 0x2010, 0x2002, "game.text_size 0x2002 is not instruction-aligned", 0},
        {"past_ram", 0x80010000, 0x2010, 0x7F0004, "game.text_size 0x7F0004 extends past PS1 RAM", 0},
        {"entry_below_load", 0x80000000, 0x2010, 0x3000, "game.text_size 0x3000 excludes entry_pc 0x80000000", 0},
        {"entry_beyond_bound", 0x80011000, 0x2010, 0x1000, "game.text_size 0x1000 excludes entry_pc 0x80011000",
         0},
        {"page_rounded_reservation", 0x80010000, 0x2010, 0x3000, "", 0x2010},
        {"larger_than_reservation", 0x80010000, 0x2010, 0x4000,
         "game.text_size 0x4000 exceeds PS-X EXE size 0x2010 and is not its canonical page-rounded reservation", 0},
        {"between_size_and_reservation", 0x80010000, 0x2010, 0x2014,
         "game.text_size 0x2014 exceeds PS-X EXE size 0x2010 and is not its canonical page-rounded reservation", 0},
        {"page_sized_text_has_no_larger_reservation", 0x80010000, 0x2000, 0x3000,
         "game.text_size 0x3000 exceeds PS-X EXE size 0x2000 and is not its canonical page-rounded reservation", 0},
        {"equal", 0x80010000, 0x2010, 0x2010, "", 0x2010},
        {"truncate_unaligned_text", 0x80010000, 0x2010, 0x1000, "", 0x1000},
        {"truncate_one_page", 0x80010000, 0x3000, 0x2000, "", 0x2000},
        {"truncate_not_page_aligned", 0x80010000, 0x3000, 0x1800,
         "truncated game.text_size 0x1800 must be 4 KiB page-aligned", 0},
    };
    for (const auto& c : cases) {
        Image im = with(0x80010000, c.entry, c.size);
        im.guard_marker = "PSXZGRD1";
        im.guard = 16;
        std::string error;
        auto exe = PS1ExeParser::parse_buffer(build(im), error);
        ASSERT_TRUE(exe.has_value()) << c.name << ": " << error;
        ASSERT_EQ(exe->analysis_guard_bytes, 16u) << c.name;
        const PS1Executable before = *exe;

        error = "stale";
        const bool ok = PSXZorv::apply_static_analysis_bound(*exe, c.bound, error);
        EXPECT_EQ(ok, *c.message == '\0') << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        if (!ok || c.size_after == c.size) {
            EXPECT_EQ(exe->header.bytes, before.header.bytes) << c.name;
            EXPECT_EQ(exe->text, before.text) << c.name;
            EXPECT_EQ(exe->analysis_guard_bytes, before.analysis_guard_bytes) << c.name;
            continue;
        }
        EXPECT_EQ(exe->header.text_size(), c.size_after) << c.name;
        EXPECT_EQ(exe->text, std::vector<uint8_t>(before.text.begin(), before.text.begin() + c.size_after))
            << c.name;
        EXPECT_EQ(exe->analysis_guard_bytes, 0u) << c.name;
        EXPECT_TRUE(exe->validate(error)) << c.name << ": " << error;
    }
}

TEST(PS1ExeAnalysisBound, TruncationNeedsTheWholePayload) {
    std::string error;
    auto exe = PS1ExeParser::parse_buffer(build(with(0x80010000, 0x80010000, 0x3000)), error);
    ASSERT_TRUE(exe.has_value());
    exe->text.resize(100);
    EXPECT_FALSE(PSXZorv::apply_static_analysis_bound(*exe, 0x1000, error));
    EXPECT_EQ(error, "cannot apply analysis bound: EXE payload is 100 bytes, header is 12288");
    EXPECT_EQ(exe->header.text_size(), 0x3000u);
}

}  // namespace

}  // namespace ps1_exe_test
