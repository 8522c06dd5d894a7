// Aspect cone and angle widening: the angle arithmetic, the cone test, hysteresis, the queue guard
// and the visibility memory that never remembers object 0.
#include <gtest/gtest.h>

#include <cstring>

#include "gpu/widescreen/culling/ws_cone.h"
#include "gpu/widescreen/ws_title_config.h"
#include "widescreen_fixture.h"

namespace widescreen_cone_test {

namespace {

constexpr uint32_t kSite = 0x80040000u;
constexpr uint32_t kWord = 0x28420200u;  // slti v0,v0,512
constexpr uint32_t kForward = 0x800E0000u;
constexpr uint32_t kQueue = 0x800E0010u;
constexpr uint32_t kObject = 0x800E0100u;

class WsConeTest : public wsgpu::WsTest {
protected:
    void SetUp() override {
        WsTest::SetUp();
        gpu_ws_set_full_2d(1);
        // Camera looking along +Z (Q12), at the X, Z, Y offsets 0, 2, 4.
        poke_half(kForward, 0);
        poke_half(kForward + 2, 4096);
        poke_half(kForward + 4, 0);
    }
    // One site with a 45-degree cone (cos = 724 / 1024), hysteresis 20 pixels, a queue of
    // capacity 20 with reserve 4 for object type 3.
    void configure(uint8_t guard) {
        const uint32_t address = kSite, word = kWord;
        const int32_t threshold = 724, object_reg = 4, x_reg = 5, z_reg = 6, y_reg = 7;
        const uint32_t counts[] = {kQueue, 0, 0}, capacities[] = {20, 0, 0}, masks[] = {1u << 3, 0, 0};
        gpu_ws_set_aspect_cone(&address, &word, &threshold, &object_reg, &x_reg, &z_reg, &y_reg, &guard, 1, kForward,
                               nullptr, 8, 20, 4, counts, capacities, masks);
    }
    // The cone result for an object at x, depth z (the title culled it: computed 1).
    int32_t judge(uint32_t object, int32_t x, int32_t z = 1000) {
        return psx_ws_aspect_cone_result(kSite, 1, object, x, z, 0);
    }
};

TEST_F(WsConeTest, AngleArithmetic) {
    struct Case {
        int32_t angle, pixels, widened;
    } cases[] = {{512, 53, 604}, {0, 53, 0}, {1023, 53, 1023}, {1024, 53, 1023},
                 {5000, 53, 1023}, {512, 0, 512}, {-1, 53, 1023}, {1, 53, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(psx_ws_widen_angle_q12(c.angle, c.pixels), c.widened) << c.angle << " by " << c.pixels;
}

TEST_F(WsConeTest, AngleSitesWidenOnlyWithAMargin) {
    const uint32_t address = 0x80040100u, word = 0x24040200u;  // addiu a0,zero,512
    gpu_ws_set_angle_sites(&address, &word, 1);
    int32_t out = 0;
    EXPECT_EQ(psx_ws_angle_site(0xA0040100u, word, &out), 1);
    EXPECT_EQ(out, 512);
    wide(1);
    EXPECT_EQ(psx_ws_angle_site(0x80040100u, word, &out), 1);
    EXPECT_EQ(out, 604);
    EXPECT_EQ(psx_ws_angle_site(0x80040100u, word + 1, &out), 0);
}

TEST_F(WsConeTest, ConeGeometry) {
    struct Case {
        int32_t x, z, y, fx, fz, fy, c, p;
        int inside;
    } cases[] = {
        {0, 1000, 0, 0, 4096, 0, 1, 0, 1},        // on the axis, any threshold
        {0, 1000, 0, 0, 4096, 0, 1023, 0, 1},
        {0, -1000, 0, 0, 4096, 0, 724, 0, 0},     // behind
        {0, 1000, 0, 0, 0, 4096, 724, 0, 0},      // forward straight up
        {990, 1000, 0, 0, 4096, 0, 724, 0, 1},    // just inside 45 degrees
        {1100, 1000, 0, 0, 4096, 0, 724, 0, 0},
        {1100, 1000, 0, 0, 4096, 0, 724, 53, 1},  // inside once widened
        {0, 1000, 0, 0, 4096, 0, 0, 0, 0},        // threshold out of range
        {0, 1000, 0, 0, 4096, 0, 724, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(psx_ws_aspect_cone_contains(c.x, c.z, c.y, c.fx, c.fz, c.fy, c.c, c.p), c.inside)
            << c.x << "," << c.z << "," << c.y << " c=" << c.c << " p=" << c.p;
}

TEST_F(WsConeTest, WithoutMarginTheTitlesResultStands) {
    configure(0);
    EXPECT_EQ(judge(kObject, 1100), 1);
    EXPECT_EQ(judge(kObject, 5000), 1);
    EXPECT_EQ(psx_ws_aspect_cone_result(kSite + 4, 1, kObject, 0, 1000, 0), 1);  // no site
}

TEST_F(WsConeTest, HysteresisKeepsOnlyObjectsThatWereVisible) {
    configure(0);
    wide(1);  // m320 = 53: widened half extent 1331 at depth 1000, 1456 with hysteresis
    EXPECT_EQ(judge(kObject, 1400), 1);  // first seen in the band: dropped
    EXPECT_EQ(judge(kObject, 1200), 0);  // inside the widened cone
    EXPECT_EQ(judge(kObject, 1400), 0);  // was visible: kept by hysteresis
    EXPECT_EQ(judge(kObject, 1600), 1);  // beyond the band
    EXPECT_EQ(judge(kObject, 1400), 1);
}

TEST_F(WsConeTest, ObjectZeroIsNeverRemembered) {
    configure(0);
    wide(1);
    EXPECT_EQ(judge(0, 1200), 0);
    // Address 0 marks a free slot, so the visibility of object 0 is never kept: no hysteresis.
    EXPECT_EQ(judge(0, 1400), 1);
}

TEST_F(WsConeTest, TheQueueGuardDropsWhenTheQueueIsNearlyFull) {
    configure(1);
    gpu_ws_set_cull_guard_pixels(20);  // narrow cone 1331, widened cone 1456 at depth 1000
    wide(1);
    poke_word(kObject + 8, 3);  // type byte at the type offset
    poke_half(kQueue, 16);
    EXPECT_EQ(judge(kObject, 1400), 1);  // 16 >= 20 - 4
    EXPECT_EQ(judge(kObject, 1300), 0);  // inside the narrow cone: kept
    poke_half(kQueue, 15);
    EXPECT_EQ(judge(kObject, 1400), 0);
    EXPECT_EQ(judge(0, 1400), 1);  // no object address: dropped by the guard
}

TEST_F(WsConeTest, FourThreeStretchForgetsTheMemory) {
    configure(0);
    wide(1);
    EXPECT_EQ(judge(kObject, 1200), 0);
    wide(1, 4, 3);
    EXPECT_EQ(judge(kObject, 1400), 1);
    wide(1);
    EXPECT_EQ(judge(kObject, 1400), 1);  // the earlier visibility was cleared
}

TEST_F(WsConeTest, SiteCountersForTheDebugServer) {
    configure(0);
    wide(1);
    judge(kObject, 1200);
    judge(kObject, 5000);
    EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 0, kObject, 0, 1000, 0), 0);
    uint8_t out[72] = {};
    ASSERT_EQ(gpu_ws_get_aspect_cone_site_debug(0xA0040000u, out), 1);
    uint32_t pc = 0;
    uint64_t counters[8] = {};
    std::memcpy(&pc, out, 4);
    std::memcpy(counters, out + 8, sizeof counters);
    EXPECT_EQ(pc, 0xA0040000u | 0x80000000u);
    const uint64_t expected[8] = {3, 0, 1, 1, 0, 0, 1, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(counters[i], expected[i]) << i;
    EXPECT_EQ(gpu_ws_get_aspect_cone_site_debug(kSite + 4, out), 0);
}

}  // namespace

}  // namespace widescreen_cone_test
