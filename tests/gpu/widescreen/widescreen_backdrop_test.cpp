// Backdrop hooks: stretched backdrop x, extended range bounds and the decision ring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/widescreen/backgrounds/ws_backdrop.h"
#include "gpu/widescreen/ws_title_config.h"
#include "widescreen_fixture.h"

namespace widescreen_backdrop_test {

namespace {

class WsBackdropTest : public wsgpu::WsTest {
protected:
    void SetUp() override {
        WsTest::SetUp();
        gpu_ws_set_full_2d(1);
    }
    void TearDown() override {
        gpu_ws_set_adaptive_backdrop_preload(0);
        WsTest::TearDown();
    }
    static std::string ring() {
        std::vector<char> buffer(1 << 16);
        const int n = psx_ws_backdrop_ring_json(buffer.data(), buffer.size());
        return std::string(buffer.data(), size_t(n));
    }
};

TEST_F(WsBackdropTest, BackdropXScalesAboutTheCentre) {
    EXPECT_EQ(psx_ws_backdrop_x(0), 0);
    wide(2);
    EXPECT_EQ(psx_ws_backdrop_x(160), 160);
    EXPECT_EQ(psx_ws_backdrop_x(0), -53);
    EXPECT_EQ(psx_ws_backdrop_x(320), 373);
    wide(1);
    EXPECT_EQ(psx_ws_backdrop_x(160), 160);
    EXPECT_EQ(psx_ws_backdrop_x(0), 40);  // -160 x 3 / 4
    EXPECT_EQ(psx_ws_backdrop_x(0x10000 | 100), 115);  // only the low 16 bits count
}

TEST_F(WsBackdropTest, RangeBoundsByMarginMode) {
    gpu_ws_set_auto_hooks(0, 1);
    wide(2);
    EXPECT_EQ(psx_ws_backdrop_preload(), 1);
    EXPECT_EQ(psx_ws_backdrop_value(100, 0, 320), 100);  // margin mode 0
    gpu_ws_set_adaptive_backdrop_preload(1);
    EXPECT_EQ(psx_ws_backdrop_value(100, 0, 320), 47);
    EXPECT_EQ(psx_ws_backdrop_value(30, 0, 320), 0);
    EXPECT_EQ(psx_ws_backdrop_value(32760, 1, 320), 0x7FFF);
    EXPECT_EQ(psx_ws_backdrop_value(100, 1, 0), 100);
    gpu_ws_set_adaptive_backdrop_preload(0);
    wide(1);
    EXPECT_EQ(psx_ws_backdrop_preload(), 0);
}

TEST_F(WsBackdropTest, SiteListKeepsSixteen) {
    std::vector<uint32_t> sites;
    for (uint32_t i = 0; i < 20; ++i) sites.push_back(0x80060000u + 4 * i);
    psx_ws_set_backdrop_sites(sites.data(), 20);
    EXPECT_EQ(psx_ws_is_backdrop_site(0xA006003Cu), 1);
    EXPECT_EQ(psx_ws_is_backdrop_site(0x80060040u), 0);
}

TEST_F(WsBackdropTest, TheRingRecordsCompiledCallsNotInterpretedOnes) {
    EXPECT_EQ(ring(), "\"seq\":0,\"n\":0,\"ents\":[]");
    psx_ws_backdrop_value(-2, 1, -320);
    g_ws_bd_from_interp = 1;
    psx_ws_backdrop_value(5, 0, 320);
    EXPECT_EQ(g_ws_bd_from_interp, 0);
    EXPECT_EQ(ring(),
              "\"seq\":1,\"n\":1,\"ents\":[{\"f\":1000,\"pc\":\"00000000\",\"k\":2,\"wc\":320,\"o\":-2,\"fin\":-2,"
              "\"ext\":0,\"cam\":0,\"cnt\":0,\"base\":\"00000000\",\"dl\":\"00000000\"}]");
}

TEST_F(WsBackdropTest, TheRingKeepsTheNewest512) {
    for (int i = 0; i < 600; ++i) psx_ws_backdrop_ring_note(uint32_t(i), 1, 0, 0, 0, 0, 0, 0, 0x0000000200000001ull);
    const std::string text = ring();
    EXPECT_EQ(text.rfind("\"seq\":600,\"n\":512,\"ents\":[{\"f\":1000,\"pc\":\"00000058\"", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("\"pc\":\"00000257\",\"k\":1,\"wc\":0,\"o\":0,\"fin\":0,\"ext\":0,\"cam\":0,\"cnt\":0,"
                        "\"base\":\"00000001\",\"dl\":\"00000002\"}]"),
              std::string::npos);
    // A small buffer stops adding records once 200 bytes or fewer remain.
    char small[300];
    const int n = psx_ws_backdrop_ring_json(small, sizeof small);
    EXPECT_LT(n, 300 + 200);
    EXPECT_EQ(std::string(small).back(), ']');
}

}  // namespace

}  // namespace widescreen_backdrop_test
