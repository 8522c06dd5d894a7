// Precise and perspective triangle preparation: what the renderer receives before each triangle.
#include <gtest/gtest.h>

#include "tests/gpu/fake_backend.h"
#include "tests/gpu/fake_widescreen.h"
#include "gpu/enhancements.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/gpu_registers.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"
#include "gpu/widescreen/ws_packet.h"
#include "tests/gpu/pgxp/pgxp_fixture.h"

namespace precise_triangle_test {

namespace {

const uint32_t kPacket = 0x80010000;
const int32_t kOffX = 100, kOffY = 10;

uint32_t vtx(int x, int y) { return (uint32_t(y) & 0x7FF) << 16 | (uint32_t(x) & 0x7FF); }
int32_t fx(double v) { return static_cast<int32_t>(v * 65536.0); }

class PreciseTriangle : public testing::Test {
protected:
    void SetUp() override {
        gpu_test_reset();
        corrections_off();
        notes_before = notes();
        lookups_before = pgxptest::stat(pgxptest::kStatLookups);
        gp0({0xE3000000, 0xE4000000 | (511u << 10) | 1023, 0xE5000000 | (uint32_t(kOffY) << 11) | uint32_t(kOffX)});
        fake_calls().clear();
    }
    void TearDown() override {
        gpu_ws_services_install(nullptr);
        corrections_off();
    }
    static void corrections_off() {
        gpu_texture_correction_set(0);
        psx_mod_set_native_wide_projection_correction(0);
        gte_geometry_correction_set(0);
        pgxptest::reset();
    }
    // Triangles noted since SetUp: precise, mixed, native.
    static std::vector<uint64_t> notes() {
        return {pgxptest::stat(pgxptest::kStatTriPrecise), pgxptest::stat(pgxptest::kStatTriMixed),
                pgxptest::stat(pgxptest::kStatTriNative)};
    }
    std::vector<uint64_t> notes_since() const {
        const auto now = notes();
        return {now[0] - notes_before[0], now[1] - notes_before[1], now[2] - notes_before[2]};
    }
    uint64_t lookups_since() const { return pgxptest::stat(pgxptest::kStatLookups) - lookups_before; }
    std::vector<uint64_t> notes_before;
    uint64_t lookups_before = 0;
    // A flat triangle from guest memory at kPacket; vertex words are words 1, 2 and 3.
    void flat_triangle(uint32_t v0, uint32_t v1, uint32_t v2, uint32_t packet = kPacket) {
        gpu_set_gp0_source(packet);
        gp0({0x20000000, v0, v1, v2});
    }
    // Verdict 2: the word's shadow, stored from SXY2; verdict 1: the geometry-correction table.
    static void precise(int index, uint32_t word, double x, double y, uint32_t z = 0, int verdict = 2) {
        if (verdict == 2)
            pgxptest::store_precise(kPacket + 4u * index, word, fx(x), fx(y), z);
        else
            gte_geometry_correction_record(int16_t(word), int16_t(word >> 16), fx(x), fx(y));
    }
    std::vector<double> slot10(size_t i = 0) { return fake_calls_of("set_precise_triangle").at(i).args; }
};

TEST_F(PreciseTriangle, WithEveryCorrectionOffSlot10IsClearedForEveryTriangle) {
    precise(1, vtx(0, 0), 0.25, 0.5);
    gpu_set_gp0_source(kPacket);
    gp0({0x28000000, vtx(0, 0), vtx(16, 0), vtx(0, 16), vtx(16, 16)});  // a quad: two triangles
    const auto calls = fake_calls_of("set_precise_triangle");
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& c : calls) EXPECT_EQ(c.args, (std::vector<double>{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(lookups_since(), 0u) << "precise geometry is not asked";
    EXPECT_EQ(notes_since(), (std::vector<uint64_t>{0, 0, 0}));
}

TEST_F(PreciseTriangle, PreciseVerticesKeepTheirFractionsAndMoveWithTheDrawOffset) {
    gte_geometry_correction_set(1);
    precise(1, vtx(0, 0), 0.25, 0.5);
    precise(2, vtx(16, 0), 16.5, 0.25, 0, 1);
    precise(3, vtx(0, 16), 0.125, 16.375, 300);
    flat_triangle(vtx(0, 0), vtx(16, 0), vtx(0, 16));
    EXPECT_EQ(slot10(), (std::vector<double>{1, double(fx(100.25)), double(fx(10.5)), double(fx(116.5)),
                                              double(fx(10.25)), double(fx(100.125)), double(fx(26.375))}));
    // The integer vertices still reach the draw.
    EXPECT_EQ(fake_calls_of("draw_flat_triangle").at(0).args[0], 100);
    EXPECT_EQ(notes_since(), (std::vector<uint64_t>{1, 0, 0}));
    pgxptest::TriangleRecord t;
    ASSERT_TRUE(pgxptest::newest_triangle(&t));
    EXPECT_EQ(t.packet, kPacket);
    EXPECT_EQ(t.opcode, 0x20);
    EXPECT_EQ(t.pass, 0);
    const PgxpTriangleVertexDetail& d = t.v[1];
    EXPECT_EQ(d.precise, 1);
    EXPECT_EQ(d.word_index, 2);
    EXPECT_EQ(d.x, 16);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.word, vtx(16, 0));
    EXPECT_EQ(d.precise_x, fx(116.5));
    EXPECT_EQ(d.precise_y, fx(10.25));
    EXPECT_EQ(t.v[2].z, 300u);
}

TEST_F(PreciseTriangle, OnePreciseVertexArmsTheTriangleWithTheOthersAtTheirIntegers) {
    gte_geometry_correction_set(1);
    precise(2, vtx(16, 0), 16.5, 0.0);
    flat_triangle(vtx(0, 0), vtx(16, 0), vtx(0, 16));
    EXPECT_EQ(slot10(), (std::vector<double>{1, double(fx(100)), double(fx(10)), double(fx(116.5)), double(fx(10)),
                                              double(fx(100)), double(fx(26))}));
    EXPECT_EQ(notes_since(), (std::vector<uint64_t>{0, 1, 0}));
}

TEST_F(PreciseTriangle, WordsNotFromGuestMemoryAreLookedUpUnderTheNoAddressKey) {
    gte_geometry_correction_set(1);
    precise(1, vtx(0, 0), 0.25, 0.5);
    flat_triangle(vtx(0, 0), vtx(16, 0), vtx(0, 16), 0xFFFFFFFFu);
    EXPECT_EQ(slot10()[0], 0);
    EXPECT_EQ(lookups_since(), 3u);
    EXPECT_EQ(notes_since(), (std::vector<uint64_t>{0, 0, 1}));
    pgxptest::TriangleRecord t;
    ASSERT_TRUE(pgxptest::newest_triangle(&t));
    EXPECT_EQ(t.packet, 0xFFFFFFFFu);
}

// A textured quad shaped as a sprite is drawn as a rectangle unless all four corners have precise
// positions, which only its two triangles can show.
TEST_F(PreciseTriangle, ASpriteShapedQuadWithFourPreciseCornersIsDrawnAsTriangles) {
    const uint32_t corners[4] = {vtx(0, 0), vtx(16, 0), vtx(0, 16), vtx(16, 16)};
    const uint32_t uvs[4] = {0x00000000u, 0x00000010u, 0x00001000u, 0x00001010u};
    const struct {
        int precise;
        size_t rects, triangles;
        uint64_t bypass, partial;
    } cases[] = {{0, 1, 0, 0, 0}, {2, 1, 0, 0, 1}, {4, 0, 2, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.precise);
        corrections_off();
        gte_geometry_correction_set(1);
        for (int k = 0; k < c.precise; ++k) precise(1 + 2 * k, corners[k], 0.25 + 16 * (k & 1), 0.5 + 16 * (k >> 1));
        const uint64_t bypass = pgxptest::stat(pgxptest::kStatRectBypass);
        const uint64_t partial = pgxptest::stat(pgxptest::kStatRectPartial);
        fake_calls().clear();
        gpu_set_gp0_source(kPacket);
        gp0({0x2D000000, corners[0], uvs[0], corners[1], uvs[1], corners[2], uvs[2], corners[3], uvs[3]});
        EXPECT_EQ(fake_calls_of("draw_textured_rect").size(), c.rects);
        EXPECT_EQ(fake_calls_of("draw_textured_triangle").size(), c.triangles);
        EXPECT_EQ(pgxptest::stat(pgxptest::kStatRectBypass) - bypass, c.bypass);
        EXPECT_EQ(pgxptest::stat(pgxptest::kStatRectPartial) - partial, c.partial);
    }
}

TEST_F(PreciseTriangle, EachTriangleOfAQuadGetsItsOwnVertices) {
    gte_geometry_correction_set(1);
    precise(4, vtx(16, 16), 16.5, 16.5);  // the fourth vertex: only the second triangle has it
    gpu_set_gp0_source(kPacket);
    gp0({0x28000000, vtx(0, 0), vtx(16, 0), vtx(0, 16), vtx(16, 16)});
    EXPECT_EQ(slot10(0)[0], 0);
    EXPECT_EQ(slot10(1)[0], 1);
    EXPECT_EQ(notes_since(), (std::vector<uint64_t>{0, 1, 1}));
}

// Clipped-vertex recovery in native-wide mode: the console clipped x to -1024 or 1023.
TEST_F(PreciseTriangle, ClippedVerticesAreRecoveredFromTheStoredWord) {
    struct Case {
        const char* name;
        int x;
        double loaded_x, loaded_y;
        uint32_t z;
        int mode, present_43, offset, correction;
        uint32_t packet;
        bool recovered;
    };
    const Case cases[] = {
        {"beyond the right edge", 1023, 1030.5, 5.0, 100, WS_MODE_NATIVE_WIDE, 0, 40, 1, kPacket, true},
        {"a fraction past 1023 is not a clip", 1023, 1023.5, 5.0, 100, WS_MODE_NATIVE_WIDE, 0, 40, 1, kPacket, false},
        {"beyond the left edge", -1024, -1030.25, 5.0, 100, WS_MODE_NATIVE_WIDE, 0, 40, 1, kPacket, true},
        {"left edge, inside the range", -1024, -1024.0, 5.0, 100, WS_MODE_NATIVE_WIDE, 0, 40, 1, kPacket, false},
        {"not a clipped x", 1000, 1030.5, 5.0, 100, WS_MODE_NATIVE_WIDE, 0, 40, 1, kPacket, false},
        {"no depth", 1023, 1030.5, 5.0, 0, WS_MODE_NATIVE_WIDE, 0, 40, 1, kPacket, false},
        {"another line", 1023, 1030.5, 6.0, 100, WS_MODE_NATIVE_WIDE, 0, 40, 1, kPacket, false},
        {"far out of range", 1023, 4096.0, 5.0, 100, WS_MODE_NATIVE_WIDE, 0, 40, 1, kPacket, false},
        {"4:3 presentation", 1023, 1030.5, 5.0, 100, WS_MODE_NATIVE_WIDE, 1, 40, 1, kPacket, false},
        {"not native wide", 1023, 1030.5, 5.0, 100, WS_MODE_OFF, 0, 40, 1, kPacket, false},
        {"no offset", 1023, 1030.5, 5.0, 100, WS_MODE_NATIVE_WIDE, 0, 0, 1, kPacket, false},
        {"correction off", 1023, 1030.5, 5.0, 100, WS_MODE_NATIVE_WIDE, 0, 40, 0, kPacket, false},
        {"no packet", 1023, 1030.5, 5.0, 100, WS_MODE_NATIVE_WIDE, 0, 40, 1, 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_ws_install();
        fake_ws().mode = c.mode;
        fake_ws().present_43 = c.present_43;
        fake_ws().nw_offset = c.offset;
        fake_ws().margin = 2048;  // the draw area reaches both clipped edges
        pgxptest::reset();
        psx_mod_set_native_wide_projection_correction(c.correction);
        const uint32_t word = vtx(c.x, 5);
        if (c.packet != 0xFFFFFFFFu) pgxptest::store_precise(kPacket + 4, word, fx(c.loaded_x), fx(c.loaded_y), c.z);
        fake_calls().clear();
        const int other = c.x > 0 ? c.x - 8 : c.x + 8;
        flat_triangle(word, vtx(c.x, 20), vtx(other, 20), c.packet);
        const auto calls = fake_calls_of("set_precise_triangle");
        ASSERT_EQ(calls.size(), 1u);
        const auto draw = fake_calls_of("draw_flat_triangle");
        ASSERT_EQ(draw.size(), 1u);
        uint64_t hits = 0;
        gpu_ws_native_wide_projection_correction(&hits);
        EXPECT_EQ(hits, c.recovered ? 1u : 0u);
        EXPECT_EQ(calls[0].args[0], c.recovered ? 1 : 0);
        if (c.recovered) {
            // The precise x carries the shift that the draw offset and transforms gave the integer x.
            const double shift = draw[0].args[0] - c.x;
            EXPECT_EQ(calls[0].args[1], fx(c.loaded_x) + shift * 65536.0);
        }
    }
}

// Perspective weights from the depths of the three stored vertex words.
TEST_F(PreciseTriangle, TexturedTrianglesGetPerspectiveWeightsFromDepth) {
    struct Case {
        const char* name;
        uint32_t z[3];
        float unclamped[3];
        bool weighted;
        float w[3];
    };
    const Case cases[] = {
        {"depths 100, 200, 400", {100, 200, 400}, {0, 0, 0}, true, {1.0f, 0.5f, 0.25f}},
        {"nearest vertex last", {400, 400, 200}, {0, 0, 0}, true, {0.5f, 0.5f, 1.0f}},
        {"a depth of 0", {100, 0, 400}, {0, 0, 0}, false, {0, 0, 0}},
        {"clamped depth takes the unclamped one", {0xFFFF, 400, 400}, {800.0f, 0, 0}, true, {0.5f, 1.0f, 1.0f}},
        {"clamped depth without an unclamped one", {0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}, true, {1.0f, 1.0f, 1.0f}},
    };
    gpu_texture_correction_set(1);
    pgxp_set_preserve_projection(1);  // unclamped depths are kept
    const uint32_t words[3] = {vtx(0, 0), vtx(16, 0), vtx(0, 16)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pgxp_invalidate_all();
        for (int i = 0; i < 3; i++) {
            const uint32_t key = psx_gpu_packet_key(kPacket + 4u * static_cast<uint32_t>(1 + 2 * i));
            if (c.unclamped[i] > 0)
                pgxptest::store_unclamped(key, words[i], 0, 0, uint32_t(c.unclamped[i]));
            else
                pgxptest::store_precise(key, words[i], 0, 0, c.z[i]);
        }
        fake_calls().clear();
        gpu_set_gp0_source(kPacket);
        gp0({0x24808080, words[0], 0x00000000, words[1], 0x00000010, words[2], 0x00001000});
        const auto calls = fake_calls_of("set_perspective_triangle");
        ASSERT_EQ(calls.size(), c.weighted ? 3u : 2u) << "cleared by both preparations, then set";
        EXPECT_EQ(calls.back().args[0], c.weighted ? 1 : 0);
        if (c.weighted) {
            for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(calls.back().args[1 + i], c.w[i]);
        }
    }
}

TEST_F(PreciseTriangle, TextureCorrectionCountersNameWhyATriangleHadNoWeights) {
    uint64_t before[5], after[5];
    auto stats = [](uint64_t* s) { gpu_texture_correction_stats(&s[0], &s[1], &s[2], &s[3], &s[4]); };
    const uint32_t t0 = vtx(0, 0), t1 = vtx(16, 0), t2 = vtx(0, 16);
    auto draw = [&](uint32_t packet) {
        gpu_set_gp0_source(packet);
        gp0({0x24808080, t0, 0, t1, 0x10, t2, 0x1000});
    };
    stats(before);
    draw(kPacket);  // correction off
    gpu_texture_correction_set(1);
    draw(0xFFFFFFFFu);  // no packet address
    draw(kPacket);      // no precise words
    for (int i = 0; i < 3; i++)
        pgxptest::store_precise(psx_gpu_packet_key(kPacket + 4u + 8u * i), i == 0 ? t0 : (i == 1 ? t1 : t2), 0, 0, 50);
    draw(kPacket);  // weighted
    stats(after);
    EXPECT_EQ(after[0] - before[0], 4u) << "calls";
    EXPECT_EQ(after[1] - before[1], 1u) << "weighted";
    EXPECT_EQ(after[2] - before[2], 1u) << "correction off";
    EXPECT_EQ(after[3] - before[3], 1u) << "no packet address";
    EXPECT_EQ(after[4] - before[4], 1u) << "no precise value";
}

// End to end on the software renderer: the scaled copy is drawn from the precise vertices, VRAM from
// the console's integers.
TEST_F(PreciseTriangle, SoftwareRendererDrawsTheScaledCopyFromPreciseVertices) {
    auto draw = [](bool with_precise, std::vector<uint32_t>* hires, std::vector<uint16_t>* native) {
        gr_set_backend(GR_BACKEND_SOFTWARE);
        gpu_reset_state(1);
        gr_set_scale(4);
        pgxptest::reset();
        gte_geometry_correction_set(1);
        if (with_precise) {
            pgxptest::store_precise(kPacket + 4, vtx(10, 10), fx(10.5), fx(10.25));
            pgxptest::store_precise(kPacket + 12, vtx(10, 40), fx(10.5), fx(40.25));
        }
        gp0({0xE3000000, 0xE4000000 | (511u << 10) | 1023, 0xE5000000});
        gpu_set_gp0_source(kPacket);
        gp0({0x200000FF, vtx(10, 10), vtx(40, 10), vtx(10, 40)});
        hires->assign(64 * 4 * 64 * 4, 0);
        sw_render_display_hires(hires->data(), 64 * 4 * 4, 0, 0, 64, 64);
        native->assign(gpu_get_vram_ptr(), gpu_get_vram_ptr() + 1024 * 64);
        gr_set_scale(1);
        fake_backend_install();
    };
    std::vector<uint32_t> plain_hires, precise_hires;
    std::vector<uint16_t> plain_native, precise_native;
    draw(false, &plain_hires, &plain_native);
    draw(true, &precise_hires, &precise_native);
    EXPECT_EQ(plain_native, precise_native) << "VRAM keeps the console's pixels";
    EXPECT_NE(plain_hires, precise_hires);
    // Half a pixel to the right at scale 4: the two leftmost sub-pixel columns of the left edge stay empty.
    const auto at = [&](const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * 256 + x] & 0xFFFFFF; };
    EXPECT_NE(at(plain_hires, 40, 100), 0u);
    EXPECT_EQ(at(precise_hires, 40, 100), 0u);
    EXPECT_NE(at(precise_hires, 42, 100), 0u);
}

}  // namespace

}  // namespace precise_triangle_test
