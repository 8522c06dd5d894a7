// Frame capture for frame generation: which records are logged, the display buffers that start and
// close captures, the source record of each triangle and the primitive list of a closed capture.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "gpu/opengl/framegen/fg_capture.h"
#include "gpu/opengl/framegen/fg_pacing.h"
#include "gpu/opengl/framegen/fg_present_plan.h"
#include "tests/gpu/opengl/framegen/fg_machinery_double.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/presenting/gl_present_record.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"

namespace fg_capture_test {

namespace {

std::vector<int32_t> ints(std::initializer_list<int32_t> v) { return v; }

void record(uint16_t op, const std::vector<int32_t>& words) {
    fg_capture_record(op, 0, words.data(), uint32_t(words.size() * 4));
}

void present(int32_t x, int32_t y, int32_t w, int32_t h) {
    PresentRecordHeader header{};
    const int32_t args[] = {x, y, w, h, 0, 1};
    std::memcpy(header.args, args, sizeof args);
    header.arg_count = 6;
    fg_capture_record(kOpPresentVram, 0, &header, sizeof header);
}

void draw_area(int x1, int y1, int x2, int y2) {
    g_glb.area_x1 = x1;
    g_glb.area_y1 = y1;
    g_glb.area_x2 = x2;
    g_glb.area_y2 = y2;
}

void flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, int colour = 0x1F) {
    record(9, ints({x0, y0, x1, y1, x2, y2, colour}));
}

void source(const float xy[6], uint32_t key0 = 11) {
    FgSourcePayload p{};
    p.key[0] = key0;
    p.key[1] = key0 + 1;
    p.key[2] = key0 + 2;
    std::memcpy(p.xy, xy, sizeof p.xy);
    for (int i = 0; i < 9; ++i) p.view[i] = 100 + i;
    for (int i = 0; i < 3; ++i) p.distance[i] = 200 + i;
    fg_capture_record(38, 0, &p, sizeof p);
}

// Starts a capture of the display buffer at the origin: a fill there attaches it, so that pending
// data reaches the next triangle (attaching through a triangle would restart the capture first).
void begin_capture() {
    present(0, 0, 320, 240);
    record(kOpFillRect, ints({0, 0, 4, 4, 0}));
}

// Closes the capture: the primitives built from its triangles' source records.
const FgPrimList& closed_prims() {
    present(0, 0, 320, 240);
    return fg_capture_slot(fg_capture_newest())->prims;
}

const FgPrim& last_prim() {
    const FgPrimList& prims = closed_prims();
    EXPECT_GT(prims.count, 0u);
    return prims.items[prims.count - 1];
}

class FgCapture : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_glb;
        draw_area(0, 0, 1023, 511);
        fg_capture_reset();
    }
    void TearDown() override {
        g_glb = saved_;
        fg_capture_reset();
    }
    GlDrawState saved_;
};

TEST(FgHash, FnvOverWordBytesLowFirst) {
    const uint32_t zero = 0, one = 1, high = 16777216, pair[] = {1, 10};
    EXPECT_EQ(fg_hash(1234, &one, 0), 1234u);
    EXPECT_EQ(fg_hash(1234, &one, -1), 1234u);
    EXPECT_EQ(fg_hash(2166136261u, &zero, 1), 0x4B95F515u);
    EXPECT_EQ(fg_hash(2166136261u, pair, 2), 0x603A88EEu);
    EXPECT_NE(fg_hash(2166136261u, &one, 1), fg_hash(2166136261u, &high, 1));
}

TEST(FgPrims, GrowsFrom1024ByDoublingAndKeepsStorageOnReset) {
    FgPrimList list{};
    FgPrim item{};
    item.log_index = 7;
    ASSERT_EQ(fg_prims_add(&list, &item), 1);
    EXPECT_EQ(list.capacity, 1024u);
    for (int i = 1; i < 1025; ++i) ASSERT_EQ(fg_prims_add(&list, &item), 1);
    EXPECT_EQ(list.count, 1025u);
    EXPECT_EQ(list.capacity, 2048u);
    EXPECT_EQ(list.items[1024].log_index, 7);
    fg_prims_reset(&list);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.capacity, 2048u);
    fg_prims_free(&list);
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(list.capacity, 0u);
}

// A capture closes when the buffer it drew into is presented; one drawn into no known buffer (or
// one that was dropped) is not closed and leaves the newest capture as it was.
TEST_F(FgCapture, DisplayBuffersMatchUpdateAndDropTheOldest) {
    present(0, 0, 320, 240);
    present(0, 0, 320, 240);
    present(0, 0, 368, 240);  // same origin: resized, not added
    draw_area(0, 0, 367, 239);
    flat_triangle(10, 10, 20, 10, 10, 20);
    present(0, 0, 368, 240);
    const FgCaptureSlot* resized = fg_capture_slot(fg_capture_newest());
    ASSERT_TRUE(resized->valid);
    EXPECT_EQ(resized->display_w, 368);
    present(320, 0, 320, 240);
    present(0, 256, 320, 240);
    present(320, 256, 320, 240);
    draw_area(320, 256, 639, 495);
    flat_triangle(330, 260, 340, 260, 330, 270);
    const int newest = fg_capture_newest();
    present(640, 0, 320, 240);  // a fifth buffer drops the first: the capture loses its buffer
    present(320, 256, 320, 240);
    EXPECT_EQ(fg_capture_newest(), newest) << "the capture in progress was dropped with the indices";
    draw_area(320, 256, 639, 495);
    flat_triangle(330, 260, 340, 260, 330, 270);
    present(320, 256, 320, 240);
    ASSERT_NE(fg_capture_newest(), newest) << "the buffer itself is still known";
    EXPECT_EQ(fg_capture_slot(fg_capture_newest())->display_y, 256);
    draw_area(0, 0, 367, 239);
    flat_triangle(10, 10, 20, 10, 10, 20);
    const int before = fg_capture_newest();
    present(0, 0, 368, 240);
    EXPECT_EQ(fg_capture_newest(), before) << "the buffer at the origin was dropped: nothing was drawn into it";
}

TEST_F(FgCapture, LoggedOperations) {
    const int logged[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 23, 24, 25, 26, 27, 28, 33, 39, 41, 44};
    const int skipped[] = {8, 18, 19, 22, 29, 30, 34, 35, 36, 37, 40, 42, 43};
    const std::vector<int32_t> payload(64, 0);
    for (int op : skipped) record(uint16_t(op), payload);
    EXPECT_EQ(fg_capture_slot(fg_capture_current())->entry_count, 0u);
    for (int op : logged) record(uint16_t(op), payload);
    const FgCaptureSlot* slot = fg_capture_slot(fg_capture_current());
    ASSERT_EQ(slot->entry_count, uint32_t(std::size(logged)));
    for (uint32_t i = 0; i < slot->entry_count; ++i) {
        FgLogHeader h;
        std::memcpy(&h, slot->log + slot->offsets[i], sizeof h);
        EXPECT_EQ(int(h.op_and_tag & 0xFFFF), logged[i]);
        EXPECT_EQ(h.length, 256u);
    }
}

TEST_F(FgCapture, EntriesArePaddedToWholeWords) {
    fg_capture_record(41, 3, "\x01\x02\x03\x04\x05", 5);
    fg_capture_record(44, 0, "\x01\x00\x00\x00", 4);
    const FgCaptureSlot* slot = fg_capture_slot(fg_capture_current());
    ASSERT_EQ(slot->entry_count, 2u);
    EXPECT_EQ(slot->offsets[1], 8u + 8u);
    EXPECT_EQ(slot->log_used, 16u + 12u);
    FgLogHeader h;
    std::memcpy(&h, slot->log, sizeof h);
    EXPECT_EQ(h.op_and_tag, 41u | 3u << 16);
    EXPECT_EQ(h.length, 5u);
}

TEST_F(FgCapture, DrawingIntoAnUnknownBufferIsDiscardedWhenAKnownOneStarts) {
    present(0, 0, 320, 240);
    draw_area(512, 0, 831, 239);
    flat_triangle(600, 10, 610, 10, 600, 20);
    EXPECT_EQ(fg_capture_slot(fg_capture_current())->entry_count, 1u);
    draw_area(0, 0, 319, 239);
    flat_triangle(10, 10, 20, 10, 10, 20);
    EXPECT_EQ(fg_capture_slot(fg_capture_current())->entry_count, 1u);
    present(0, 0, 320, 240);
    const FgCaptureSlot* slot = fg_capture_slot(fg_capture_newest());
    ASSERT_TRUE(slot->valid) << "the known buffer's capture closes";
    EXPECT_EQ(slot->entry_count, 1u);
    EXPECT_EQ(slot->prims.count, 1u);
}

TEST_F(FgCapture, PresentClosesTheCaptureIntoPrimitives) {
    present(320, 0, 320, 240);
    draw_area(320, 0, 639, 239);
    const int first = fg_capture_current();
    flat_triangle(330, 10, 340, 10, 330, 20, 0x7C00);
    record(16, ints({320, 0, 330, 5, 0}));  // a line: logged, no primitive
    flat_triangle(400, 50, 410, 50, 400, 60, 0x7C00);
    present(320, 0, 320, 240);
    ASSERT_EQ(fg_capture_newest(), first);
    EXPECT_NE(fg_capture_current(), first);
    const FgCaptureSlot* slot = fg_capture_slot(first);
    ASSERT_TRUE(slot->valid);
    EXPECT_EQ(slot->display_x, 320);
    EXPECT_EQ(slot->display_w, 320);
    ASSERT_EQ(slot->prims.count, 2u);
    const FgPrim& p = slot->prims.items[1];
    EXPECT_EQ(p.log_index, 2);
    EXPECT_FLOAT_EQ(p.x[0], 80.0f);
    EXPECT_FLOAT_EQ(p.y[2], 60.0f);
    EXPECT_FLOAT_EQ(p.area[2], 319.0f);
    // Same appearance and draw area: the same key wherever the triangle lies.
    EXPECT_EQ(p.key_hash, slot->prims.items[0].key_hash);
    const uint32_t appearance_words[] = {9, 0x7C00};
    const uint32_t rel[] = {0, 0, 319, 239};
    EXPECT_EQ(p.key_hash, fg_hash(fg_hash(2166136261u, appearance_words, 2), rel, 4));
    EXPECT_EQ(p.area_hash, fg_hash(2166136261u, rel, 4));
    EXPECT_EQ(slot->index_map[0], 0);
    EXPECT_EQ(slot->index_map[1], -1);
    EXPECT_EQ(slot->index_map[2], 1);
}

TEST_F(FgCapture, TrianglesOutsideTheDisplayGetNoPrimitive) {
    present(0, 0, 320, 240);
    draw_area(0, 0, 319, 239);
    flat_triangle(1, 1, 5, 1, 1, 5);
    draw_area(320, 0, 639, 239);  // contains no display: still captured into the same slot
    flat_triangle(330, 1, 335, 1, 330, 5);
    const int first = fg_capture_current();
    present(0, 0, 320, 240);
    EXPECT_EQ(fg_capture_slot(first)->prims.count, 1u);
}

TEST_F(FgCapture, ProjectionSourceMatchesWithinOneAndAHalfPixels) {
    const struct {
        const char* name;
        float dx;
        bool matched;
    } cases[] = {{"exact", 0.0f, true}, {"1.5 off", 1.5f, true}, {"2 off", 2.0f, false}, {"-2 off", -2.0f, false}};
    for (const auto& c : cases) {
        const float xy[6] = {10 + c.dx, 20, 30, 20, 10, 40};
        begin_capture();
        source(xy);
        flat_triangle(10, 20, 30, 20, 10, 40);
        const FgPrim& r = last_prim();
        EXPECT_EQ(r.key[0] != 0, c.matched) << c.name;
        EXPECT_FLOAT_EQ(r.source[0], c.matched ? 100.0f : 0.0f) << c.name;
        EXPECT_FLOAT_EQ(r.source[11], c.matched ? 202.0f : 0.0f) << c.name;
    }
    EXPECT_EQ(fg_capture_source_triangles(), uint64_t(std::size(cases)));
}

TEST_F(FgCapture, PendingDataAppliesToTheNextTriangleOnly) {
    const float xy[6] = {10.5f, 20.25f, 30, 20, 10, 40};
    begin_capture();
    source(xy);
    record(5, ints({1, 10 * 65536 + 32768, 20 * 65536 + 16384, 30 << 16, 20 << 16, 10 << 16, 40 << 16}));
    record(39, ints({1, 0, 0, 0}));
    std::vector<int32_t> depth(4);
    const float z[3] = {0.5f, 1.0f, 250.0f};
    depth[0] = 1;
    std::memcpy(&depth[1], z, sizeof z);
    record(39, depth);
    flat_triangle(10, 20, 30, 20, 10, 40);
    flat_triangle(10, 20, 30, 20, 10, 40);
    const FgPrimList& prims = closed_prims();
    ASSERT_EQ(prims.count, 2u);
    const FgPrim& a = prims.items[0];
    EXPECT_FLOAT_EQ(a.x[0], 10.5f);
    EXPECT_FLOAT_EQ(a.y[0], 20.25f);
    EXPECT_EQ(a.key[0], 11u);
    EXPECT_FLOAT_EQ(a.z[0], 0.0f);  // below 1
    EXPECT_FLOAT_EQ(a.z[1], 1.0f);
    EXPECT_FLOAT_EQ(a.z[2], 250.0f);
    const FgPrim& b = prims.items[1];
    EXPECT_FLOAT_EQ(b.x[0], 10.0f);
    EXPECT_EQ(b.key[0], 0u);
    EXPECT_FLOAT_EQ(b.z[2], 0.0f);
}

TEST_F(FgCapture, AppearanceKeysOfTexturedTriangles) {
    begin_capture();
    // op 11: x, y, u, v per vertex, then CLUT, page and colour.
    record(11, ints({0, 0, 1, 2, 10, 0, 3, 4, 0, 10, 5, 6, 0x11, 0x22, 0x33}));
    // op 12: x, y, u, v, colour per vertex, then four words.
    record(12, ints({0, 0, 1, 2, 9, 10, 0, 3, 4, 9, 0, 10, 5, 6, 9, 0x11, 0x22, 0x33, 0x44}));
    const FgPrimList& prims = closed_prims();
    ASSERT_EQ(prims.count, 2u);
    // The key is the appearance's hash carried on over the draw area relative to the display.
    const uint32_t area[] = {0, 0, 1023, 511};
    const uint32_t k11[] = {1 | 2 << 16, 3 | 4 << 16, 5 | 6 << 16, 11, 0x11, 0x22, 0x33};
    EXPECT_EQ(prims.items[0].key_hash, fg_hash(fg_hash(2166136261u, k11, 7), area, 4));
    const uint32_t k12[] = {1 | 2 << 16, 3 | 4 << 16, 5 | 6 << 16, 12, 0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(prims.items[1].key_hash, fg_hash(fg_hash(2166136261u, k12, 8), area, 4));
    EXPECT_FLOAT_EQ(prims.items[1].x[1], 10.0f);
    EXPECT_FLOAT_EQ(prims.items[1].y[2], 10.0f);
}

TEST_F(FgCapture, HandoverTaintsTheCaptureInProgress) {
    present(0, 0, 320, 240);
    draw_area(0, 0, 319, 239);
    flat_triangle(1, 1, 5, 1, 1, 5);
    present(0, 0, 320, 240);
    const int good = fg_capture_newest();
    ASSERT_TRUE(fg_capture_slot(good)->valid);
    flat_triangle(1, 1, 5, 1, 1, 5);
    fg_capture_handover();
    present(0, 0, 320, 240);
    EXPECT_FALSE(fg_capture_slot(good)->valid);
    EXPECT_FALSE(fg_capture_slot(fg_capture_newest())->valid);
    flat_triangle(1, 1, 5, 1, 1, 5);
    present(0, 0, 320, 240);
    EXPECT_TRUE(fg_capture_slot(fg_capture_newest())->valid);  // the taint lasts one capture
}

TEST_F(FgCapture, ATaintedCaptureThatRestartsLosesTheTaint) {
    fg_capture_handover();
    present(0, 0, 320, 240);  // no capture shows this buffer yet: the one in progress restarts
    draw_area(0, 0, 319, 239);
    flat_triangle(1, 1, 5, 1, 1, 5);
    present(0, 0, 320, 240);
    EXPECT_TRUE(fg_capture_slot(fg_capture_newest())->valid);
}

TEST_F(FgCapture, DrawingThatNoPresentShowsDoesNotPileUp) {
    present(0, 0, 320, 240);
    draw_area(512, 0, 831, 239);
    for (int frame = 0; frame < 3; ++frame) {
        flat_triangle(600, 10, 610, 10, 600, 20);
        flat_triangle(600, 10, 610, 10, 600, 20);
        present(0, 0, 320, 240);
        EXPECT_EQ(fg_capture_slot(fg_capture_current())->entry_count, 0u) << frame;
    }
}

TEST_F(FgCapture, AShortTriangleDropsThePendingData) {
    const float xy[6] = {10, 20, 30, 20, 10, 40};
    begin_capture();
    source(xy);
    record(5, ints({1, 11 << 16, 21 << 16, 30 << 16, 20 << 16, 10 << 16, 40 << 16}));
    record(9, ints({10, 20, 30}));  // too short to read: logged, no source record
    flat_triangle(10, 20, 30, 20, 10, 40);
    const FgPrimList& prims = closed_prims();
    ASSERT_EQ(prims.count, 1u) << "only the whole triangle";
    const FgPrim& r = prims.items[0];
    EXPECT_EQ(r.key[0], 0u);
    EXPECT_FLOAT_EQ(r.x[0], 10.0f);
}

TEST_F(FgCapture, FreeReleasesEveryBufferAndCaptureStillWorks) {
    present(0, 0, 320, 240);
    draw_area(0, 0, 319, 239);
    flat_triangle(1, 1, 5, 1, 1, 5);
    present(0, 0, 320, 240);
    flat_triangle(1, 1, 5, 1, 1, 5);
    fg_capture_free();
    for (int i = 0; i < 4; ++i) {
        const FgCaptureSlot* slot = fg_capture_slot(i);
        EXPECT_EQ(slot->log, nullptr) << i;
        EXPECT_EQ(slot->offsets, nullptr) << i;
        EXPECT_EQ(slot->index_map, nullptr) << i;
        EXPECT_EQ(slot->prims.items, nullptr) << i;
        EXPECT_FALSE(slot->valid) << i;
    }
    present(0, 0, 320, 240);
    flat_triangle(1, 1, 5, 1, 1, 5);
    present(0, 0, 320, 240);
    EXPECT_TRUE(fg_capture_slot(fg_capture_newest())->valid);
    EXPECT_EQ(fg_capture_slot(fg_capture_newest())->prims.count, 1u);
}

TEST_F(FgCapture, RotationNeverReusesTheNewestOrOlderSlot) {
    present(0, 0, 320, 240);
    draw_area(0, 0, 319, 239);
    for (int frame = 0; frame < 6; ++frame) {
        flat_triangle(1, 1, 5, 1, 1, 5);
        EXPECT_EQ(fg_capture_present(0, 0, 320, 240, 0, 0, 1), 1);
        const int newest = fg_capture_newest(), older = fg_capture_older(), current = fg_capture_current();
        EXPECT_NE(current, newest);
        EXPECT_NE(current, older);
        if (frame > 0) { EXPECT_NE(newest, older); }
    }
}

TEST_F(FgCapture, PairOnlyWhenTheNewestShowsThePresentedOrigin) {
    EXPECT_EQ(fg_capture_present(0, 0, 320, 240, 0, 0, 1), 0);  // nothing captured yet
    draw_area(0, 0, 319, 239);
    flat_triangle(1, 1, 5, 1, 1, 5);
    EXPECT_EQ(fg_capture_present(0, 0, 320, 240, 1, 7, 1), 1);
    const FgCaptureSlot* newest = fg_capture_slot(fg_capture_newest());
    EXPECT_EQ(newest->wide, 1);
    EXPECT_EQ(newest->present_flags[0], 7);
    EXPECT_EQ(newest->present_flags[1], 0);  // a wide present has no 4:3 fit
    EXPECT_EQ(fg_capture_present(0, 256, 320, 240, 0, 0, 1), 0);  // another buffer
}

TEST_F(FgCapture, AHeldRealFramesCapturesAreNotReusedUntilItIsShown) {
    fg_pacing_reset();
    fg_double_reset();
    present(0, 0, 320, 240);
    draw_area(0, 0, 319, 239);
    flat_triangle(1, 1, 5, 1, 1, 5);
    fg_capture_present(0, 0, 320, 240, 0, 0, 1);
    flat_triangle(1, 1, 5, 1, 1, 5);
    fg_capture_present(0, 0, 320, 240, 0, 0, 1);
    // A real frame planned from the two newest captures waits with one generated frame to go.
    FgSchedule& plan = *fg_schedule();
    plan.pending = 1;
    plan.n = 2;
    plan.index = 2;
    plan.older = fg_capture_older();
    plan.newer = fg_capture_newest();
    const int held[2] = {plan.older, plan.newer};
    flat_triangle(1, 1, 5, 1, 1, 5);
    fg_capture_present(0, 0, 320, 240, 0, 0, 1);
    EXPECT_NE(fg_capture_current(), held[0]);
    EXPECT_NE(fg_capture_current(), held[1]);
    EXPECT_EQ(fg_double().real_presents.load(), 0);
    // The next rotation finds every slot in use: the held frame is shown first, counted as flushed.
    flat_triangle(1, 1, 5, 1, 1, 5);
    fg_capture_present(0, 0, 320, 240, 0, 0, 1);
    EXPECT_EQ(fg_double().real_presents.load(), 1);
    EXPECT_EQ(fg_counters().flushed.load(), 1u);
    EXPECT_EQ(plan.pending, 0);
    EXPECT_NE(fg_capture_current(), fg_capture_newest());
    EXPECT_NE(fg_capture_current(), fg_capture_older());
    fg_pacing_reset();
    fg_double_reset();
}

TEST_F(FgCapture, DrawingIntoAHeldFramesBufferMarksItsPictureAsOverwritten) {
    fg_pacing_reset();
    fg_double_reset();
    present(0, 256, 320, 240);
    present(0, 0, 320, 240);
    draw_area(0, 0, 319, 239);
    flat_triangle(1, 1, 5, 1, 1, 5);
    present(0, 0, 320, 240);
    // The frame drawn into (0, 0) is held; the guest draws the next one into (0, 256).
    FgSchedule& plan = *fg_schedule();
    plan.pending = 1;
    plan.n = 3;
    plan.index = 2;
    plan.older = fg_capture_older();
    plan.newer = fg_capture_newest();
    draw_area(0, 256, 319, 495);
    flat_triangle(1, 257, 5, 257, 1, 261);
    present(0, 0, 320, 240);
    EXPECT_EQ(plan.drawn_over, 0);
    // The one after goes into the held frame's buffer.
    draw_area(0, 0, 319, 239);
    record(7, ints({0, 0, 320, 240, 0}));
    EXPECT_EQ(plan.drawn_over, 1);
    EXPECT_EQ(plan.pending, 1);
    fg_pacing_reset();
    fg_double_reset();
}


// The planner's answer for a present record at origin (x, 0): the flip period it gives the frame
// and whether it counted a duplicate.
struct PlanAnswer {
    int flips;
    uint64_t dups;
};
void no_show() {}
PlanAnswer plan_present(int32_t x) {
    const uint64_t dups = fg_counters().dups.load();
    FgPresentIn in{};
    in.x = x;
    in.now = rt_now_ns();
    in.refresh_hz = 120.0;
    in.guest_hz = 30.0;
    const FgPresentHooks hooks{no_show, nullptr, nullptr};
    fg_present_plan(&in, &hooks);
    return {fg_schedule()->flips, fg_counters().dups.load() - dups};
}

// A present record as the render thread executes it: captured first, then planned.
PlanAnswer present_and_plan(int32_t x) {
    present(x, 0, 320, 240);
    return plan_present(x);
}

TEST_F(FgCapture, TheFirstPresentAfterAResetOrAHandOverIsANewFrameOfOneVblank) {
    struct Case {
        const char* name;
        void (*restart)();
    };
    const Case cases[] = {{"switch or method change", fg_capture_reset}, {"hand-over", fg_capture_handover}};
    for (const Case& c : cases) {
        fg_pacing_reset();
        fg_double_reset();
        present_and_plan(0);
        present_and_plan(0);
        ASSERT_EQ(present_and_plan(0).dups, 1u) << c.name << ": the same origin again is a duplicate";
        c.restart();
        const PlanAnswer first = present_and_plan(0);
        EXPECT_EQ(first.dups, 0u) << c.name;
        EXPECT_EQ(first.flips, 1) << c.name;
        EXPECT_EQ(present_and_plan(0).dups, 1u) << c.name << ": after it, the origin repeats";
        EXPECT_EQ(present_and_plan(256).flips, 2) << c.name << ": one repeat since the first";
    }
    fg_pacing_reset();
    fg_double_reset();
}

TEST_F(FgCapture, ADuplicatePresentNeitherRotatesNorOverwritesTheNewestCapture) {
    fg_pacing_reset();
    present(0, 0, 320, 240);
    present_and_plan(256);
    draw_area(0, 0, 319, 239);
    flat_triangle(1, 1, 5, 1, 1, 5);
    present(0, 0, 320, 240);  // a new real frame whose capture goes into the history
    plan_present(0);
    ASSERT_GE(fg_capture_newest(), 0);
    const int newest = fg_capture_newest(), older = fg_capture_older(), current = fg_capture_current();
    flat_triangle(1, 1, 5, 1, 1, 5);
    const uint32_t drawn = fg_capture_slot(current)->entry_count;
    ASSERT_GT(drawn, 0u);
    PresentRecordHeader header{};
    const int32_t args[] = {0, 0, 320, 240, 9, 9};
    std::memcpy(header.args, args, sizeof args);
    header.arg_count = 6;
    fg_capture_record(kOpPresentVram, 0, &header, sizeof header);  // the same frame again
    EXPECT_EQ(fg_capture_paired(), 0);
    EXPECT_EQ(plan_present(0).dups, 1u);
    EXPECT_EQ(fg_capture_newest(), newest);
    EXPECT_EQ(fg_capture_older(), older);
    EXPECT_EQ(fg_capture_current(), current);
    EXPECT_EQ(fg_capture_slot(current)->entry_count, drawn) << "the frame being drawn goes on";
    EXPECT_EQ(fg_capture_slot(newest)->present_flags[0], 0) << "the duplicate's flags are not recorded";
    fg_pacing_reset();
}

TEST_F(FgCapture, AHandOverShowsTheHeldFrameAndCountsItFlushedWhenFramesRemained) {
    struct Case {
        int n, index;
        uint64_t flushed;
    };
    for (const Case& c : {Case{3, 2, 1}, Case{2, 3, 0}}) {
        fg_pacing_reset();
        fg_double_reset();
        FgSchedule& plan = *fg_schedule();
        plan.pending = 1;
        plan.n = c.n;
        plan.index = c.index;
        fg_capture_handover();
        EXPECT_EQ(fg_double().real_presents.load(), 1) << c.n << "/" << c.index;
        EXPECT_EQ(plan.pending, 0);
        EXPECT_EQ(fg_counters().flushed.load(), c.flushed) << c.n << "/" << c.index;
    }
    fg_pacing_reset();
    fg_double_reset();
}

}  // namespace

}  // namespace fg_capture_test
