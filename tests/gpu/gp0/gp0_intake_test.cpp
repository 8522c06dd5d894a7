// GP0 intake: word counts, polylines, uploads, reads, the unknown-command halt and the cost model.
#include <gtest/gtest.h>

#include "tests/gpu/fake_backend.h"
#include "gpu/gp0/gp0_execute.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_state.h"
#include "gpu/diagnostics/gpu_stats.h"
#include "gpu/vram.h"
#include "runtime/clock/clock.h"

namespace gp0_intake_test {

namespace {

uint32_t vtx(int x, int y) { return (uint32_t(y) & 0x7FF) << 16 | (uint32_t(x) & 0x7FF); }
std::vector<double> args(std::initializer_list<double> a) { return a; }

class Gp0Intake : public testing::Test {
protected:
    void SetUp() override {
        gpu_test_reset();
        gp0({0xE3000000, 0xE4000000 | (511u << 10) | 1023});
        fake_calls().clear();
    }
    void TearDown() override {
        gpu_queue_select_model(0);
        gpu_set_draw_timing(0);
        psx_cycle_count = 0;
    }
};

TEST(Gp0WordCount, TableByCommandByte) {
    struct Case {
        uint32_t op;
        int words;
    };
    const Case cases[] = {{0x00, 1}, {0x01, 1}, {0x02, 3}, {0x1F, 1}, {0x20, 4}, {0x27, 7}, {0x28, 5}, {0x2C, 9},
                          {0x30, 6}, {0x34, 9}, {0x38, 8}, {0x3C, 12}, {0x40, 3}, {0x48, -1}, {0x4F, -1},
                          {0x50, 4}, {0x58, -1}, {0x60, 3}, {0x64, 4}, {0x68, 2}, {0x6C, 3}, {0x70, 2}, {0x74, 3},
                          {0x78, 2}, {0x7C, 3}, {0x80, 4}, {0x9F, 4}, {0xA0, 3}, {0xC0, 3}, {0xDF, 3}, {0xE0, 1},
                          {0xEF, 1}, {0xF0, 0}, {0xFE, 0}, {0xFF, 1}};
    for (const Case& c : cases) EXPECT_EQ(gpu_gp0_command_word_count(c.op), c.words) << std::hex << c.op;
}

TEST(Gp0IntakeDeathTest, UnknownCommandByteHalts) {
    gpu_test_reset();
    EXPECT_EXIT(gpu_write_gp0(0xF5123456), testing::ExitedWithCode(1),
                "FATAL: GPU GP0 unknown command 0xF5 \\(word 0xF5123456\\)");
}

TEST_F(Gp0Intake, FFIsAOneWordCommand) {
    uint32_t before = gpu_get_opcode_count(0xFF);
    gp0({0xFF000000});
    EXPECT_EQ(g_gpu.gp0_state, 0u);
    EXPECT_EQ(gpu_get_opcode_count(0xFF) - before, 1u);
}

TEST_F(Gp0Intake, CommandRemembersTheSourceOfItsFirstWord) {
    uint64_t words_before = gpu_get_gp0_count();
    gpu_set_gp0_source(0x1234);
    gpu_write_gp0(0x20000000);
    gpu_set_gp0_source(0x5678);
    gp0({vtx(0, 0), vtx(1, 0), vtx(0, 1)});
    EXPECT_EQ(g_gpu.gp0_cmd_source_addr, 0x1234u);
    EXPECT_EQ(gpu_get_gp0_count() - words_before, 4u);
}

TEST_F(Gp0Intake, MonochromePolylineTakesTheMarkerAsAVertexUntilTwoVertices) {
    // 0x55555555 decodes as (-683, -683).
    gp0({0x48000000, vtx(-680, -680), 0x55555555});
    EXPECT_EQ(g_gpu.gp0_state, 3u) << "with one vertex the marker is a vertex";
    EXPECT_EQ(fake_calls_of("draw_line").size(), 1u);
    gp0({0x55555555});
    EXPECT_EQ(g_gpu.gp0_state, 0u);
    EXPECT_EQ(fake_calls_of("draw_line").size(), 1u);
}

TEST_F(Gp0Intake, PolylineSegmentsAreOffsetAndTooWideOnesOnlyMoveThePreviousVertex) {
    uint64_t nop0, fills0, prims0, env0, transfers0;
    gpu_get_gp0_stats(&nop0, &fills0, &prims0, &env0, &transfers0);
    gp0({0xE5000000 | (2u << 11) | 1, 0x4A0000F8, vtx(0, 0), vtx(-1024, 0), vtx(-1024, 5), 0x50005000});
    auto lines = fake_calls_of("draw_line");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].args, args({-1023, 2, -1023, 7, 0x1F}));
    EXPECT_EQ(fake_calls_of("set_semi_transparency")[0].args[0], 1);
    EXPECT_EQ(g_gpu.gp0_state, 0u);
    uint64_t nop, fills, prims, env, transfers;
    gpu_get_gp0_stats(&nop, &fills, &prims, &env, &transfers);
    EXPECT_EQ(prims - prims0, 1u);
    EXPECT_EQ(env - env0, 1u);
}

TEST_F(Gp0Intake, ShadedPolylineSeesTheMarkerOnlyWhereAColourIsExpected) {
    // The marker in the first vertex's place is a vertex: (-683, -683).
    gp0({0x580000F8, 0x55555555, 0x00F80000, vtx(-680, -680)});
    auto lines = fake_calls_of("draw_shaded_line");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].args, args({-683, -683, 0x1F, -680, -680, 0x7C00}));
    gp0({0x55555555});
    EXPECT_EQ(g_gpu.gp0_state, 0u);
}

TEST_F(Gp0Intake, ShadedPolylineColoursFollowEachVertex) {
    gp0({0x58000000, vtx(0, 0), 0x000000F8, vtx(4, 0), 0x0000F800, vtx(8, 0), 0x50005000});
    auto lines = fake_calls_of("draw_shaded_line");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].args, args({0, 0, 0, 4, 0, 0x1F}));
    EXPECT_EQ(lines[1].args, args({4, 0, 0x1F, 8, 0, 0x3E0}));
    EXPECT_EQ(g_gpu.gp0_state, 0u);
}

TEST_F(Gp0Intake, UploadOfThreePixelsTakesTwoWordsAndIgnoresTheLastHalf) {
    gp0({0xA0000000, vtx(10, 20), 0x00010003});
    EXPECT_EQ(gpu_dma_vram_upload_words(), 2u);
    gp0({0x22221111});
    EXPECT_EQ(gpu_dma_vram_upload_words(), 1u);
    gp0({0x44443333});
    EXPECT_EQ(gpu_dma_vram_upload_words(), 0u);
    EXPECT_EQ(g_gpu.gp0_state, 0u);
    const uint16_t* vram = gpu_get_vram_ptr();
    EXPECT_EQ(vram[20 * 1024 + 12], 0x3333);
    EXPECT_EQ(vram[20 * 1024 + 13], 0);
    EXPECT_EQ(fake_ops(), (std::vector<std::string>{"vram_upload_open", "vram_transfer_in", "vram_upload_open"}));
    EXPECT_EQ(fake_calls_of("vram_transfer_in")[0].args, args({10, 20, 3, 1, 0x1111, 0x2222, 0x3333}));
}

TEST_F(Gp0Intake, UploadsWrapAndHonourBothMaskBits) {
    gp0({0xE6000003, 0xA0000000, vtx(1023, 511), 0x00010002});
    fake_vram()[511 * 1024 + 1023] = 0x8000;
    gpu_get_vram_ptr()[511 * 1024 + 1023] = 0x8000;
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    gp0({0x00050004});
    const uint16_t* vram = gpu_get_vram_ptr();
    EXPECT_EQ(vram[511 * 1024 + 1023], 0x8000) << "a masked pixel is kept";
    EXPECT_EQ(vram[511 * 1024 + 0], 0x8005) << "the column wraps and bit 15 is forced";
    EXPECT_EQ(gpu_vram_dirty_row_count(), 1u);
}

TEST_F(Gp0Intake, AnOpenUploadListsThePixelsWrittenSoFarWhereTheyWrap) {
    using Written = std::vector<std::pair<uint32_t, uint16_t>>;
    EXPECT_EQ(gpu_vram_upload_written(gpu_get_vram_ptr()), Written{});
    gp0({0xA0000000, vtx(1022, 511), 0x00020004, 0x00020001, 0x00040003});
    EXPECT_EQ(gpu_vram_upload_written(gpu_get_vram_ptr()),
              (Written{{511 * 1024 + 1022, 1}, {511 * 1024 + 1023, 2}, {511 * 1024, 3}, {511 * 1024 + 1, 4}}));
    gp0({0x00060005});
    EXPECT_EQ(gpu_vram_upload_written(gpu_get_vram_ptr()).back(), (std::pair<uint32_t, uint16_t>{1023, 6}));
    EXPECT_EQ(gpu_vram_upload_written(gpu_get_vram_ptr()).size(), 6u);
    gp0({0x00080007});
    EXPECT_EQ(gpu_vram_upload_written(gpu_get_vram_ptr()), Written{}) << "a committed upload is no longer open";
}

TEST_F(Gp0Intake, OneByOneUploadExpectsOneWord) {
    gp0({0xA0000000, 0, 0x00010001});
    EXPECT_EQ(gpu_dma_vram_upload_words(), 1u);
    gp0({0x7FFF7FFF});
    EXPECT_EQ(g_gpu.gp0_state, 0u);
}

struct CommitRecord {
    std::vector<std::vector<int>> uploads;
};
CommitRecord commits;
void note_upload(int x, int y, int w, int h) { commits.uploads.push_back({x, y, w, h}); }
int movie_on(uint32_t) { return 1; }

TEST_F(Gp0Intake, CommitTellsTheTextLayerAndGrowsThe24BitSpan) {
    commits = {};
    GpuHostHooks hooks = {};
    hooks.text_vram_upload = note_upload;
    hooks.mdec_recently_active = movie_on;
    gpu_set_host_hooks(&hooks);
    g_gpu.display_depth = 1;
    g_gpu.movie_rows[300] = 1;
    gp0({0xA0000000, vtx(100, 4), 0x00020001, 0, 0x1234});
    EXPECT_EQ(commits.uploads, (std::vector<std::vector<int>>{{100, 4, 1, 2}}));
    EXPECT_EQ(g_gpu.depth24_span, 101u);
    EXPECT_EQ(g_gpu.movie_rows[4] + g_gpu.movie_rows[5], 2);
    EXPECT_EQ(g_gpu.movie_rows[300], 0) << "a movie that begins starts a fresh row table";
    gpu_set_host_hooks(nullptr);
}

TEST_F(Gp0Intake, TransferRectanglesMapZeroToFullSize) {
    gp0({0xC0000000, vtx(1, 2), 0});
    EXPECT_EQ(g_gpu.vram_read_active, 1u);
    EXPECT_EQ(g_gpu.vram_read_w, 1024);
    EXPECT_EQ(g_gpu.vram_read_h, 512);
    gp0({0x80000000, vtx(1, 2), vtx(3, 4), 0});
    EXPECT_EQ(fake_calls_of("copy_rect")[0].args, args({1, 2, 3, 4, 1024, 512}));
}

struct FillCase {
    uint32_t x_word, w_word;
    int x, w;
};

class Gp0Fill : public testing::TestWithParam<FillCase> {};

TEST_P(Gp0Fill, XAndWidthRoundToSixteen) {
    gpu_test_reset();
    gp0({0x020000F8, GetParam().x_word | (7u << 16), GetParam().w_word | (3u << 16)});
    auto fills = fake_calls_of("fill_rect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].args, args({double(GetParam().x), 7, double(GetParam().w), 3, 0x1F}));
}

INSTANTIATE_TEST_SUITE_P(Cases, Gp0Fill,
                         testing::Values(FillCase{0, 1, 0, 16}, FillCase{0, 0, 0, 0}, FillCase{0, 0x3FF, 0, 1024},
                                         FillCase{0x1F, 16, 16, 16}, FillCase{0x3FF, 0x3F1, 0x3F0, 1024}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// Cost model on commands placed in the command buffer.
int32_t cost_of(std::initializer_list<uint32_t> words) {
    std::copy(words.begin(), words.end(), g_gpu.gp0_cmd_buf);
    return gpu_queue_command_cost();
}

TEST_F(Gp0Intake, RectangleCostsCountPixelsAndHalfPixelsWhenBlending) {
    EXPECT_EQ(cost_of({0x7C000000, vtx(10, 10), 0}), 274);
    EXPECT_EQ(cost_of({0x7E000000, vtx(10, 10), 0}), 402);
    EXPECT_EQ(cost_of({0x7C000000, vtx(2000, 10), 0}), 18) << "outside the draw area";
}

TEST_F(Gp0Intake, TriangleCostIsFixedPartPlusClippedSpans) {
    // Right triangle (0,0) (4,0) (0,4): spans of 4, 3, 2, 1 pixels.
    EXPECT_EQ(cost_of({0x20000000, vtx(0, 0), vtx(4, 0), vtx(0, 4)}), 84 + 10);
    EXPECT_EQ(cost_of({0x30000000, vtx(0, 0), 0, vtx(4, 0), 0, vtx(0, 4)}), 84 + 288 + 20);
    // Quad: the second triangle (4,0) (0,4) (4,4) costs 46 plus spans of 0, 1, 2, 3 and is kept as the second cost.
    EXPECT_EQ(cost_of({0x28000000, vtx(0, 0), vtx(4, 0), vtx(0, 4), vtx(4, 4)}), 84 + 10 + 46 + 6);
    EXPECT_EQ(g_gpu.queue.second_cost, 52);
    EXPECT_EQ(cost_of({0x20000000, vtx(0, 0), vtx(4, 0), vtx(8, 0)}), 84) << "a degenerate triangle has no scan part";
}

TEST_F(Gp0Intake, OtherCommandCosts) {
    EXPECT_EQ(cost_of({0x40000000, vtx(0, 0), vtx(10, 3)}), 38);
    EXPECT_EQ(cost_of({0x80000000, 0, 0, 0x00020003}), 14);
    EXPECT_EQ(cost_of({0x02000000, 0, 0x00020010}), 48 + 2 * (9 + 2));
    EXPECT_EQ(cost_of({0xE5000000}), 0);
    EXPECT_EQ(cost_of({0xE1000000}), 2);
}

TEST_F(Gp0Intake, TimedQueueRefillCapsAt256UnlessAlreadyAbove) {
    gpu_queue_select_model(1);
    psx_cycle_count = 1000;
    g_gpu.queue.clock = 800;
    g_gpu.queue.credit = -100;
    gpu_queue_service();
    EXPECT_EQ(g_gpu.queue.credit, 256);
    g_gpu.queue.credit = 300;
    psx_cycle_count = 1200;
    gpu_queue_service();
    EXPECT_EQ(g_gpu.queue.credit, 300);
    EXPECT_EQ(g_gpu.queue.clock, 1200u);
}

TEST_F(Gp0Intake, TimedQueueHoldsWordsWhileTheCreditIsSpent) {
    gpu_queue_select_model(1);
    psx_cycle_count = 0;
    g_gpu.queue.clock = 0;
    gp0({0x02000000, 0, 0x01000010});  // fill of 256 lines: 48 + 256 * 11
    EXPECT_EQ(fake_calls_of("fill_rect").size(), 1u);
    EXPECT_LT(g_gpu.queue.credit, 0);
    gp0({0xE1000001});
    EXPECT_EQ(g_gpu.queue.count, 1u);
    EXPECT_EQ(gpu_queue_has_space(), 1);
    EXPECT_EQ(gpu_queue_cycles_to_event(), uint32_t(1 - g_gpu.queue.credit) / 2);
    psx_cycle_count = 2000;
    gpu_queue_service();
    EXPECT_EQ(g_gpu.queue.count, 0u);
    EXPECT_EQ(g_gpu.texpage_x, 1u);
}

TEST_F(Gp0Intake, DrawTimingChargesCompletedCommands) {
    gpu_set_draw_timing(1);
    psx_cycle_count = 100;
    g_gpu.last_charge = 100;
    g_gpu.draw_credit = 0;
    gp0({0x7C000000, vtx(10, 10)});
    EXPECT_EQ(g_gpu.draw_credit, 0) << "not charged before the command completes";
    gp0({0});
    EXPECT_EQ(g_gpu.draw_credit, -274);
    EXPECT_EQ(gpu_queue_cycles_to_event(), 0xFFFFFFFFu) << "busy until the start of the charge";
    gp0({0x7C000000, vtx(10, 10), 0});
    // The debt of 274 is worked off first: the start moves on by 275 / 2 cycles and the credit ends at 0.
    EXPECT_EQ(g_gpu.busy_until, 100u + 137u);
    EXPECT_EQ(g_gpu.draw_credit, -274);
    EXPECT_EQ(gpu_queue_has_space(), 0);
    EXPECT_EQ(gpu_queue_cycles_to_event(), 137u);
}

TEST_F(Gp0Intake, LinkedListReadinessFollowsTheIntakeState) {
    EXPECT_EQ(gpu_dma_source_ll_ready(), 1);
    gp0({0x48000000, vtx(0, 0)});
    EXPECT_EQ(gpu_dma_source_ll_ready(), -1);
    gp0({vtx(1, 1)});
    EXPECT_EQ(gpu_dma_source_ll_ready(), 0);
    EXPECT_EQ(gpu_dma_walk_ready(), 0);
    gp0({0x50005000});
    EXPECT_EQ(gpu_dma_walk_ready(), 1);
}

}  // namespace

}  // namespace gp0_intake_test
