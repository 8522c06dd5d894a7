// The pending upload set of the OpenGL renderer: merging of rectangles and the wrapped parts of a
// transfer (no context needed; before init a full set collapses into one box).
#include <gtest/gtest.h>

#include <vector>

#include "gpu/opengl/gl_internal.h"

namespace gl_coherence_test {

namespace {

struct R {
    int x0, y0, x1, y1;
    bool operator==(const R& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

std::vector<R> pending() {
    std::vector<R> out;
    for (int i = 0; i < g_gl_coh.upload_count; ++i)
        out.push_back({g_gl_coh.uploads[i].x0, g_gl_coh.uploads[i].y0, g_gl_coh.uploads[i].x1, g_gl_coh.uploads[i].y1});
    return out;
}

class GlUploadSet : public ::testing::Test {
protected:
    void SetUp() override { g_gl_coh.upload_count = 0; }
    void TearDown() override { g_gl_coh.upload_count = 0; }
};

TEST_F(GlUploadSet, RectanglesMergeWhenTheyLineUp) {
    const struct {
        const char* name;
        std::vector<R> added;
        std::vector<R> want;
    } cases[] = {
        {"side by side", {{0, 0, 15, 15}, {16, 0, 31, 15}}, {{0, 0, 31, 15}}},
        {"then below", {{0, 0, 15, 15}, {16, 0, 31, 15}, {0, 16, 31, 31}}, {{0, 0, 31, 31}}},
        {"inside adds nothing", {{0, 0, 31, 31}, {4, 4, 8, 8}}, {{0, 0, 31, 31}}},
        {"containing replaces", {{4, 4, 8, 8}, {0, 0, 31, 31}}, {{0, 0, 31, 31}}},
        {"apart stay apart", {{0, 0, 3, 3}, {10, 10, 12, 12}}, {{0, 0, 3, 3}, {10, 10, 12, 12}}},
        {"clamped to VRAM", {{1000, 500, 2000, 900}}, {{1000, 500, 1023, 511}}},
        {"empty ignored", {{5, 5, 4, 9}}, {}},
    };
    for (const auto& c : cases) {
        g_gl_coh.upload_count = 0;
        for (const R& r : c.added) up_add(r.x0, r.y0, r.x1, r.y1);
        EXPECT_EQ(pending(), c.want) << c.name;
    }
}

TEST_F(GlUploadSet, ATransferWrapsIntoFourParts) {
    up_add_transfer(1000, 500, 64, 64);
    EXPECT_EQ(pending(), (std::vector<R>{{1000, 500, 1023, 511}, {1000, 0, 1023, 51}, {0, 500, 39, 511}, {0, 0, 39, 51}}));
}

TEST_F(GlUploadSet, BeforeInitAFullSetCollapsesIntoItsBoundingBox) {
    for (int i = 0; i < 16; ++i) up_add(i * 10, 0, i * 10 + 1, 1);
    EXPECT_EQ(g_gl_coh.upload_count, 16);
    up_add(500, 100, 501, 101);
    EXPECT_EQ(pending(), (std::vector<R>{{0, 0, 501, 101}}));
}

}  // namespace

}  // namespace gl_coherence_test
