// game.toml [widescreen]: its own keys, defaults, refusals and the first-error rule of the family.
#include <gtest/gtest.h>

#include <vector>

#include "tests/config/widescreen_fixture.h"

namespace widescreen_base_test {

namespace {

using namespace wstest;
using U32s = std::vector<std::uint32_t>;

void expect_base_defaults(const PSXZorvV4::WidescreenConfig& c) {
    EXPECT_TRUE(c.sprite_tag_funcs.empty());
    EXPECT_EQ(c.sprite_anchor_addr, 0u);
    EXPECT_FALSE(c.hud_sprt_squash || c.auto_ui_squash || c.auto_ui_in_place || c.auto_ui_proportional);
    EXPECT_FALSE(c.full_2d || c.gte_game_mode || c.precise_nclip);
    EXPECT_EQ(c.gameplay_state_addr, 0u);
    EXPECT_TRUE(c.gameplay_state_values.empty());
    EXPECT_TRUE(c.native_wide);
    EXPECT_FALSE(c.nw_hud_corners);
    EXPECT_EQ(c.nw_left_hud_packet_lo, 0u);
    EXPECT_EQ(c.nw_left_hud_packet_hi, 0u);
    EXPECT_FALSE(c.nw_backdrop || c.clear_reveal || c.nw_flat_backdrop || c.nw_phase_backdrop || c.nw_textured_edges);
    EXPECT_EQ(c.nw_textured_edge_scale, 0);
    EXPECT_FALSE(c.nw_full_mirror);
    EXPECT_TRUE(c.signed_x_bound_sites.empty());
    EXPECT_TRUE(c.widescreen_offer);
    EXPECT_FALSE(c.adaptive_view || c.offer_ultrawide);
}

TEST(WidescreenBase, AbsentOrEmptyTableGivesDefaults) {
    for (const char* text : {"", "[game]\nname = \"x\"\n", "[widescreen]\n", "[widescreen]\nnotes = \"ignored\"\n"}) {
        const Read r = read_widescreen(text);
        ASSERT_EQ(r.error, "") << text;
        expect_base_defaults(r.config);
    }
}

TEST(WidescreenBase, EveryKeyIsRead) {
    const Read r = read_widescreen(R"(
[widescreen]
sprite_tag_funcs = ["0x80012000", "80013000", "0X80012000"]
sprite_anchor_addr = "0x800F0000"
hud_sprt_squash = true
auto_ui_squash = true
auto_ui_anchor = "in_place"
auto_ui_size = "proportional"
full_2d = true
gte_game_mode = true
precise_nclip = true
gameplay_state_addr = "0x800A0000"
gameplay_state_values = ["3", "3", "7"]
native_wide = false
nw_hud_corners = true
nw_left_hud_packet_lo = "0x80100000"
nw_left_hud_packet_hi = "0x80100100"
nw_backdrop = true
clear_reveal = true
nw_flat_backdrop = true
nw_phase_backdrop = true
nw_textured_edges = true
nw_textured_edge_scale = 250
nw_full_mirror = true
offer = false
offer_ultrawide = true
adaptive_view = true
)");
    ASSERT_EQ(r.error, "");
    const PSXZorvV4::WidescreenConfig& c = r.config;
    // Prefix forms read alike; repeats are kept.
    EXPECT_EQ(c.sprite_tag_funcs, (U32s{0x80012000, 0x80013000, 0x80012000}));
    EXPECT_EQ(c.sprite_anchor_addr, 0x800F0000u);
    EXPECT_TRUE(c.hud_sprt_squash && c.auto_ui_squash && c.auto_ui_in_place && c.auto_ui_proportional);
    EXPECT_TRUE(c.full_2d && c.gte_game_mode && c.precise_nclip);
    EXPECT_EQ(c.gameplay_state_addr, 0x800A0000u);
    EXPECT_EQ(c.gameplay_state_values, (U32s{3, 3, 7}));
    EXPECT_FALSE(c.native_wide);
    EXPECT_TRUE(c.nw_hud_corners);
    EXPECT_EQ(c.nw_left_hud_packet_lo, 0x80100000u);
    EXPECT_EQ(c.nw_left_hud_packet_hi, 0x80100100u);
    EXPECT_TRUE(c.nw_backdrop && c.clear_reveal && c.nw_flat_backdrop && c.nw_phase_backdrop && c.nw_textured_edges);
    EXPECT_EQ(c.nw_textured_edge_scale, 250);
    EXPECT_TRUE(c.nw_full_mirror);
    EXPECT_FALSE(c.widescreen_offer);
    EXPECT_TRUE(c.offer_ultrawide && c.adaptive_view);
}

TEST(WidescreenBase, ValuesAcceptedAtTheEdges) {
    struct Case {
        const char* body;
        void (*check)(const PSXZorvV4::WidescreenConfig&);
    };
    const Case cases[] = {
        {"sprite_anchor_addr = \"0x80010000\"", [](const auto& c) { EXPECT_EQ(c.sprite_anchor_addr, 0x80010000u); }},
        {"auto_ui_anchor = \"edges\"\nauto_ui_size = \"original\"",
         [](const auto& c) { EXPECT_FALSE(c.auto_ui_in_place || c.auto_ui_proportional); }},
        {"nw_textured_edge_scale = 0", [](const auto& c) { EXPECT_EQ(c.nw_textured_edge_scale, 0); }},
        {"nw_textured_edge_scale = 100", [](const auto& c) { EXPECT_EQ(c.nw_textured_edge_scale, 100); }},
        {"nw_textured_edge_scale = 400", [](const auto& c) { EXPECT_EQ(c.nw_textured_edge_scale, 400); }},
        {"nw_left_hud_packet_lo = \"0\"\nnw_left_hud_packet_hi = \"1\"",
         [](const auto& c) { EXPECT_EQ(c.nw_left_hud_packet_hi, 1u); }},
        {"gameplay_state_addr = \"0\"\ngameplay_state_values = [\"0\"]",
         [](const auto& c) { EXPECT_EQ(c.gameplay_state_values, (U32s{0})); }},
    };
    for (const Case& c : cases) {
        const Read r = read_widescreen(std::string("[widescreen]\n") + c.body + "\n");
        ASSERT_EQ(r.error, "") << c.body;
        c.check(r.config);
    }
}

TEST(WidescreenBase, Refusals) {
    struct Case {
        const char* body;
        std::string error;
    };
    const Case cases[] = {
        {"sprite_tag_funcs = [\"80012000\"]", at_path("[widescreen] sprite_tag_funcs requires sprite_anchor_addr")},
        {"sprite_tag_funcs = [\"80012000\"]\nsprite_anchor_addr = \"0x0\"",
         at_path("[widescreen] sprite_tag_funcs requires sprite_anchor_addr")},
        // Only the low 32 bits are kept, so this anchor is zero as well.
        {"sprite_tag_funcs = [\"80012000\"]\nsprite_anchor_addr = \"100000000\"",
         at_path("[widescreen] sprite_tag_funcs requires sprite_anchor_addr")},
        {"auto_ui_anchor = \"Edges\"", at_path("[widescreen] auto_ui_anchor must be \"edges\" or \"in_place\", got \"Edges\"")},
        {"auto_ui_size = \"\"", at_path("[widescreen] auto_ui_size must be \"original\" or \"proportional\", got \"\"")},
        {"gameplay_state_addr = \"800A0000\"",
         at_path("[widescreen] gameplay_state_addr and gameplay_state_values must be set together")},
        {"gameplay_state_values = [\"1\"]",
         at_path("[widescreen] gameplay_state_addr and gameplay_state_values must be set together")},
        {"gameplay_state_addr = \"800A0000\"\ngameplay_state_values = []",
         at_path("[widescreen] gameplay_state_values must not be empty")},
        {"nw_left_hud_packet_lo = \"80100000\"",
         at_path("[widescreen] nw_left_hud_packet_lo and nw_left_hud_packet_hi must be set together")},
        {"nw_left_hud_packet_hi = \"80100000\"",
         at_path("[widescreen] nw_left_hud_packet_lo and nw_left_hud_packet_hi must be set together")},
        {"nw_left_hud_packet_lo = \"80100000\"\nnw_left_hud_packet_hi = \"0x80100000\"",
         at_path("[widescreen] nw_left_hud_packet range is empty or reversed")},
        // Unsigned: a lo with its top bit set is not below a small hi.
        {"nw_left_hud_packet_lo = \"80000000\"\nnw_left_hud_packet_hi = \"10\"",
         at_path("[widescreen] nw_left_hud_packet range is empty or reversed")},
        {"nw_textured_edge_scale = 1", at_path("[widescreen] nw_textured_edge_scale must be 0 or in [100, 400]")},
        {"nw_textured_edge_scale = 99", at_path("[widescreen] nw_textured_edge_scale must be 0 or in [100, 400]")},
        {"nw_textured_edge_scale = 401", at_path("[widescreen] nw_textured_edge_scale must be 0 or in [100, 400]")},
        {"nw_textured_edge_scale = -150", at_path("[widescreen] nw_textured_edge_scale must be 0 or in [100, 400]")},
        // 2^32 + 100 is not taken for 100.
        {"nw_textured_edge_scale = 4294967396", at_path("[widescreen] nw_textured_edge_scale must be 0 or in [100, 400]")},
        {"native_wide = \"yes\"", at_path("widescreen.native_wide must be a boolean, got a string")},
        {"sprite_anchor_addr = 0x80010000", at_path("widescreen.sprite_anchor_addr must be a hex string, got an integer")},
        {"sprite_tag_funcs = \"80012000\"", at_path("widescreen.sprite_tag_funcs must be an array of hex strings, got a string")},
        {"nw_textured_edge_scale = 1.5", at_path("widescreen.nw_textured_edge_scale must be an integer, got a float")},
        {"auto_ui_anchor = 1", at_path("widescreen.auto_ui_anchor must be a string, got an integer")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_widescreen(std::string("[widescreen]\n") + c.body + "\n").error, c.error) << c.body;
    }
}

TEST(WidescreenBase, UnreadableHexNamesItsKey) {
    struct Case {
        const char* body;
        const char* label;
        const char* text;
    };
    const Case cases[] = {
        {"sprite_tag_funcs = [\"80012000\", \"zz\"]", "widescreen.sprite_tag_funcs", "zz"},
        {"sprite_anchor_addr = \"\"", "widescreen.sprite_anchor_addr", ""},
        {"gameplay_state_addr = \"0x\"\ngameplay_state_values = [\"1\"]", "widescreen.gameplay_state_addr", "0x"},
        {"gameplay_state_addr = \"1\"\ngameplay_state_values = [\"zz12\"]", "widescreen.gameplay_state_values", "zz12"},
        {"nw_left_hud_packet_lo = \"1\"\nnw_left_hud_packet_hi = \"-\"", "widescreen.nw_left_hud_packet_hi", "-"},
    };
    for (const Case& c : cases) {
        const std::string error = read_widescreen(std::string("[widescreen]\n") + c.body + "\n").error;
        EXPECT_EQ(error.rfind(fmt::format("config field '{}': expected hex string, got '{}' (", c.label, c.text), 0), 0u)
            << error;
    }
}

TEST(WidescreenBase, WidescreenThatIsNotATableIsATypeError) {
    EXPECT_EQ(read_widescreen("widescreen = 3\n").error, at_path("widescreen must be a table, got an integer"));
    EXPECT_EQ(read_widescreen("widescreen = [1, 2]\n").error, at_path("widescreen must be a table, got an array"));
}

TEST(WidescreenBase, FirstErrorInReadingOrderWins) {
    struct Case {
        const char* text;
        std::string error;
    };
    const Case cases[] = {
        // A base key before the cull table, though the cull table is written first.
        {"[widescreen.cull]\nguard_pixels = 999\n[widescreen]\nauto_ui_anchor = \"left\"\n",
         at_path("[widescreen] auto_ui_anchor must be \"edges\" or \"in_place\", got \"left\"")},
        // Within the base table the numbered order holds, not the written order.
        {"[widescreen]\nnw_textured_edge_scale = 7\nauto_ui_size = \"huge\"\n",
         at_path("[widescreen] auto_ui_size must be \"original\" or \"proportional\", got \"huge\"")},
        // The cull table before the background tables.
        {"[widescreen.bg2d]\nring_cols = 48\n[widescreen.cull]\nclip_edge_width = 0\n",
         at_path("[widescreen.cull] clip_edge_width must be 1..1024")},
        // signed_x_bound before offer.
        {"[widescreen]\noffer = 1\n[[widescreen.signed_x_bound]]\naddress = \"80010000\"\nexpected = \"0\"\n",
         at_path("[[widescreen.signed_x_bound]] expected must be LUI or ADDIU/ORI")},
    };
    for (const Case& c : cases) EXPECT_EQ(read_widescreen(c.text).error, c.error) << c.text;
}

TEST(WidescreenBase, FailureLeavesTheRecordUntouched) {
    PSXZorvV4::WidescreenConfig out;
    out.sprite_anchor_addr = 0x1234;
    out.native_wide = false;
    const std::string error = PSXZorvV4::parse_widescreen_config(
        parse_toml("[widescreen]\nsprite_anchor_addr = \"0x80000000\"\nnative_wide = true\nnw_textured_edge_scale = 5\n"),
        kConfigPath, out);
    EXPECT_NE(error, "");
    EXPECT_EQ(out.sprite_anchor_addr, 0x1234u);
    EXPECT_FALSE(out.native_wide);
}

// Malformed families: one line of text each, never a crash or an exception.
TEST(WidescreenBase, MalformedInputGivesOneLine) {
    const char* texts[] = {
        "[widescreen]\ncull = \"x\"\n",
        "[widescreen]\ncull = [[[[[[[[1]]]]]]]]\n",
        "[widescreen]\nsprite_tag_funcs = [[\"1\"], [\"2\"]]\n",
        "[widescreen]\nsprite_tag_funcs = [\"ffffffffffffffffff\"]\n",
        "[widescreen]\nnw_textured_edge_scale = 9223372036854775807\n",
        "[widescreen]\nnw_textured_edge_scale = -9223372036854775808\n",
        "[widescreen.cull]\nguard_pixels = -9223372036854775808\n",
        "[widescreen.cull]\nsxy = [{kind = \"tri\"}]\n",
        "[widescreen.cull]\nsxy = [1, 2]\n",
        "[widescreen.cull.aspect_cone]\nsites = 5\n",
        "[widescreen.cull]\naspect_cone = []\n",
        "[[widescreen.cull.keep]]\naddress = \"0\"\nexpected = \"28000000\"\nresult = \"1\"\n",
        "[widescreen.bg2d]\nring_cols = 9223372036854775807\n",
        "[widescreen.backdrop]\nx_sites = [1.5]\n",
        "[widescreen]\ndome = {call_sites = {a = 1}}\n",
    };
    for (const char* text : texts) {
        std::string error;
        EXPECT_NO_THROW(error = read_widescreen(text).error) << text;
        EXPECT_NE(error, "") << text;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

}  // namespace

}  // namespace widescreen_base_test
