// Source-GPU drawing path: triangle and block coverage against the software renderer, the texture
// and CLUT caches with their cycles, flips, copies in chunks, lines, and the cache's record.
#include "tests/gpu/software/software_fixture.h"

#include "gpu/software/source/sw_source.h"
#include "runtime/pst_writer.h"

namespace sw_source_test {

namespace {

class SourceDraw : public SoftwareRaster {
protected:
    void SetUp() override {
        SoftwareRaster::SetUp();
        sw_source_texture_control(0, 0);
    }
    // A source triangle; returns the cycles it reported.
    uint32_t triangle(const int32_t (&x)[3], const int32_t (&y)[3], uint32_t colour,
                      const SwSourceTexture* tex = nullptr) {
        const uint32_t colours[3] = {colour, colour, colour};
        uint32_t cycles = 0xFFFFFFFFu;
        EXPECT_EQ(sw_draw_source_triangle(x, y, colours, 0, 0, 0, 0, tex, &cycles), 1);
        return cycles;
    }
    uint32_t block(const std::vector<uint32_t>& words, uint32_t draw_mode = 0, int32_t x = -1, int32_t y = -1) {
        SwSourceBlock b{};
        b.words = words.data();
        b.draw_mode = draw_mode;
        b.x = x >= 0 ? x : static_cast<int32_t>(words[1] & 0x7FF);
        b.y = y >= 0 ? y : static_cast<int32_t>((words[1] >> 16) & 0x7FF);
        b.x2 = 1023;
        b.y2 = 511;
        uint32_t cycles = 0xFFFFFFFFu;
        EXPECT_EQ(sw_draw_source_block(&b, &cycles), 1);
        return cycles;
    }
    // A 4-bit texture page at VRAM (0, 0) with its 16-entry CLUT at (0, 500), entry i = i + 1.
    void four_bit_texture() {
        for (int i = 0; i < 16; ++i) px(i, 500) = static_cast<uint16_t>(i + 1);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) px(x, y) = 0x1111;  // every texel index 1: colour 2
    }
};

constexpr uint16_t kClut500 = (500u << 6);  // CLUT at x 0, row 500

TEST_F(SourceDraw, FlatTrianglesCoverWhatTheSoftwareRendererCovers) {
    const int32_t cases[][6] = {
        {0, 0, 4, 0, 0, 4}, {3, 2, 40, 9, 17, 33}, {100, 50, 20, 80, 60, 120}, {5, 5, 60, 6, 30, 40}, {0, 0, 300, 1, 1, 200},
    };
    for (const auto& c : cases) {
        std::fill(vram.begin(), vram.end(), 0);
        sw_draw_flat_triangle(c[0], c[1], c[2], c[3], c[4], c[5], 0x7FFF);
        const std::vector<uint16_t> ordinary = vram;
        std::fill(vram.begin(), vram.end(), 0);
        triangle({c[0], c[2], c[4]}, {c[1], c[3], c[5]}, 0xFFFFFF);
        EXPECT_EQ(first_difference(vram, ordinary), -1) << c[0] << "," << c[1] << " " << c[2] << "," << c[3];
    }
}

// Gouraud colours step from the core vertex in 12-bit fixed point: the same pixels as the software
// renderer, each channel at most one 5-bit step apart from its rounding.
TEST_F(SourceDraw, GouraudTrianglesCoverTheSamePixelsWithinOneColourStep) {
    const int32_t x[3] = {10, 90, 30}, y[3] = {10, 30, 70};
    const uint32_t c[3] = {0x0000FF, 0x00FF00, 0xFF0000};
    sw_draw_gouraud_triangle(x[0], y[0], c[0], x[1], y[1], c[1], x[2], y[2], c[2]);
    const std::vector<uint16_t> ordinary = vram;
    std::fill(vram.begin(), vram.end(), 0);
    uint32_t cycles = 0;
    ASSERT_EQ(sw_draw_source_triangle(x, y, c, 1, 0, 0, 0, nullptr, &cycles), 1);
    int worst = 0;
    for (size_t i = 0; i < vram.size(); ++i) {
        ASSERT_EQ(vram[i] != 0, ordinary[i] != 0) << i;
        for (int s = 0; s < 15; s += 5)
            worst = std::max(worst, std::abs(((vram[i] >> s) & 31) - ((ordinary[i] >> s) & 31)));
    }
    EXPECT_LE(worst, 1);
}

// A shaded triangle of one colour, 130 in every channel, dithered: each pixel is (130 + the matrix
// entry at (y AND 3, x AND 3)) >> 3, so the entries -4 and -3 give 15 and the others 16.
TEST_F(SourceDraw, DitheringAddsTheMatrixEntryOfThePixel) {
    const int32_t x[3] = {0, 40, 0}, y[3] = {0, 0, 40};
    const uint32_t c[3] = {0x828282, 0x828282, 0x828282};
    uint32_t cycles = 0;
    ASSERT_EQ(sw_draw_source_triangle(x, y, c, 1, 1, 0, 0, nullptr, &cycles), 1);
    const int matrix[4][4] = {{-4, 0, -3, 1}, {2, -2, 3, -1}, {-3, 1, -4, 0}, {3, -1, 2, -2}};
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            const int v = (130 + matrix[row & 3][col & 3]) >> 3;
            EXPECT_EQ(px(col, row), rgb15(v, v, v)) << col << "," << row;
        }
    std::fill(vram.begin(), vram.end(), 0);
    ASSERT_EQ(sw_draw_source_triangle(x, y, c, 0, 1, 0, 0, nullptr, &cycles), 1);
    EXPECT_EQ(px(0, 0), rgb15(16, 16, 16)) << "a flat untextured triangle is not dithered";
}

TEST_F(SourceDraw, RectanglesAndFillsMatchTheSoftwareRenderer) {
    sw_draw_flat_rect(10, 20, 30, 7, rgb15(31, 0, 31));
    sw_fill_rect(64, 100, 32, 5, rgb15(0, 31, 0));
    const std::vector<uint16_t> ordinary = vram;
    std::fill(vram.begin(), vram.end(), 0);
    block({0x60FF00FFu, (20u << 16) | 10u, (7u << 16) | 30u});
    block({0x0200FF00u, (100u << 16) | 64u, (5u << 16) | 32u});
    EXPECT_EQ(first_difference(vram, ordinary), -1);
}

TEST_F(SourceDraw, FourBitRowCostsFourMissesAndACachedRowNothing) {
    four_bit_texture();
    // A 64 x 1 textured rectangle at row 200: u 0..63 on one row, page 0 at 4 bits.
    const std::vector<uint32_t> rect = {0x65808080u, (200u << 16) | 0u, (uint32_t(kClut500) << 16), (1u << 16) | 64u};
    EXPECT_EQ(block(rect), 16u + 16u) << "the CLUT load and four lines of 16 texels";
    EXPECT_EQ(px(0, 200), 2u);
    EXPECT_EQ(block(rect), 0u) << "every texel and the CLUT cached";
}

TEST_F(SourceDraw, AQuadsSecondTriangleUsesTheLoadedClut) {
    four_bit_texture();
    SwSourceTexture tex{};
    tex.uv[0] = 0;
    tex.uv[1] = 7;
    tex.uv[2] = 7u << 8;
    tex.clut = kClut500;
    tex.load_clut = 1;
    EXPECT_EQ(triangle({300, 308, 300}, {300, 300, 308}, 0x808080, &tex), 16u + 4u * 7u) << "v runs 0..6";
    tex.load_clut = 0;
    EXPECT_EQ(triangle({308, 308, 300}, {300, 308, 308}, 0x808080, &tex), 0u);
}

TEST_F(SourceDraw, AnUploadInvalidatesTheTextureCacheButNotTheClut) {
    four_bit_texture();
    const std::vector<uint32_t> rect = {0x65808080u, (200u << 16) | 0u, (uint32_t(kClut500) << 16), (1u << 16) | 16u};
    block(rect);
    EXPECT_EQ(px(0, 200), 2u);
    for (int x = 0; x < 4; ++x) px(x, 0) = 0x2222;  // the upload
    sw_source_texture_control(2, 0);
    EXPECT_EQ(block(rect), 4u) << "one miss, the CLUT kept";
    EXPECT_EQ(px(0, 200), 3u);
}

TEST_F(SourceDraw, PageControlInvalidatesOnlyWhatTheCachedTexelsDependOn) {
    struct Case {
        uint32_t from, op, to;
        bool invalidated;
    };
    const Case cases[] = {
        {0x000, 5, 0x000, false},  // same page
        {0x080, 5, 0x100, false},  // 8-bit to 15-bit: both depths non-zero
        {0x000, 5, 0x080, true},   // 4-bit to 8-bit
        {0x080, 5, 0x081, true},   // another page base
        {0x000, 5, 0x060, false},  // semi-transparency bits are not page bits
        {0x080, 3, 0x100, true},   // a draw-mode word always compares the depth
        {0x080, 1, 0x080, true},   // cache flush
    };
    four_bit_texture();
    for (const Case& c : cases) {
        sw_source_texture_control(0, 0);
        sw_source_texture_control(3, c.from);
        const std::vector<uint32_t> rect = {0x65808080u, (200u << 16) | 0u, (uint32_t(kClut500) << 16), (1u << 16) | 4u};
        block(rect, c.from);
        sw_source_texture_control(static_cast<int>(c.op), c.to);
        const uint32_t again = block(rect, c.from);
        EXPECT_EQ(again != 0, c.invalidated) << std::hex << c.from << " op " << c.op << " " << c.to;
    }
}

TEST_F(SourceDraw, ATriangleTooWideIsNotDrawnButReportsItsClut) {
    four_bit_texture();
    SwSourceTexture tex{};
    tex.clut = kClut500;
    tex.load_clut = 1;
    EXPECT_EQ(triangle({0, 1024, 0}, {300, 300, 310}, 0x808080, &tex), 16u);
    EXPECT_EQ(lit(0, 300, 1023, 310), 0);
}

TEST_F(SourceDraw, AFlippedSpriteReadsTexelsBackwardsFromU0OrOne) {
    for (int u = 0; u < 256; ++u) px(512 + u, 0) = static_cast<uint16_t>(0x4000 | u);  // a 15-bit page at x 512
    const uint32_t page = 0x100 | 8;                                                     // 15-bit, page x 8
    block({0x7D808080u, (300u << 16) | 0u, 0u}, page | 0x1000);
    EXPECT_EQ(px(0, 300), 0x4000u | 1);
    EXPECT_EQ(px(1, 300), 0x4000u | 0);
    EXPECT_EQ(px(2, 300), 0x4000u | 255);
    EXPECT_EQ(px(3, 300), 0x4000u | 254);
}

TEST_F(SourceDraw, ACopyReadsItsSecondChunkAfterTheFirstIsWritten) {
    for (int x = 0; x < 200; ++x) px(x, 10) = static_cast<uint16_t>(x + 1);
    block({0x80000000u, (10u << 16) | 0u, (10u << 16) | 100u, (1u << 16) | 200u});
    EXPECT_EQ(px(100, 10), 1u);
    EXPECT_EQ(px(227, 10), 128u);
    EXPECT_EQ(px(228, 10), 29u) << "column 128 already held the copy of column 28";
    EXPECT_EQ(px(299, 10), 100u);
}

TEST_F(SourceDraw, ALineDrawnRightToLeftStartsAtItsEndWithTheColoursExchanged) {
    block({0x500000FFu, (5u << 16) | 10u, 0xFF0000u, (5u << 16) | 2u});
    EXPECT_EQ(px(2, 5), rgb15(0, 0, 31));
    EXPECT_EQ(px(10, 5), rgb15(31, 0, 0));
    EXPECT_EQ(lit(0, 5, 20, 5), 9);
    // A line of no length plots its one point.
    block({0x4000FF00u, (7u << 16) | 3u, (7u << 16) | 3u});
    EXPECT_EQ(px(3, 7), rgb15(0, 31, 0));
    EXPECT_EQ(lit(0, 7, 20, 7), 1);
}

TEST_F(SourceDraw, NothingIsDrawnIntoAScaledCopy) {
    sw_renderer_set_scale(2);
    const int32_t x[3] = {0, 10, 0}, y[3] = {0, 0, 10};
    const uint32_t colours[3] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    uint32_t cycles = 7;
    EXPECT_EQ(sw_draw_source_triangle(x, y, colours, 0, 0, 0, 0, nullptr, &cycles), 0);
    EXPECT_EQ(cycles, 0u);
    EXPECT_EQ(lit(0, 0, 20, 20), 0);
}

std::vector<uint8_t> record() {
    std::vector<uint8_t> b(sw_source_texture_snapshot_bytes());
    EXPECT_EQ(sw_source_texture_snapshot_write(b.data()), 1);
    return b;
}

TEST_F(SourceDraw, TextureRecordRoundTripsAndRefusesBadRecordsUnchanged) {
    four_bit_texture();
    const std::vector<uint32_t> rect = {0x65808080u, (200u << 16) | 0u, (uint32_t(kClut500) << 16), (1u << 16) | 64u};
    block(rect);
    const std::vector<uint8_t> saved = record();
    ASSERT_EQ(saved.size(), 4624u);
    EXPECT_EQ(sw_source_texture_snapshot_read(saved.data(), 4623, 1), 0);
    EXPECT_EQ(sw_source_texture_snapshot_read(saved.data(), 4625, 1), 0);
    struct Case {
        const char* what;
        uint32_t offset, value;
    };
    const Case cases[] = {
        {"line 200 valid 2", 16 * 200 + 12, 2}, {"key past VRAM", 16 * 3, 0x80000},
        {"CLUT id", 4608, 0x10000},             {"count 128", 4612, 128},
        {"CLUT valid 2", 4616, 2},              {"page bit outside 0x19F", 4620, 0x20},
    };
    sw_source_texture_control(0, 0);
    const std::vector<uint8_t> reset = record();
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = saved;
        pst_store_u32(bad.data() + c.offset, c.value);
        EXPECT_EQ(sw_source_texture_snapshot_read(bad.data(), 4624, 0), 0) << c.what;
        EXPECT_EQ(sw_source_texture_snapshot_read(bad.data(), 4624, 1), 0) << c.what;
        EXPECT_EQ(record(), reset) << c.what;
    }
    EXPECT_EQ(sw_source_texture_snapshot_read(reset.data(), 4624, 0), 1) << "count 0, CLUT invalid";
    ASSERT_EQ(sw_source_texture_snapshot_read(saved.data(), 4624, 1), 1);
    EXPECT_EQ(record(), saved);
    EXPECT_EQ(block(rect), 0u) << "the restored cache hits as before";
}

}  // namespace

}  // namespace sw_source_test
