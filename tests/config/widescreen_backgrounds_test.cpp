// game.toml [widescreen.bg2d], [widescreen.backdrop] and [widescreen.dome].
#include <gtest/gtest.h>

#include <vector>

#include "tests/config/widescreen_fixture.h"

namespace widescreen_backgrounds_test {

namespace {

using namespace wstest;
using PSXZorvV4::WidescreenConfig;
using U32s = std::vector<std::uint32_t>;

const std::pair<const char*, std::uint32_t WidescreenConfig::*> kHexKeys[] = {
    {"count_site", &WidescreenConfig::count_site},
    {"startcol_site", &WidescreenConfig::startcol_site},
    {"startx_site", &WidescreenConfig::startx_site},
    {"stream_left_site", &WidescreenConfig::stream_left_site},
    {"stream_right_site", &WidescreenConfig::stream_right_site},
    {"bufbase_site", &WidescreenConfig::bufbase_site},
    {"cap_site", &WidescreenConfig::cap_site},
    {"layer_base", &WidescreenConfig::layer_base},
    {"ring_base", &WidescreenConfig::ring_base},
    {"map_size_addr", &WidescreenConfig::map_size_addr},
    {"layer_stride_addr", &WidescreenConfig::layer_stride_addr},
    {"init_func", &WidescreenConfig::init_func},
};

void expect_bg2d_defaults(const WidescreenConfig& c) {
    const WidescreenConfig fresh;
    for (const auto& [key, field] : kHexKeys) EXPECT_EQ(c.*field, fresh.*field) << key;
    EXPECT_EQ(c.count_site, 0u);
    EXPECT_EQ(c.init_func, 0u);
    EXPECT_EQ(c.ring_cols, 64u);
    EXPECT_EQ(c.layer_count, 3u);
    EXPECT_EQ(c.layer_struct_stride, 84u);
    EXPECT_EQ(c.packet_cap, 1000u);
}

TEST(WidescreenBackgrounds, DefaultsWithoutTheTables) {
    for (const char* text : {"", "[widescreen]\n", "[widescreen.bg2d]\n", "[widescreen.backdrop]\n[widescreen.dome]\n"}) {
        const Read r = read_widescreen(text);
        ASSERT_EQ(r.error, "") << text;
        expect_bg2d_defaults(r.config);
        EXPECT_TRUE(r.config.backdrop_x_sites.empty() && r.config.backdrop_unsquash_funcs.empty());
        EXPECT_TRUE(r.config.dome_call_sites.empty());
    }
}

TEST(WidescreenBackgrounds, EveryBg2dKeyFillsItsField) {
    std::string text = "[widescreen.bg2d]\n";
    for (size_t i = 0; i < std::size(kHexKeys); ++i) text += fmt::format("{} = \"0x{:X}\"\n", kHexKeys[i].first, 0x80050000 + i * 16);
    text += "ring_cols = 128\nlayer_count = 5\nlayer_struct_stride = 92\npacket_cap = 4294967295\n";
    const Read r = read_widescreen(text);
    ASSERT_EQ(r.error, "");
    for (size_t i = 0; i < std::size(kHexKeys); ++i) {
        EXPECT_EQ(r.config.*kHexKeys[i].second, 0x80050000u + i * 16) << kHexKeys[i].first;
    }
    EXPECT_EQ(r.config.ring_cols, 128u);
    EXPECT_EQ(r.config.layer_count, 5u);
    EXPECT_EQ(r.config.layer_struct_stride, 92u);
    EXPECT_EQ(r.config.packet_cap, 0xFFFFFFFFu);
}

TEST(WidescreenBackgrounds, Bg2dCounts) {
    struct Case {
        const char* body;
        std::string error;  // empty: accepted
    };
    const Case cases[] = {
        {"ring_cols = 1", ""},
        {"ring_cols = 2147483648", ""},
        {"ring_cols = 48", "widescreen.bg2d.ring_cols must be a power of two"},
        {"ring_cols = 0", "widescreen.bg2d.ring_cols must be a positive 32-bit integer"},
        {"ring_cols = -8", "widescreen.bg2d.ring_cols must be a positive 32-bit integer"},
        {"ring_cols = 4294967296", "widescreen.bg2d.ring_cols must be a positive 32-bit integer"},
        {"layer_count = 0", "widescreen.bg2d.layer_count must be a positive 32-bit integer"},
        {"layer_struct_stride = -1", "widescreen.bg2d.layer_struct_stride must be a positive 32-bit integer"},
        {"packet_cap = 4294967295", ""},
        {"packet_cap = 4294967296", "widescreen.bg2d.packet_cap must be a positive 32-bit integer"},
        // Every count is read before the power-of-two check.
        {"ring_cols = 48\npacket_cap = 0", "widescreen.bg2d.packet_cap must be a positive 32-bit integer"},
        {"ring_cols = \"64\"", at_path("widescreen.bg2d.ring_cols must be an integer, got a string")},
        {"ring_base = 5", at_path("widescreen.bg2d.ring_base must be a hex string, got an integer")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_widescreen(std::string("[widescreen.bg2d]\n") + c.body + "\n").error, c.error) << c.body;
    }
    EXPECT_EQ(read_widescreen("[widescreen]\nbg2d = 5\n").error, at_path("widescreen.bg2d must be a table, got an integer"));
}

TEST(WidescreenBackgrounds, Bg2dWithOnlyRingColsKeepsTheAddresses) {
    const Read r = read_widescreen("[widescreen.bg2d]\nring_cols = 32\n");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.config.ring_cols, 32u);
    expect_bg2d_defaults([&] {
        WidescreenConfig c = r.config;
        c.ring_cols = 64;
        return c;
    }());
}

TEST(WidescreenBackgrounds, BackdropAndDomeLists) {
    const Read r = read_widescreen(
        "[widescreen.backdrop]\nunsquash_funcs = [\"80060000\", \"0x80060000\"]\n"
        "[widescreen.dome]\ncall_sites = [\"80070010\", \"80070004\"]\n");
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.config.backdrop_x_sites.empty());
    EXPECT_EQ(r.config.backdrop_unsquash_funcs, (U32s{0x80060000, 0x80060000}));
    EXPECT_EQ(r.config.dome_call_sites, (U32s{0x80070010, 0x80070004}));

    std::string many;
    for (int i = 0; i < 40; ++i) many += fmt::format("{}\"{:X}\"", i ? ", " : "", 0x80080000 + i * 4);
    const Read big = read_widescreen("[widescreen.backdrop]\nx_sites = [" + many + "]\n[widescreen.dome]\ncall_sites = [" + many + "]\n");
    ASSERT_EQ(big.error, "");
    EXPECT_EQ(big.config.backdrop_x_sites.size(), 40u);
    EXPECT_EQ(big.config.dome_call_sites.size(), 40u);
}

TEST(WidescreenBackgrounds, RefusalsNameTheirKey) {
    struct Case {
        const char* text;
        const char* label;
    };
    const Case cases[] = {
        {"[widescreen.bg2d]\ncap_site = \"x1\"\n", "widescreen.bg2d.cap_site"},
        {"[widescreen.bg2d]\ninit_func = \"\"\n", "widescreen.bg2d.init_func"},
        {"[widescreen.backdrop]\nx_sites = [\"1\", \"?\"]\n", "widescreen.backdrop.x_sites"},
        {"[widescreen.backdrop]\nunsquash_funcs = [\"-\"]\n", "widescreen.backdrop.unsquash_funcs"},
        {"[widescreen.dome]\ncall_sites = [\"0x\"]\n", "widescreen.dome.call_sites"},
    };
    for (const Case& c : cases) {
        const std::string error = read_widescreen(c.text).error;
        EXPECT_EQ(error.rfind(fmt::format("config field '{}': expected hex string", c.label), 0), 0u) << error;
    }
    EXPECT_EQ(read_widescreen("[widescreen]\ndome = [1]\n").error, at_path("widescreen.dome must be a table, got an array"));
    EXPECT_EQ(read_widescreen("[widescreen.dome]\ncall_sites = \"80070010\"\n").error,
              at_path("widescreen.dome.call_sites must be an array of hex strings, got a string"));
}

// bg2d is read before backdrop, and backdrop before dome.
TEST(WidescreenBackgrounds, ReadingOrder) {
    const std::string error =
        read_widescreen("[widescreen.dome]\ncall_sites = [\"q\"]\n[widescreen.backdrop]\nx_sites = [\"r\"]\n").error;
    EXPECT_EQ(error.rfind("config field 'widescreen.backdrop.x_sites'", 0), 0u) << error;
    EXPECT_EQ(read_widescreen("[widescreen.backdrop]\nx_sites = [\"r\"]\n[widescreen.bg2d]\nring_cols = 3\n").error,
              "widescreen.bg2d.ring_cols must be a power of two");
}

}  // namespace

}  // namespace widescreen_backgrounds_test
