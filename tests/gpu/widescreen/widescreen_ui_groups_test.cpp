// UI group assignment as pure tables: the thirds rule, which items join, and the anchor of a group.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/widescreen/ws_ui_groups.h"

namespace widescreen_ui_groups_test {

namespace {

TEST(WsUiGroups, ThirdsRuleOfOneRectangle) {
    struct Case {
        int32_t x, w, display_w, anchor;
    } cases[] = {{100, 20, 320, 160}, {10, 20, 320, 0}, {300, 20, 320, 320},
                 // centre exactly at one third and at two thirds of 300: the centre anchor
                 {90, 20, 300, 150}, {190, 20, 300, 150}, {89, 20, 300, 0}, {191, 20, 300, 300}};
    for (const Case& c : cases) EXPECT_EQ(ws_ui_anchor_for_bounds(c.x, c.w, c.display_w), c.anchor) << c.x;
}

struct Groups {
    std::vector<WsUiItem> items;
    void add(int32_t key, int32_t x, int32_t w, int32_t y, int32_t h) { items.push_back({key, x, w, y, h, -1, -1}); }
    void assign(int dense = 0, int in_place = 0) {
        ws_ui_group_assign(items.data(), int32_t(items.size()), 320, dense, in_place);
    }
    bool together(size_t a, size_t b) const { return items[a].group == items[b].group; }
};

TEST(WsUiGroups, DigitsWithOneKeyJoinAndAnchorRight) {
    Groups g;
    g.add(7, 280, 8, 10, 8);
    g.add(7, 290, 8, 10, 8);
    g.assign();
    EXPECT_TRUE(g.together(0, 1));
    EXPECT_EQ(g.items[0].anchor_x, 320);
    EXPECT_EQ(g.items[1].anchor_x, 320);
}

TEST(WsUiGroups, SingleItemAnchorsByThirds) {
    Groups g;
    g.add(1, 10, 20, 100, 8);
    g.assign();
    EXPECT_EQ(g.items[0].group, 0);
    EXPECT_EQ(g.items[0].anchor_x, 0);
}

TEST(WsUiGroups, JoinRules) {
    struct Case {
        const char* name;
        WsUiItem a, b, between;  // between.width 0: no item between a and b
        bool joined;
    } cases[] = {
        {"x spans overlap, rows 4 apart", {1, 10, 20, 0, 10, 0, 0}, {2, 25, 20, 14, 10, 0, 0}, {}, true},
        {"x spans overlap, rows 5 apart", {1, 10, 20, 0, 10, 0, 0}, {2, 25, 20, 15, 10, 0, 0}, {3, 200, 8, 200, 8, 0, 0}, false},
        {"touching edges, other rows, other keys, not neighbours",
         {1, 10, 20, 0, 10, 0, 0}, {2, 30, 20, 20, 10, 0, 0}, {3, 200, 8, 200, 8, 0, 0}, false},
        {"touching edges, neighbours on one row", {1, 10, 20, 0, 10, 0, 0}, {2, 30, 20, 0, 10, 0, 0}, {}, true},
        {"20 apart, other keys, rows 10 apart, not neighbours",
         {1, 10, 20, 0, 10, 0, 0}, {2, 50, 20, 20, 10, 0, 0}, {3, 200, 8, 200, 8, 0, 0}, false},
        {"same key 24 apart on other rows", {5, 10, 20, 0, 10, 0, 0}, {5, 54, 20, 100, 10, 0, 0}, {3, 200, 8, 200, 8, 0, 0}, true},
        {"same key 25 apart", {5, 10, 20, 0, 10, 0, 0}, {5, 55, 20, 0, 10, 0, 0}, {3, 200, 8, 200, 8, 0, 0}, false},
    };
    for (const Case& c : cases) {
        Groups g;
        g.items.push_back(c.a);
        if (c.between.width) g.items.push_back(c.between);
        g.items.push_back(c.b);
        g.assign();
        EXPECT_EQ(g.together(0, g.items.size() - 1), c.joined) << c.name;
    }
}

TEST(WsUiGroups, AChainOfNearItemsFormsOneGroup) {
    Groups g;
    for (int i = 0; i < 12; i++) g.add(9, 10 + 30 * i, 8, (i % 2) * 40, 8);  // gaps of 22, far ends
    g.assign();
    for (size_t i = 1; i < g.items.size(); i++) EXPECT_TRUE(g.together(0, i)) << i;
    EXPECT_EQ(g.items[0].anchor_x, 160) << "span 10..348 is centred";
}

TEST(WsUiGroups, DenseAndInPlace) {
    Groups g;
    g.add(1, 10, 20, 0, 8);
    g.add(1, 32, 20, 0, 8);
    g.assign(1, 0);
    EXPECT_FALSE(g.together(0, 1)) << "dense: every item alone";
    EXPECT_EQ(g.items[0].anchor_x, 160);
    g.assign(0, 1);
    EXPECT_TRUE(g.together(0, 1));
    EXPECT_EQ(g.items[0].anchor_x, 10 + (52 - 10) / 2) << "in place: the group's centre";
}

TEST(WsUiGroups, NothingHappensWithoutItemsOrWidth) {
    WsUiItem item{1, 10, 20, 0, 8, -5, -5};
    ws_ui_group_assign(&item, 1, 0, 0, 0);
    ws_ui_group_assign(&item, 0, 320, 0, 0);
    ws_ui_group_assign(nullptr, 1, 320, 0, 0);
    EXPECT_EQ(item.anchor_x, -5);
    EXPECT_EQ(item.group, -5);
}

}  // namespace

}  // namespace widescreen_ui_groups_test
