// Hex values, output stems, the project folder, pad-mode words and the instruction checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "config/config_values.h"

namespace config_values_test {

namespace fs = std::filesystem;
using namespace PSXZorvV4;

namespace {

TEST(ParseHex, ReadsAsTheCLibraryDoes) {
    const struct { const char* text; uint64_t value; } cases[] = {
        {"0x80010000", 0x80010000u},
        {"80010000", 0x80010000u},
        {"  0x80010000", 0x80010000u},
        {"\t80010000", 0x80010000u},
        {"80010000 ", 0x80010000u},  // a trailing blank ends the number
        {"0x8001 0000", 0x8001u},
        {"12zz", 0x12u},
        {"0x0x10", 0},
        {"0XaBcD", 0xABCDu},
        {"0", 0},
        {"+10", 0x10u},
        {"-1", 0xFFFFFFFFFFFFFFFFull},
        {"-0x10", 0xFFFFFFFFFFFFFFF0ull},
        {"FFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFull},
        {"0x0000000000000000001", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_hex(c.text, "program.load_address"), c.value) << c.text;
    }
    EXPECT_EQ(parse_hex32("-1", "x"), 0xFFFFFFFFu);
}

TEST(ParseHex, RefusesTextThatIsNoNumberWithTheLabel) {
    const struct { const char* text; const char* reason; } cases[] = {
        {"", "no hexadecimal digits"},
        {"0x", "no hexadecimal digits"},
        {"0xzz", "no hexadecimal digits"},
        {"   ", "no hexadecimal digits"},
        {"zz", "no hexadecimal digits"},
        {"-", "no hexadecimal digits"},
        {"- 1", "no hexadecimal digits"},
        {"+-1", "no hexadecimal digits"},
        {"10000000000000000", "out of range"},
        {"-10000000000000000", "out of range"},
    };
    for (const auto& c : cases) {
        try {
            parse_hex(c.text, "program.load_address");
            ADD_FAILURE() << "accepted '" << c.text << "'";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("config field 'program.load_address': expected hex string, got '") +
                                                 c.text + "' (" + c.reason + ")");
        }
    }
}

TEST(DeriveOutStem, DropsOnlyABinOrExeSuffix) {
    const struct { const char* name; const char* stem; } cases[] = {
        {"SCPH1001.BIN", "SCPH1001"}, {"MAIN.EXE", "MAIN"}, {"main.Exe", "main"}, {".bin", ""},
        {"bin", "bin"},               {"image.iso", "image.iso"}, {"a.bin.exe", "a.bin"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(derive_out_stem(c.name), c.stem) << c.name;
}

class ProjectRoot : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/psxzorv-projroot-XXXXXX";
        root = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(root); }
    void touch(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    fs::path root;
};

TEST_F(ProjectRoot, NearestMarkerFolderUpward) {
    touch(root / "CMakeLists.txt");
    touch(root / "a/b/game.toml");
    EXPECT_EQ(find_project_root(root / "a/b/game.toml"), root);
    fs::create_directories(root / "a/.git");  // a folder counts as an entry too
    EXPECT_EQ(find_project_root(root / "a/b/game.toml"), root / "a");
}

TEST_F(ProjectRoot, LicenseBesideTheFileWinsOverAnAncestorMarker) {
    fs::create_directories(root / ".git");
    touch(root / "p/licenses/psxzorv-LICENSE");
    EXPECT_EQ(find_project_root(root / "p/game.toml"), root / "p");
}

TEST_F(ProjectRoot, NoMarkerWithinEightFoldersGivesTheFilesFolder) {
    touch(root / ".gitignore");
    const fs::path deep = root / "1/2/3/4/5/6/7/8";
    fs::create_directories(deep);
    // The start folder and seven ancestors stop at root/1, one short of the marker.
    EXPECT_EQ(find_project_root(deep / "game.toml"), deep);
    EXPECT_EQ(find_project_root(root / "1/2/3/4/5/6/7/game.toml"), root);
}

TEST(PadMode, GameTomlWords) {
    EXPECT_EQ(pad_mode_from_string("Digital", 1), kPadModeDigital);
    EXPECT_EQ(pad_mode_from_string("ANALOG", 2), kPadModeAnalog);
    EXPECT_EQ(pad_mode_from_string("NEGCON", 2), 2);
    EXPECT_EQ(pad_mode_from_string("", 1), 1);
    try {
        pad_mode_from_string("Hybrid", 1);
        ADD_FAILURE() << "hybrid accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "[controller] pad mode \"hybrid\" is not selectable. Hybrid is a game-owned mod policy, not a "
                     "game.toml value. Use \"analog\" or \"digital\" here.");
    }
}

TEST(PadMode, SettingsWordsAndNames) {
    EXPECT_EQ(pad_mode_from_settings_string("NEGCON", 1), kPadModeNegcon);
    EXPECT_EQ(pad_mode_from_settings_string("Hybrid", 2), kPadModeAnalog);
    EXPECT_EQ(pad_mode_from_settings_string("digital", 1), kPadModeDigital);
    EXPECT_EQ(pad_mode_from_settings_string("wheel", 2), 2);
    EXPECT_STREQ(pad_mode_to_string(3), "negcon");
    EXPECT_STREQ(pad_mode_to_string(2), "digital");
    EXPECT_STREQ(pad_mode_to_string(1), "analog");
    EXPECT_STREQ(pad_mode_to_string(0), "analog");
    EXPECT_STREQ(pad_mode_to_string(7), "analog");
}

uint32_t special(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t shamt, uint32_t funct) {
    return rs << 21 | rt << 16 | rd << 11 | shamt << 6 | funct;
}
uint32_t itype(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) { return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF); }

TEST(DrawDistanceClampReads, SourceRegistersOnly) {
    const struct { uint32_t word; uint32_t reg; bool reads; } cases[] = {
        {0x00851021, 4, true},  // ADDU v0, a0, a1
        {0x00851021, 5, true},
        {0x00851021, 2, false},  // the destination
        {0x00851021, 0, false},
        {itype(0x09, 4, 2, 100), 4, true},  // ADDIU reads rs
        {itype(0x09, 4, 2, 100), 2, false},
        {itype(0x0E, 7, 2, 1), 7, true},   // XORI
        {itype(0x0F, 0, 4, 1), 4, false},  // LUI never
        {itype(0x23, 4, 2, 0), 4, false},  // LW
        {special(0, 6, 2, 3, 0x00), 6, true},   // SLL reads rt
        {special(6, 0, 2, 3, 0x00), 6, false},  // ... not rs
        {special(6, 0, 2, 3, 0x03), 0, false},
        {special(3, 6, 2, 0, 0x04), 3, true},   // SLLV reads both
        {special(3, 6, 2, 0, 0x07), 6, true},
        {special(3, 6, 2, 0, 0x05), 3, false},  // unused function
        {special(3, 6, 2, 0, 0x2A), 3, true},   // SLT
        {special(3, 6, 2, 0, 0x2B), 6, true},   // SLTU
        {special(3, 6, 2, 0, 0x18), 3, false},  // MULT
        {special(3, 6, 0, 0, 0x08), 3, false},  // JR
        {0x00851021, 32, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(draw_distance_clamp_reads(c.word, c.reg), c.reads) << std::hex << c.word << " reg " << std::dec << c.reg;
    }
}

TEST(ModImmediateSiteError, ChecksInOrder) {
    const uint32_t addiu = itype(0x09, 4, 2, 100);
    const struct { uint32_t address; uint32_t expected; int32_t group; size_t count; const char* error; } cases[] = {
        {0x801FFFFC, addiu, 0, 1, ""},
        {0x001FFFFC, addiu, 63, 15, ""},
        {0xA0001000, itype(0x0F, 0, 2, 1), 0, 1, ""},  // LUI
        {0x80010000, itype(0x2B, 29, 2, 8), 0, 1, ""},  // SW
        {0x80010002, 0x27000000, 99, 0, "address is not instruction-aligned"},
        {0x80801000, addiu, 0, 1, "address is not main RAM"},
        {0xC0001000, addiu, 0, 1, "address is not main RAM"},
        {0x1F800000, addiu, 0, 1, "address is not main RAM"},
        {0x80010000, itype(0x27, 0, 0, 0), 0, 1, "expected is not an I-type ALU/load/store instruction (ADDI..LUI or LB..SW)"},
        {0x80010000, 0x00851021, 0, 1, "expected is not an I-type ALU/load/store instruction (ADDI..LUI or LB..SW)"},
        {0x80010000, itype(0x2C, 0, 0, 0), 0, 1, "expected is not an I-type ALU/load/store instruction (ADDI..LUI or LB..SW)"},
        {0x80010000, addiu, 64, 0, "group must be 0..63"},
        {0x80010000, addiu, -1, 1, "group must be 0..63"},
        {0x80010000, addiu, 0, 0, "values must list at least one immediate"},
        {0x80010000, addiu, 0, 16, "at most 15 values"},
    };
    for (const auto& c : cases) {
        ModImmediateSite site;
        site.address = c.address;
        site.expected = c.expected;
        site.group = c.group;
        site.values.assign(c.count, 1);
        EXPECT_EQ(mod_immediate_site_error(site), c.error) << std::hex << c.address;
    }
}

}  // namespace

}  // namespace config_values_test
