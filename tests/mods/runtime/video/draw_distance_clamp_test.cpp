// Draw-distance clamp sites: found by physical address and expected word, live only while mods
// switch them on and a site exists.
#include <gtest/gtest.h>

#include <vector>

#include "mods/runtime/video/draw_distance_clamp.h"

namespace draw_distance_clamp_test {

class DrawDistanceClamp : public ::testing::Test {
protected:
    void TearDown() override {
        psx_draw_distance_clamp_sites_reset();
        psx_mod_set_draw_distance_clamp(0);
    }
};

TEST_F(DrawDistanceClamp, SitesAreFoundByPhysicalAddressAndExpectedWord) {
    const std::vector<PSXDrawDistanceClampSite> sites = {{0x80030010u, 0x8C420004u, 2, 800},
                                                          {0xA0030000u, 0x8C430008u, 3, 900}};
    ASSERT_EQ(psx_draw_distance_set_clamp_sites(sites.data(), int(sites.size())), 2);
    EXPECT_EQ(psx_draw_distance_clamp_site_count(), 2);
    struct Case {
        uint32_t pc, word;
        int max;  // -1: no site
    };
    const Case cases[] = {
        {0x00030000u, 0x8C430008u, 900},  // any segment reaches the physical site
        {0x80030010u, 0x8C420004u, 800},
        {0x80030010u, 0x8C420008u, -1},   // another word at the site
        {0x80030008u, 0x8C420004u, -1},   // between the sites
        {0x80030020u, 0x8C420004u, -1},   // past the last site
    };
    for (const Case& c : cases) {
        const PSXDrawDistanceClampSite* site = psx_draw_distance_clamp_find(c.pc, c.word);
        EXPECT_EQ(site == nullptr ? -1 : site->max, c.max) << std::hex << c.pc << " " << c.word;
    }
}

TEST_F(DrawDistanceClamp, LiveWhileSwitchedOnWithASite) {
    EXPECT_EQ(psx_mod_set_draw_distance_clamp(5), 0) << "no site configured";
    EXPECT_EQ(psx_mod_draw_distance_clamp_enabled(), 1);
    EXPECT_EQ(g_psx_draw_distance_clamp_live, 0u);
    const PSXDrawDistanceClampSite site = {0x80030010u, 0x8C420004u, 2, 800};
    psx_draw_distance_set_clamp_sites(&site, 1);
    EXPECT_EQ(g_psx_draw_distance_clamp_live, 1u);
    EXPECT_EQ(psx_mod_set_draw_distance_clamp(0), 1);
    EXPECT_EQ(g_psx_draw_distance_clamp_live, 0u);
    psx_mod_set_draw_distance_clamp(1);
    psx_draw_distance_set_clamp_sites(nullptr, 0);
    EXPECT_EQ(g_psx_draw_distance_clamp_live, 0u) << "no site left";
}

}  // namespace draw_distance_clamp_test
