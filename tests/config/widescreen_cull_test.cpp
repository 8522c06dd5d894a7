// game.toml [widescreen.cull]: the address lists and the cull settings.
#include <gtest/gtest.h>

#include <vector>

#include "tests/config/widescreen_fixture.h"

namespace widescreen_cull_test {

namespace {

using namespace wstest;
using PSXZorvV4::WidescreenConfig;
using U32s = std::vector<std::uint32_t>;

const std::pair<const char*, U32s WidescreenConfig::*> kLists[] = {
    {"bias_sites", &WidescreenConfig::bias_sites},
    {"bias_lower_sites", &WidescreenConfig::bias_lower_sites},
    {"range_sites", &WidescreenConfig::range_sites},
    {"a1_sites", &WidescreenConfig::a1_sites},
    {"screen_x_sites", &WidescreenConfig::screen_x_sites},
    {"slti_sites", &WidescreenConfig::slti_sites},
    {"slti_lower_sites", &WidescreenConfig::slti_lower_sites},
    {"bltz_sites", &WidescreenConfig::bltz_sites},
    {"negsub_sites", &WidescreenConfig::negsub_sites},
    {"vxrange_sites", &WidescreenConfig::vxrange_sites},
    {"depth_sites", &WidescreenConfig::depth_sites},
    {"plane_nx_sites", &WidescreenConfig::plane_nx_sites},
    {"xclip_load_sites", &WidescreenConfig::xclip_load_sites},
    {"nclip_keep_sites", &WidescreenConfig::nclip_keep_sites},
    {"nclip_exact_sites", &WidescreenConfig::nclip_exact_sites},
    {"branch_keep_sites", &WidescreenConfig::branch_keep_sites},
    {"bgez_sites", &WidescreenConfig::bgez_sites},
    {"clip_edge_x_load_sites", &WidescreenConfig::clip_edge_x_load_sites},
};

void expect_cull_defaults(const WidescreenConfig& c) {
    for (const auto& [key, list] : kLists) EXPECT_TRUE((c.*list).empty()) << key;
    EXPECT_EQ(c.clip_edge_width, 0u);
    EXPECT_EQ(c.guard_pixels, 0);
    EXPECT_EQ(c.activation_guard_pixels, 0);
    EXPECT_EQ(c.screen_w_imms, (U32s{320, 321}));
    EXPECT_EQ(c.screen_h_imms, (U32s{224, 241}));
    EXPECT_FALSE(c.auto_screen_x || c.auto_backdrop);
    EXPECT_TRUE(c.masked_reject_sites.empty() && c.packed_x_sites.empty() && c.cull_keep_sites.empty());
    EXPECT_TRUE(c.sxy_cull_sites.empty() && c.cull_scale_sites.empty() && c.angle_sites.empty());
    EXPECT_TRUE(c.aspect_cone_sites.empty());
    EXPECT_EQ(c.aspect_cone.forward_offsets, (std::array<std::uint32_t, 3>{0, 2, 4}));
    EXPECT_EQ(c.aspect_cone.queue_capacities, (std::array<std::uint32_t, 3>{0, 0, 0}));
}

TEST(WidescreenCull, AbsentOrEmptyTableGivesDefaults) {
    for (const char* text : {"", "[widescreen]\n", "[widescreen.cull]\n"}) {
        const Read r = read_widescreen(text);
        ASSERT_EQ(r.error, "") << text;
        expect_cull_defaults(r.config);
    }
}

// Each key fills its own list, in the order written, repeats and misaligned addresses kept.
TEST(WidescreenCull, EachListKeyFillsItsOwnList) {
    std::string text = "[widescreen.cull]\n";
    for (size_t i = 0; i < std::size(kLists); ++i) {
        text += fmt::format("{} = [\"0x{:X}\", \"{:X}\", \"0x{:X}\", \"0x80010002\"]\n", kLists[i].first, 0x80010000 + i * 4,
                            0x80010000 + i * 4 + 0x100, 0x80010000 + i * 4);
    }
    const Read r = read_widescreen(text);
    ASSERT_EQ(r.error, "");
    for (size_t i = 0; i < std::size(kLists); ++i) {
        const std::uint32_t a = 0x80010000 + static_cast<std::uint32_t>(i) * 4;
        EXPECT_EQ(r.config.*kLists[i].second, (U32s{a, a + 0x100, a, 0x80010002})) << kLists[i].first;
    }
}

TEST(WidescreenCull, ListsAreNotLimitedAtLoad) {
    std::string list;
    for (int i = 0; i < 300; ++i) list += fmt::format("{}\"{:X}\"", i ? ", " : "", 0x80020000 + i * 4);
    const Read r = read_widescreen("[widescreen.cull]\nbias_sites = [" + list + "]\n");
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.config.bias_sites.size(), 300u);
    EXPECT_EQ(r.config.bias_sites.back(), 0x80020000u + 299 * 4);
}

TEST(WidescreenCull, SettingsAccepted) {
    struct Case {
        const char* body;
        void (*check)(const WidescreenConfig&);
    };
    const Case cases[] = {
        {"clip_edge_width = 1", [](const auto& c) { EXPECT_EQ(c.clip_edge_width, 1u); }},
        {"clip_edge_width = 1024", [](const auto& c) { EXPECT_EQ(c.clip_edge_width, 1024u); }},
        {"guard_pixels = 0", [](const auto& c) { EXPECT_EQ(c.guard_pixels, 0); }},
        {"guard_pixels = 256", [](const auto& c) { EXPECT_EQ(c.guard_pixels, 256); }},
        {"activation_guard_pixels = 256", [](const auto& c) { EXPECT_EQ(c.activation_guard_pixels, 256); }},
        // A written list replaces both defaults; 320 is written as hex 140.
        {"screen_w_imms = [\"140\"]",
         [](const auto& c) {
             EXPECT_EQ(c.screen_w_imms, (U32s{320}));
             EXPECT_EQ(c.screen_h_imms, (U32s{224, 241}));
         }},
        {"screen_w_imms = []", [](const auto& c) { EXPECT_TRUE(c.screen_w_imms.empty()); }},
        {"screen_h_imms = [\"0xF0\", \"F0\"]", [](const auto& c) { EXPECT_EQ(c.screen_h_imms, (U32s{240, 240})); }},
        {"auto_screen_x = true", [](const auto& c) { EXPECT_TRUE(c.auto_screen_x && !c.auto_backdrop); }},
        {"auto_backdrop = true", [](const auto& c) { EXPECT_TRUE(c.auto_backdrop && !c.auto_screen_x); }},
    };
    for (const Case& c : cases) {
        const Read r = read_widescreen(std::string("[widescreen.cull]\n") + c.body + "\n");
        ASSERT_EQ(r.error, "") << c.body;
        c.check(r.config);
    }
}

TEST(WidescreenCull, Refusals) {
    struct Case {
        const char* body;
        std::string error;
    };
    const Case cases[] = {
        {"clip_edge_width = 0", at_path("[widescreen.cull] clip_edge_width must be 1..1024")},
        {"clip_edge_width = 1025", at_path("[widescreen.cull] clip_edge_width must be 1..1024")},
        {"clip_edge_width = -1", at_path("[widescreen.cull] clip_edge_width must be 1..1024")},
        {"clip_edge_width = 4294967297", at_path("[widescreen.cull] clip_edge_width must be 1..1024")},
        {"guard_pixels = 257", at_path("[widescreen.cull] guard_pixels must be in [0, 256]")},
        {"guard_pixels = -1", at_path("[widescreen.cull] guard_pixels must be in [0, 256]")},
        {"guard_pixels = 4294967296", at_path("[widescreen.cull] guard_pixels must be in [0, 256]")},
        {"activation_guard_pixels = 257", at_path("[widescreen.cull] activation_guard_pixels must be in [0, 256]")},
        {"activation_guard_pixels = -1", at_path("[widescreen.cull] activation_guard_pixels must be in [0, 256]")},
        {"bias_sites = [1]", at_path("widescreen.cull.bias_sites must be an array of hex strings, got an integer")},
        {"depth_sites = \"80010000\"", at_path("widescreen.cull.depth_sites must be an array of hex strings, got a string")},
        {"clip_edge_width = \"320\"", at_path("widescreen.cull.clip_edge_width must be an integer, got a string")},
        {"auto_backdrop = 1", at_path("widescreen.cull.auto_backdrop must be a boolean, got an integer")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_widescreen(std::string("[widescreen.cull]\n") + c.body + "\n").error, c.error) << c.body;
    }
    EXPECT_EQ(read_widescreen("[widescreen]\ncull = 1\n").error, at_path("widescreen.cull must be a table, got an integer"));
}

TEST(WidescreenCull, UnreadableHexNamesItsList) {
    for (const auto& [key, list] : kLists) {
        const std::string error = read_widescreen(fmt::format("[widescreen.cull]\n{} = [\"1\", \"0xg\"]\n", key)).error;
        EXPECT_EQ(error.rfind(fmt::format("config field 'widescreen.cull.{}': expected hex string, got '0xg' (", key), 0), 0u)
            << error;
    }
    for (const char* key : {"screen_w_imms", "screen_h_imms"}) {
        const std::string error = read_widescreen(fmt::format("[widescreen.cull]\n{} = [\"x\"]\n", key)).error;
        EXPECT_EQ(error.rfind(fmt::format("config field 'widescreen.cull.{}': expected hex string, got 'x' (", key), 0), 0u)
            << error;
    }
}

// Lists before clip_edge_width, which comes before the records, which come before guard_pixels.
TEST(WidescreenCull, ReadingOrder) {
    struct Case {
        const char* body;
        std::string error;
    };
    const Case cases[] = {
        {"guard_pixels = 999\nclip_edge_width = 0", at_path("[widescreen.cull] clip_edge_width must be 1..1024")},
        {"guard_pixels = 999\n[[widescreen.cull.keep]]\naddress = \"0\"\nexpected = \"0\"\nresult = 0",
         at_path("[[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU")},
        {"activation_guard_pixels = 999\nguard_pixels = 999", at_path("[widescreen.cull] guard_pixels must be in [0, 256]")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_widescreen(std::string("[widescreen.cull]\n") + c.body + "\n").error, c.error) << c.body;
    }
    const std::string error = read_widescreen("[widescreen.cull]\nclip_edge_width = 0\nbias_sites = [\"q\"]\n").error;
    EXPECT_EQ(error.rfind("config field 'widescreen.cull.bias_sites'", 0), 0u) << error;
}

}  // namespace

}  // namespace widescreen_cull_test
