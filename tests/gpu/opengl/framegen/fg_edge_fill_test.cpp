// The border strips of a generated frame's placed views: their order and thickness, the clipping to
// the displayed columns and rows, and the wide-target columns of a wide frame.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/opengl/framegen/fg_edge_fill.h"

namespace fg_edge_fill_test {

namespace {

struct Case {
    const char* name;
    float area[4];  // x1, y1, x2, y2, display-relative
    float gaps[4];  // left, top, right, bottom
    int display_y;
    int wide_width, wide_margin;
    std::vector<FgStrip> strips;
};

TEST(FgEdgeFill, StripsOfAView) {
    const Case cases[] = {
        {"left gap over the whole buffer", {0, 0, 319, 239}, {2.5f, 0, 0, 0}, 16, 0, 0, {{64, 16, 4, 240}}},
        {"left, right, top, bottom",
         {10.5f, 20.7f, 100.2f, 50.9f},
         {1, 2, 3, 0.5f},
         16,
         0,
         0,
         {{74, 36, 2, 31}, {162, 36, 4, 31}, {74, 36, 92, 3}, {74, 65, 92, 2}}},
        {"clipped to the displayed buffer, a strip to the rectangle",
         {-10, -5, 400, 300},
         {500, 0, 0, 0},
         16,
         0,
         0,
         {{64, 16, 320, 240}}},
        {"rows end at the bottom of VRAM", {0, 0, 319, 239}, {0, 0, 0, 1}, 400, 0, 0, {{64, 510, 320, 2}}},
        {"outside the displayed columns", {330, 0, 340, 10}, {1, 1, 1, 1}, 16, 0, 0, {}},
        {"no gap", {0, 0, 319, 239}, {0, -1, 0, 0}, 16, 0, 0, {}},
        {"a widened wide view in wide-target columns", {-53, 0, 372, 239}, {0, 0, 5, 0}, 16, 426, 53,
         {{420, 16, 6, 240}}},
        {"a wide view clipped to the wide width", {-60, 0, 100, 239}, {3, 0, 0, 0}, 16, 426, 53, {{0, 16, 4, 240}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FgCaptureSlot reference{};
        reference.display_x = 64;
        reference.display_y = c.display_y;
        reference.display_w = 320;
        reference.display_h = 240;
        FgStrip out[4];
        const int n = fg_edge_strips(c.area, c.gaps, reference, c.wide_width, c.wide_margin, out);
        ASSERT_EQ(n, int(c.strips.size()));
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(out[i].x, c.strips[size_t(i)].x);
            EXPECT_EQ(out[i].y, c.strips[size_t(i)].y);
            EXPECT_EQ(out[i].w, c.strips[size_t(i)].w);
            EXPECT_EQ(out[i].h, c.strips[size_t(i)].h);
        }
    }
}

}  // namespace

}  // namespace fg_edge_fill_test
