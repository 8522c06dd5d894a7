// The upload queue of the Vulkan VRAM mirror without a device: rectangle merging, clamping, the
// wrap split of transfers and the collapse of a full queue before the images exist.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "gpu/vulkan/vk_internal.h"

namespace vk_upload_queue_test {

namespace {

using Rect = std::array<int, 4>;

std::vector<Rect> queued() {
    std::vector<Rect> out;
    for (int i = 0; i < vk_upload_queue_count(); ++i) {
        const int* e = vk_upload_queue_entry(i);
        EXPECT_EQ(e[0], 1);
        out.push_back({e[1], e[2], e[3], e[4]});
    }
    return out;
}

class VkUploadQueue : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(g_vk.vram_ready);
        vk_mirror_reset();
    }
    void TearDown() override { vk_mirror_reset(); }
};

TEST_F(VkUploadQueue, NeighboursMergeAndContainedRectanglesChangeNothing) {
    vk_up_add(0, 0, 9, 9);
    vk_up_add(10, 0, 19, 9);
    EXPECT_EQ(queued(), (std::vector<Rect>{{0, 0, 19, 9}}));
    vk_up_add(5, 5, 6, 6);
    EXPECT_EQ(queued(), (std::vector<Rect>{{0, 0, 19, 9}}));
    vk_up_add(0, 10, 19, 12);
    EXPECT_EQ(queued(), (std::vector<Rect>{{0, 0, 19, 12}}));
    vk_up_add(-5, -5, 100, 100);
    EXPECT_EQ(queued(), (std::vector<Rect>{{-5, -5, 100, 100}}));
}

TEST_F(VkUploadQueue, RectanglesThatNeitherTouchNorShareAnEdgeQueueApart) {
    vk_up_add(0, 0, 9, 9);
    vk_up_add(11, 0, 19, 9);  // a gap of one column
    vk_up_add(0, 0, 9, 8);    // inside the first
    vk_up_add(10, 20, 20, 29);
    EXPECT_EQ(queued(), (std::vector<Rect>{{0, 0, 9, 9}, {11, 0, 19, 9}, {10, 20, 20, 29}}));
}

TEST_F(VkUploadQueue, EdgesAreClampedAndEmptyRectanglesIgnored) {
    vk_up_add(1000, 0, 1500, 600);
    vk_up_add(5, 5, 4, 9);
    vk_up_add(5, 5, 9, 4);
    EXPECT_EQ(queued(), (std::vector<Rect>{{1000, 0, 1023, 511}}));
}

TEST_F(VkUploadQueue, TransfersSplitWhereTheyWrap) {
    vk_up_add_transfer(1000, 500, 100, 20);
    EXPECT_EQ(queued(), (std::vector<Rect>{{1000, 500, 1023, 511}, {0, 500, 75, 511}, {1000, 0, 1023, 7}, {0, 0, 75, 7}}));
}

TEST_F(VkUploadQueue, TransfersWrapTheirOriginAndCapTheirSize) {
    struct Case {
        int x, y, w, h;
        std::vector<Rect> want;
    };
    const std::vector<Case> cases = {
        {-8, 0, 16, 4, {{1016, 0, 1023, 3}, {0, 0, 7, 3}}},
        {0, 0, 0, 5, {}},
        {0, 0, 5, -1, {}},
        {3, 2, 5000, 9000, {{0, 2, 1023, 511}, {0, 0, 1023, 1}}},  // the parts merge back along their rows
    };
    for (const Case& c : cases) {
        vk_mirror_reset();
        vk_up_add_transfer(c.x, c.y, c.w, c.h);
        EXPECT_EQ(queued(), c.want) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

TEST_F(VkUploadQueue, SixtyFiveDisjointRectanglesBeforeTheImagesExistEndAsOneBound) {
    for (int i = 0; i < 65; ++i) vk_up_add(i * 10, i * 3, i * 10 + 1, i * 3 + 1);
    EXPECT_EQ(queued(), (std::vector<Rect>{{0, 0, 641, 193}}));
}

}  // namespace

}  // namespace vk_upload_queue_test
