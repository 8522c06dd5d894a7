// Cull-site tables and hooks: table construction, membership across mirrors and the widened
// results with and without a margin.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/widescreen/culling/ws_cull.h"
#include "gpu/widescreen/ws_title_config.h"
#include "widescreen_fixture.h"

namespace widescreen_cull_test {

namespace {

class WsCullTest : public wsgpu::WsTest {
protected:
    void SetUp() override {
        WsTest::SetUp();
        gpu_ws_set_full_2d(1);
    }
    // 16:9 expanded view on the 320-pixel display: m = 53.
    void margin_53() { wide(1); }
};

TEST_F(WsCullTest, OverLongListsAreCappedWithAMessage) {
    std::vector<uint32_t> sites;
    for (uint32_t i = 0; i < 300; ++i) sites.push_back(0x80010000u + 4 * (i % 280));
    testing::internal::CaptureStderr();
    gpu_ws_set_explicit_cull_sites(sites.data(), 300, nullptr, 0, nullptr, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[widescreen] bias_sites: 300 sites exceed the interpreter cap of 256; sites past the cap stay vanilla "
              "in interpreted code\n");
    EXPECT_EQ(psx_ws_is_cull_bias_site(0x80010000u + 4 * 255), 1);
    EXPECT_EQ(psx_ws_is_cull_bias_site(0x80010000u + 4 * 256), 0);
}

TEST_F(WsCullTest, AnAddressMatchesInEveryMirrorAndDuplicatesCountOnce) {
    const uint32_t sites[] = {0x80012000u, 0x80012000u, 0x00012008u};
    gpu_ws_set_slti_lower_cull_sites(sites, 3);
    for (uint32_t pc : {0x80012000u, 0xA0012000u, 0x00012000u, 0x80012008u})
        EXPECT_EQ(psx_ws_is_cull_slti_lower_site(pc), 1) << std::hex << pc;
    EXPECT_EQ(psx_ws_is_cull_slti_lower_site(0x80012004u), 0);
    gpu_ws_set_slti_lower_cull_sites(nullptr, 5);
    EXPECT_EQ(psx_ws_is_cull_slti_lower_site(0x80012000u), 0);
}

TEST_F(WsCullTest, ClipEdgeWidthDefaultsTo320) {
    gpu_ws_set_clip_edge_x_load_sites(nullptr, 0, 0);
    EXPECT_EQ(psx_ws_clip_edge_width(), 320);
    gpu_ws_set_clip_edge_x_load_sites(nullptr, 0, 512);
    EXPECT_EQ(psx_ws_clip_edge_width(), 512);
}

TEST_F(WsCullTest, WithoutMarginEveryHookIsPlain) {
    EXPECT_EQ(psx_ws_screen_x_bound(-16), -16);
    EXPECT_EQ(psx_ws_screen_x_bound(320), 320);
    EXPECT_EQ(psx_ws_xclip_bound(256), 256);
    EXPECT_EQ(psx_ws_clip_edge_x(0, 320), 0);
    EXPECT_EQ(psx_ws_cull_bltz(-1), 1);
    EXPECT_EQ(psx_ws_cull_bgez(0), 1);
    EXPECT_EQ(psx_ws_cull_slti(319, 320), 1);
    EXPECT_EQ(psx_ws_cull_slti(320, 320), 0);
    EXPECT_EQ(psx_ws_cull_lui_hi(0x3C010140u), 0x01400000u);
    EXPECT_EQ(psx_ws_depth_bound(1000), 1000);
    EXPECT_EQ(psx_ws_plane_nx(4096), 4096);
    EXPECT_EQ(psx_ws_player_x_bound(320 << 16), 320 << 16);
    EXPECT_EQ(psx_ws_cull_keep_result(0, 1), 0);
    EXPECT_EQ(psx_ws_masked_reject(0x10, 0x01), 1);
    EXPECT_EQ(psx_ws_cull_scale(100, 160), 100);
    EXPECT_EQ(psx_ws_cull_sltu_band(5, 320), 1);
    EXPECT_EQ(psx_ws_cull_sxy_and(0x8000, 0xFFF0u), 0x8000u);
}

TEST_F(WsCullTest, WidenedResultsAtMargin53) {
    margin_53();
    struct Case {
        const char* what;
        int64_t got, expected;
    } cases[] = {
        {"screen_x_bound(-16)", psx_ws_screen_x_bound(-16), -69},
        {"screen_x_bound(0)", psx_ws_screen_x_bound(0), 0},
        {"screen_x_bound(320)", psx_ws_screen_x_bound(320), 373},
        {"clip_edge_x(0)", psx_ws_clip_edge_x(0, 320), -53},
        {"clip_edge_x(320)", psx_ws_clip_edge_x(320, 320), 373},
        {"clip_edge_x(100)", psx_ws_clip_edge_x(100, 320), 100},
        {"cull_bltz(-40)", psx_ws_cull_bltz(-40), 0},
        {"cull_bltz(-60)", psx_ws_cull_bltz(-60), 1},
        {"cull_bgez(-53)", psx_ws_cull_bgez(-53), 1},
        {"cull_bgez(-54)", psx_ws_cull_bgez(-54), 0},
        {"cull_bltz_hi(-53 << 16)", psx_ws_cull_bltz_hi(-53 * 65536), 0},
        {"cull_bltz_hi(-54 << 16)", psx_ws_cull_bltz_hi(-54 * 65536), 1},
        {"cull_lui_hi(320)", psx_ws_cull_lui_hi(0x3C010140u), int64_t(373u << 16)},
        {"cull_lui_hi(-1)", psx_ws_cull_lui_hi(0x3C01FFFFu), int64_t(uint32_t(-54) << 16)},
        {"cull_slti(372, 320)", psx_ws_cull_slti(372, 320), 1},
        {"cull_slti(373, 320)", psx_ws_cull_slti(373, 320), 0},
        {"cull_slti_lower(-54, 0)", psx_ws_cull_slti_lower(-54, 0x28420000u), 1},
        {"cull_slti_lower(-53, 0)", psx_ws_cull_slti_lower(-53, 0x28420000u), 0},
        {"cull_sltiu(-53, 320)", psx_ws_cull_sltiu(uint32_t(-53), 320), 1},
        {"cull_sltiu(372, 320)", psx_ws_cull_sltiu(372, 320), 1},
        {"cull_sltiu(373, 320)", psx_ws_cull_sltiu(373, 320), 0},
        {"sltu_band(-212, 320)", psx_ws_cull_sltu_band(uint32_t(-212), 320), 1},
        {"sltu_band(-213, 320)", psx_ws_cull_sltu_band(uint32_t(-213), 320), 0},
        {"vxrange(-53)", psx_ws_cull_vxrange(uint32_t(-53), 0x2C420140u), 1},
        {"vxrange(373)", psx_ws_cull_vxrange(373, 0x2C420140u), 0},
        {"sxy_and keeps inside the margin", psx_ws_cull_sxy_and(0xFFFFFFFFu, uint32_t(int16_t(-50)) & 0xFFFF), 0x7FCE},
        {"sxy_and rejects beyond it", psx_ws_cull_sxy_and(0xFFFFFFFFu, uint32_t(int16_t(-60)) & 0xFFFF), 0xFFC4},
        {"xclip_bound", psx_ws_xclip_bound(256), 0x7FFFFFFF},
        {"cull_keep_result", psx_ws_cull_keep_result(0, 1), 1},
        {"masked_reject", psx_ws_masked_reject(0x10, 0x01), 0},
        {"cull_scale(100, 160)", psx_ws_cull_scale(100, 160), 133},
        {"cull_scale half extent 0", psx_ws_cull_scale(100, 0), 100},
        {"depth_bound(1000)", psx_ws_depth_bound(1000), 1333},
        {"plane_nx(4096)", psx_ws_plane_nx(4096), 3072},
        {"player_x_bound(320 << 16)", psx_ws_player_x_bound(320 << 16), int64_t(426) << 16},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST_F(WsCullTest, PackedXComparesTheUpperHalves) {
    const uint32_t address = 0x80020000u, word = 0x0043082Bu;
    gpu_ws_set_packed_x_sites(&address, &word, 1);
    margin_53();
    uint32_t result = 9;
    EXPECT_EQ(psx_ws_cull_packed_x_site(0x80020000u, word, uint32_t(-32) << 16, 320u << 16, &result), 1);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(psx_ws_cull_packed_x_site(0x80020000u, word, uint32_t(-64) << 16, 320u << 16, &result), 1);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(psx_ws_cull_packed_x_site(0x80020000u, word + 1, 0, 0, &result), 0);
}

TEST_F(WsCullTest, KeepAndScaleRecords) {
    const uint32_t addresses[] = {0x80020010u}, words[] = {0x0043082Au}, operands[] = {0};
    const int32_t results[] = {5}, extents[] = {160};
    gpu_ws_set_cull_keep_sites(addresses, words, results, 1);
    uint32_t result = 7;
    EXPECT_EQ(psx_ws_cull_keep_site(0x80020010u, words[0], 0, &result), 1);
    EXPECT_EQ(result, 0u);  // no margin: the computed result
    margin_53();
    EXPECT_EQ(psx_ws_cull_keep_site(0x80020010u, words[0], 0, &result), 1);
    EXPECT_EQ(result, 1u);  // the forced result, stored as 0 or 1
    gpu_ws_set_cull_scale_sites(addresses, words, operands, extents, 1);
    // SLT with rs scaled by (160 + 53) / 160: 200 becomes 266.
    EXPECT_EQ(psx_ws_cull_scale_site(0x80020010u, words[0], 200, 250, &result), 1);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(psx_ws_cull_scale_site(0x80020010u, words[0], 200, 300, &result), 1);
    EXPECT_EQ(result, 1u);
}

TEST_F(WsCullTest, MaskedRejectCountAbove256Aborts) {
    EXPECT_DEATH(gpu_ws_set_masked_reject_sites(nullptr, nullptr, nullptr, 257), "invalid masked reject site count 257");
}

TEST_F(WsCullTest, NclipRegistrationChecksAbort) {
    const uint32_t address = 0x80030002u, blez = 0x18800010u;
    EXPECT_DEATH(psx_mod_set_native_wide_nclip_zero_sites(&address, &blez, 1), "not word aligned");
    const uint32_t aligned = 0x80030000u, beq = 0x10800010u;
    EXPECT_DEATH(psx_mod_set_native_wide_nclip_sites(&aligned, &beq, 1), "no BLTZ");
    EXPECT_DEATH(psx_mod_set_native_wide_nclip_previous_site(aligned, blez), "matches no NCLIP site");
    psx_mod_set_native_wide_nclip_sites(&aligned, &blez, 1);
    psx_mod_set_native_wide_nclip_previous_site(aligned, blez);
    EXPECT_EQ(gpu_ws_native_wide_nclip_rescues(), 0u);
}

TEST_F(WsCullTest, SxyFoldAppliesOnlyWhenEveryFoldAndTheConsumerMatch) {
    const uint32_t kinds[] = {4};
    const uint32_t folds[] = {0x100, 0x104, 0x108, 0x10C}, fold_words[] = {11, 12, 13, 14}, regs[] = {8, 9, 10, 11};
    const uint32_t consumers[] = {0x110}, consumer_words[] = {99};
    gpu_ws_set_sxy_cull_sites(kinds, folds, fold_words, regs, consumers, consumer_words, 1);
    static uint32_t consumer = 99;
    auto fetch = [](uint32_t address) -> uint32_t { return address == 0x110 ? consumer : (address - 0x100) / 4 + 11; };
    EXPECT_EQ(psx_ws_sxy_cull_vertex_reg(0x80000108u, 13, fetch), 10u);
    EXPECT_EQ(psx_ws_sxy_cull_vertex_reg(0x80000108u, 12, fetch), 0u);
    consumer = 98;
    EXPECT_EQ(psx_ws_sxy_cull_vertex_reg(0x80000108u, 13, fetch), 0u);
    consumer = 99;
}

TEST_F(WsCullTest, AutomaticDetectionOfScreenCulls) {
    const uint32_t slti_w = 0x28420140u /* slti v0,v0,320 */, slti_h = 0x284200E0u /* slti v0,v0,224 */;
    const uint32_t bltz = 0x04400004u /* bltz v0 */, nop = 0;
    const uint32_t with_both[] = {slti_w, nop, slti_h};
    const uint32_t width_only[] = {slti_w, nop};
    EXPECT_EQ(psx_ws_func_has_screen_cull(with_both, 3), 1);
    EXPECT_EQ(psx_ws_func_has_screen_cull(width_only, 2), 0);
    EXPECT_EQ(psx_ws_func_has_screen_cull(with_both, 0), 0);
    const uint32_t direct[] = {nop, bltz, slti_w};
    EXPECT_EQ(psx_ws_cull_bltz_at(direct, 3, 1), 1);
    EXPECT_EQ(psx_ws_cull_bltz_at(direct, 3, 0), 0);
    EXPECT_EQ(psx_ws_cull_bltz_at(direct, 2, 1), 0);  // the compare lies outside the window
    // addu v0,a0,a1; bltz v0; nop; subu v1,a0,a1; nop; slti v1,v1,320
    const uint32_t addu = 0x00851021u, subu = 0x00851823u;
    const uint32_t pattern[] = {addu, bltz, nop, subu, nop, 0x28630140u};
    EXPECT_EQ(psx_ws_cull_bltz_at(pattern, 6, 1), 1);
    const uint32_t other_subu[] = {addu, bltz, nop, 0x00C51823u, nop, 0x28630140u};
    EXPECT_EQ(psx_ws_cull_bltz_at(other_subu, 6, 1), 0);
}

}  // namespace

}  // namespace widescreen_cull_test
