// Packet tags: the guard hash, the open-addressed slot rule, which tags are current, which writers
// refuse, and the readers of the tag tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "gpu/render_pass.h"
#include "gpu/widescreen/ws_anchor_table.h"
#include "gpu/widescreen/backgrounds/ws_background.h"
#include "gpu/widescreen/ws_gte.h"
#include "gpu/widescreen/ws_packet.h"
#include "gpu/widescreen/ws_tags.h"
#include "widescreen_packet_fixture.h"

namespace widescreen_tags_test {

namespace {

using wsgpu::WsPacketTest;

constexpr uint32_t kQuad[5] = {0x28FFFFFF, 0x00000000, 0x00000010, 0x00100000, 0x00100010};

TEST(WsGuardHash, EmptyPacketAndWordOrder) {
    EXPECT_EQ(ws_prepass_packet_guard(nullptr, 0), 0x44BD2BD473CCF799ull);
    const uint32_t a[2] = {1, 2}, b[2] = {2, 1};
    EXPECT_NE(ws_prepass_packet_guard(a, 2), ws_prepass_packet_guard(b, 2));
    EXPECT_NE(ws_prepass_packet_guard(a, 1), ws_prepass_packet_guard(a, 2));
}

TEST(WsGuardHash, ComparatorOrdersUnsigned) {
    uint32_t v[4] = {0x80000000u, 3, 0xFFFFFFFFu, 0};
    std::qsort(v, 4, sizeof v[0], ws_explicit_cmp_u32);
    EXPECT_EQ(v[0], 0u);
    EXPECT_EQ(v[1], 3u);
    EXPECT_EQ(v[2], 0x80000000u);
    EXPECT_EQ(v[3], 0xFFFFFFFFu);
}

TEST_F(WsPacketTest, AnchorTagAppliesForThreeFramesFromItsFrame) {
    set_current(0x1000, {kQuad[0], kQuad[1], kQuad[2], kQuad[3], kQuad[4]});
    ws_hud_anchor_insert_stored(ws_hud_anchor_tags, 0x1000, 1, 0, 5, ws_prepass_packet_guard(kQuad, 5), 100);
    struct Case {
        uint32_t frame;
        int result;
    } cases[] = {{99, -1}, {100, 1}, {101, 1}, {102, 1}, {103, -1}};
    for (const Case& c : cases) {
        int32_t side = 0;
        EXPECT_EQ(ws_hud_anchor_lookup_result_ex(ws_hud_anchor_tags, 0x1000, 5, c.frame, &side, nullptr), c.result)
            << "frame " << c.frame;
        if (c.result == 1) {
            EXPECT_EQ(side, 1);
        }
    }
    EXPECT_EQ(ws_hud_anchor_lookup_result_ex(ws_hud_anchor_tags, 0x2000, 5, 100, nullptr, nullptr), 0);
    EXPECT_EQ(ws_hud_anchor_lookup_result_ex(nullptr, 0x1000, 5, 100, nullptr, nullptr), 0);
}

TEST_F(WsPacketTest, APacketRewrittenInPlaceIsAChangedTag) {
    set_current(0x1000, {kQuad[0], kQuad[1], kQuad[2], kQuad[3], kQuad[4]});
    ws_hud_anchor_insert_stored(ws_hud_anchor_tags, 0x1000, -1, 1, 5, ws_prepass_packet_guard(kQuad, 5), 100);
    g_gpu.gp0_cmd_buf[3] ^= 1;
    EXPECT_EQ(ws_hud_anchor_lookup_result_ex(ws_hud_anchor_tags, 0x1000, 5, 100, nullptr, nullptr), -2);
    g_gpu.gp0_cmd_buf[3] ^= 1;
    EXPECT_EQ(ws_hud_anchor_lookup_result_ex(ws_hud_anchor_tags, 0x1000, 4, 100, nullptr, nullptr), -2)
        << "another word count";
}

// The explicit anchor needs a packet of 1..12 words: a 13-word packet is not looked up at all.
TEST_F(WsPacketTest, ExplicitAnchorOfAThirteenWordPacketIsNotLookedUp) {
    const uint32_t now = uint32_t(frame_);
    set_current(0x1000, {0x48FFFFFF, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x55555555});
    ws_hud_anchor_insert_stored(ws_hud_anchor_tags, psx_gpu_packet_key(0x1000), 1, 0, 12,
                                ws_prepass_packet_guard(g_gpu.gp0_cmd_buf, 12), now);
    const WsExplicitStats before = ws_explicit_stats();
    int32_t side = 0, projected = 0;
    EXPECT_EQ(ws_explicit_hud_anchor_ex(&side, &projected), 0);
    EXPECT_EQ(ws_explicit_stats().mismatched, before.mismatched) << "the table was not consulted";
    EXPECT_EQ(ws_explicit_stats().hits, before.hits);
    g_gpu.gp0_words_collected = 12;
    EXPECT_EQ(ws_explicit_hud_anchor_ex(&side, &projected), 1) << "the same tag with 12 words";
    EXPECT_EQ(side, 1);
}

// Nine keys sharing home slot 1: the ninth replaces the last probe after the home slot that is 3 or
// more frames old, or the home slot when all are current.
TEST_F(WsPacketTest, NinthKeyOfAHomeSlotReplacesByAge) {
    struct Case {
        const char* name;
        uint32_t old_probes;  // bit p: probe p stored at frame 10 instead of 100
        uint32_t replaced;    // slot the ninth key lands in
    } cases[] = {{"all current", 0, 1}, {"probes 2 and 5 old", 0x24, 6}, {"only the home slot old", 1, 1}};
    for (const Case& c : cases) {
        ws_tags_reset();
        for (uint32_t p = 0; p < 8; p++)
            ws_hud_anchor_insert_stored(ws_hud_anchor_tags, 4 + p * 4 * WS_ANCHOR_SLOTS, 0, 0, 0, 0,
                                        (c.old_probes >> p) & 1 ? 10 : 100);
        const uint32_t ninth = 4 + 8 * 4 * WS_ANCHOR_SLOTS;
        ws_hud_anchor_insert_stored(ws_hud_anchor_tags, ninth, 0, 0, 0, 0, 100);
        EXPECT_EQ(ws_hud_anchor_tags[c.replaced].key, ninth) << c.name;
    }
}

TEST_F(WsPacketTest, TaggingTheSamePacketTwiceReusesItsSlot) {
    wide(1);
    node(0x2000, {kQuad[0], kQuad[1], kQuad[2], kQuad[3], kQuad[4]});
    ASSERT_EQ(gpu_ws_tag_hud_prim(0x2000, -1), 1);
    ASSERT_EQ(gpu_ws_tag_hud_prim(0x2000, 1), 1);
    int used = 0;
    for (const WsAnchorTag& t : ws_hud_anchor_tags) used += t.used;
    EXPECT_EQ(used, 1);
    set_current(0x2004, {kQuad[0], kQuad[1], kQuad[2], kQuad[3], kQuad[4]});
    int32_t side = 0;
    EXPECT_EQ(ws_explicit_hud_anchor_ex(&side, nullptr), 1);
    EXPECT_EQ(side, 1) << "the second tag's side";
}

// A HUD tag carries the packet's guard, a sprite tag does not: only the sprite tag survives new words.
TEST_F(WsPacketTest, ChangedWordsDropHudTagsButNotSpriteTags) {
    wide(1);
    gpu_ws_configure(16, 9, 0x1F800010, 0, 1);
    node(0x3000, {kQuad[0], kQuad[1], kQuad[2], kQuad[3], kQuad[4]});
    ASSERT_EQ(gpu_ws_tag_hud_prim(0x3000, 0), 1);
    CPUState cpu{};
    cpu.r[4] = 0x80003000u;
    cpu.read_word = [](uint32_t) { return 0x0000FFF0u; };
    psx_ws_sprite_tag(&cpu);
    advance(1);
    set_current(0x3004, {kQuad[0], kQuad[1] + 1, kQuad[2], kQuad[3], kQuad[4]});
    EXPECT_EQ(ws_explicit_hud_anchor_ex(nullptr, nullptr), 0);
    EXPECT_EQ(ws_explicit_stats().mismatched, 1u);
    EXPECT_EQ(psx_ws_prim_is_tagged(), 1) << "the sprite tag under the node key";
    advance(2);
    EXPECT_EQ(psx_ws_prim_is_tagged(), 0) << "three frames later";
}

TEST_F(WsPacketTest, WritersRefuseWhatTheyCannotUse) {
    wide(2);
    // Variable textured rectangle 0x64 at (0,0): texcoord u in word 2, size in word 3.
    auto rect = [&](uint32_t at, uint32_t u, uint32_t w) { node(at, {0x64808080, 0, u, 16u << 16 | w}); };
    rect(0x4000, 100, 200);
    EXPECT_EQ(gpu_ws_tag_repeat_rect(0x4000, 2), 0) << "u + width beyond 256";
    rect(0x4100, 56, 200);
    EXPECT_EQ(gpu_ws_tag_repeat_rect(0x4100, 2), 1);
    EXPECT_EQ(gpu_ws_tag_repeat_rect(0x4100, 0), 0) << "repeat count 0";

    node(0x4200, {kQuad[0], kQuad[1], kQuad[2], kQuad[3], kQuad[4]});
    for (float scale : {0.5f, std::numeric_limits<float>::infinity(), std::nanf(""), 65.0f})
        EXPECT_EQ(gpu_ws_tag_radial_screen_mask_quad(0x4200, scale), 0) << scale;
    EXPECT_EQ(gpu_ws_tag_radial_screen_mask_quad(0x4200, 2.0f), 1);

    EXPECT_EQ(gpu_ws_tag_reveal_edge_quad(0x4200, 0), 0);
    EXPECT_FALSE(ws_reveal_edge_flag());
    EXPECT_EQ(gpu_ws_tag_reveal_edge_quad(0x4200, 3), 1);
    EXPECT_TRUE(ws_reveal_edge_flag());
    set_current(0x4204, {kQuad[0], kQuad[1], kQuad[2], kQuad[3], kQuad[4]});
    int32_t side = 7;
    EXPECT_EQ(ws_hud_anchor_lookup_result_ex(ws_reveal_edge_tags, 0x4204, 5, uint32_t(frame_), &side, nullptr), 1);
    EXPECT_EQ(side, 0) << "edges 3 is both sides";

    gpu_ws_configure(4, 3, 0, 0, 2);
    EXPECT_EQ(gpu_ws_tag_screen_mask_quad(0x4200), 0) << "no wider aspect";
    gpu_ws_configure(16, 9, 0, 0, 0);
    EXPECT_EQ(gpu_ws_tag_screen_prim(0x4200, 0), 0) << "widescreen off";
    uint64_t hud[6], background[6];
    EXPECT_EQ(gpu_ws_tag_hud_prim(0x4200, 1), 0);
    gpu_ws_get_tag_stats(hud, background);
    EXPECT_EQ(hud[0], 1u);
    EXPECT_EQ(hud[1], 1u) << "a refused request";
}

TEST_F(WsPacketTest, RolesKeepTheOtherFieldOnlyWithinTheirFrame) {
    node(0x5000, {kQuad[0], kQuad[1], kQuad[2], kQuad[3], kQuad[4]});
    ASSERT_NE(gpu_ws_tag_world_primitive(0x5000, 1), 0u);
    gpu_ws_tag_hud_primitive(0x5000, 1);
    set_current(0x5004, {kQuad[0]});
    EXPECT_EQ(ws_tagged_world_primitive(), 1) << "same frame: the world flag stays";
    advance(1);
    gpu_ws_tag_hud_primitive(0x5000, -1);
    EXPECT_EQ(ws_tagged_world_primitive(), 0) << "a new frame's HUD role clears it";
    EXPECT_EQ(gpu_ws_tag_world_primitive(0, 1), 0u) << "key 0";
}

TEST_F(WsPacketTest, RecentGtePositionsLastEightFrames) {
    wide(1);
    wide_frames();
    gpu_ws_set_gte_sxy_tracking(1);
    gpu_ws_note_gte_sxy(-5, 7);
    advance(8);
    EXPECT_EQ(gpu_ws_gte_sxy_recent(-5, 7), 1);
    EXPECT_EQ(gpu_ws_gte_sxy_recent(5, 7), 0);
    advance(1);
    EXPECT_EQ(gpu_ws_gte_sxy_recent(-5, 7), 0) << "nine frames ago";
    gpu_ws_set_gte_sxy_tracking(0);
    gpu_ws_note_gte_sxy(1, 1);
    gpu_ws_set_gte_sxy_tracking(1);
    EXPECT_EQ(gpu_ws_gte_sxy_recent(1, 1), 0) << "not recorded while tracking was off";
}

TEST_F(WsPacketTest, DebugGateModeSevenMakesEveryPrimitiveBackdrop) {
    wide(2);
    g_dbg_mode = 7;  // as the debug server's backdrop selection sets it
    for (uint32_t a : {0x100u, 0x200u, 0x300u}) {
        set_current(a, {0x64808080, 0, 0, 0x00100010});
        EXPECT_EQ(psx_ws_prim_in_backdrop(), 1);
    }
    psx_ws_dbg_gate_frame_snapshot();
    EXPECT_EQ(g_dbg_match_n, 3u);
    EXPECT_EQ(g_bdg_src_lo, 0x100u);
    EXPECT_EQ(g_bdg_src_hi, 0x300u);
    psx_ws_dbg_gate_frame_snapshot();
    EXPECT_EQ(g_dbg_match_n, 0u) << "the counters restart per present";
}

TEST_F(WsPacketTest, BackgroundTagStretchesOnlyInItsFrames) {
    wide(2);
    wide_frames();
    node(0x6000, {0x64808080, 0, 0, 0x00100010});
    ASSERT_EQ(gpu_ws_tag_background_prim(0x6000), 1);
    set_current(0x6004, {0x64808080, 0, 0, 0x00100010});
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 1);
    EXPECT_EQ(gpu_ws_background_requires_full_composite(), 1);
    advance(3);
    EXPECT_EQ(gpu_ws_background_stretch_active(), 0);
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 0);
    node(0x6100, {0x22808080, 0, 0x10, 0x100000});
    EXPECT_EQ(gpu_ws_tag_background_prim(0x6100), 0) << "semi-transparent polygon";
}

// A render pass runs the frame's packets again: tags its mods make then are dropped with the pass,
// and the tags made before it apply again.
TEST_F(WsPacketTest, TagsMadeDuringARenderPassDoNotOutliveIt) {
    wide(2);
    wide_frames();
    node(0x6000, {0x64808080, 0, 0, 0x00100010});
    node(0x6100, {0x64808080, 0, 0, 0x00100010});
    ASSERT_EQ(gpu_ws_tag_background_prim(0x6100), 1);
    ASSERT_EQ(gpu_pass_checkpoint_save(), 1);
    ASSERT_EQ(gpu_ws_tag_background_prim(0x6000), 1);
    ASSERT_EQ(gpu_ws_tag_world_primitive(0x6000, 1), psx_gpu_packet_key(0x6000));
    set_current(0x6004, {0x64808080, 0, 0, 0x00100010});
    ASSERT_EQ(psx_ws_prim_in_backdrop(), 1);
    ASSERT_EQ(ws_tagged_world_primitive(), 1);
    gpu_pass_checkpoint_restore();
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 0);
    EXPECT_EQ(ws_tagged_world_primitive(), 0);
    set_current(0x6104, {0x64808080, 0, 0, 0x00100010});
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 1) << "the tag made before the pass";
    EXPECT_EQ(gpu_ws_background_stretch_active(), 1);
}

}  // namespace

}  // namespace widescreen_tags_test
