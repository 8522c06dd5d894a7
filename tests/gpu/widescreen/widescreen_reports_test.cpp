// Widescreen reports: the debug record, the UI-group JSON in buffers of every size, the census CSV
// and the backdrop extent detector fed through GP0.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "gpu/gp0/gp0_execute.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/widescreen/ws_census.h"
#include "gpu/widescreen/ws_debug.h"
#include "gpu/widescreen/ws_prepass.h"
#include "gpu/widescreen/ws_services.h"
#include "support/scratch_dir.h"
#include "widescreen_software_fixture.h"

namespace widescreen_reports_test {

namespace {

// A strict reader of one JSON value: true when text is exactly one well-formed value.
class Json {
public:
    static bool valid(const std::string& text) {
        Json j{text};
        return j.value() && (j.skip(), j.at_ == text.size());
    }

private:
    explicit Json(const std::string& t) : t_(t) {}
    void skip() {
        while (at_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[at_]))) at_++;
    }
    bool eat(char c) {
        skip();
        if (at_ < t_.size() && t_[at_] == c) return ++at_, true;
        return false;
    }
    bool string() {
        if (!eat('"')) return false;
        while (at_ < t_.size() && t_[at_] != '"') at_ += t_[at_] == '\\' ? 2 : 1;
        return at_++ < t_.size();
    }
    bool number() {
        skip();
        const size_t start = at_;
        if (at_ < t_.size() && t_[at_] == '-') at_++;
        while (at_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[at_]))) at_++;
        return at_ > start && std::isdigit(static_cast<unsigned char>(t_[at_ - 1]));
    }
    template <typename Member>
    bool list(char close, Member member) {
        if (eat(close)) return true;
        do {
            if (!member()) return false;
        } while (eat(','));
        return eat(close);
    }
    bool value() {
        skip();
        if (at_ >= t_.size()) return false;
        if (eat('{')) return list('}', [&] { return string() && eat(':') && value(); });
        if (eat('[')) return list(']', [&] { return value(); });
        if (t_[at_] == '"') return string();
        return number();
    }
    const std::string& t_;
    size_t at_ = 0;
};

using wsgpu::WsPacketTest;
using wsgpu::WsSoftwareTest;

TEST(WsJsonReader, AcceptsAndRefuses) {
    EXPECT_TRUE(Json::valid("{\"a\":[1,-2,{\"b\":\"x\"}],\"c\":[]}"));
    for (const char* bad : {"{\"a\":1,}", "{\"a\":[1}", "{\"a\"}", "{\"a\":1", ""}) EXPECT_FALSE(Json::valid(bad)) << bad;
}

TEST_F(WsPacketTest, DebugRecordWithWidescreenOff) {
    GpuWsDebugInfo d;
    std::memset(&d, 0xA5, sizeof d);
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.active, 0u);
    EXPECT_EQ(d.wide, 0u);
    EXPECT_EQ(d.x_margin, 0);
    EXPECT_EQ(d.ratio_num, 1);
    EXPECT_EQ(d.ratio_den, 1);
    EXPECT_EQ(d.mode, 0);
    EXPECT_EQ(d.prepass_rank, -1);
    EXPECT_EQ(d.bdx_min_x, 0) << "no sprites: both extents 0";
    EXPECT_EQ(d.frame, frame_);
    gpu_ws_get_debug(nullptr);
}

TEST_F(WsPacketTest, DebugRecordInExpandedView) {
    wide(1);
    wide_frames();
    GpuWsDebugInfo d;
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.active, 1u);
    EXPECT_EQ(d.wide, 1u);
    EXPECT_EQ(d.ratio_num, 4);
    EXPECT_EQ(d.ratio_den, 3);
    EXPECT_GT(d.x_margin, 0);
    EXPECT_EQ(d.native_wide_extra, 0);
}

// The UI report of a grouped HUD list stays one JSON object, whatever room the buffer has.
TEST_F(WsPacketTest, UiGroupReportFitsEveryBuffer) {
    gpu_ws_set_auto_ui_squash(1);
    wide(1);
    wide_frames();
    node(0x1000, {}, 0x1010);
    node(0x1010, {0x60000000, 8u << 16 | 8, 8u << 16 | 8, 0x60000000, 8u << 16 | 20, 8u << 16 | 8,
                  0x60000000, 100u << 16 | 290, 8u << 16 | 8});
    gpu_ws_prepass_linked_list(0x1000);
    ASSERT_EQ(ws_prepass_item_count(), 3u);
    const int whole = psx_ws_ui_groups_json(nullptr, 0);
    ASSERT_GT(whole, 0);
    std::string items_seen;
    for (size_t size : {size_t(1), size_t(64), size_t(500), size_t(700), size_t(900), size_t(8192)}) {
        std::string buffer(size, '#');
        const int n = psx_ws_ui_groups_json(buffer.data(), size);
        ASSERT_GE(n, 0);
        const size_t written = std::min(size - 1, size_t(n));
        EXPECT_EQ(buffer[written], '\0') << size;
        if (size_t(n) >= size) continue;  // truncated: the caller sees the length it needs
        const std::string text = "{" + buffer.substr(0, size_t(n)) + "}";
        EXPECT_TRUE(Json::valid(text)) << text;
        items_seen = text;
    }
    EXPECT_NE(items_seen.find("\"n\":3"), std::string::npos);
    EXPECT_NE(items_seen.find("\"anchor\":320"), std::string::npos) << items_seen;
    std::string tight(700, '\0');
    const int n = psx_ws_ui_groups_json(tight.data(), tight.size());
    if (n < 700) {
        EXPECT_TRUE(Json::valid("{" + tight.substr(0, size_t(n)) + "}"));
    }
}

TEST_F(WsPacketTest, CensusDumpsAFrameRangeAsCsv) {
    testsupport::ScratchDir dir("census");
    gp0_execute_reset_for_test();
    gpu_ws_census_set(1);
    for (int f = 0; f < 3; f++) {
        gpu_set_gp0_source(0x2000 + 0x10 * uint32_t(f));
        gpu_write_gp0(0x60000000 | 0x0000FF);
        gpu_write_gp0(uint32_t(10 + f) << 16 | 20);
        gpu_write_gp0(4u << 16 | 4);
        gpu_set_gp0_source(0xFFFFFFFFu);
        gpu_write_gp0(0xE1000000);  // not a drawing packet: not recorded
        advance(1);
    }
    gpu_ws_census_set(0);
    EXPECT_EQ(gpu_ws_census_seq(), 3u);
    const uint32_t first = uint32_t(frame_ - 3);
    EXPECT_EQ(gpu_ws_census_dump(first + 1, first + 2, dir.file("a.csv").c_str()), 2);
    std::ifstream in(dir.file("a.csv"));
    std::stringstream text;
    text << in.rdbuf();
    const std::string expected = "frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged\n" +
                                 std::to_string(first + 1) + ",0x00002010,0,0,20,11,20,20,0,0x60,0\n" +
                                 std::to_string(first + 2) + ",0x00002020,0,0,20,12,20,20,0,0x60,0\n";
    EXPECT_EQ(text.str(), expected);
    EXPECT_EQ(gpu_ws_census_dump(first + 2, first, dir.file("b.csv").c_str()), 0) << "only the header";
    EXPECT_EQ(gpu_ws_census_dump(first, first, (dir.file("missing") + "/c.csv").c_str()), -1);
    gp0_execute_reset_for_test();
}

// The census's x extent: every vertex of a polygon (with its vertex stride), the first vertex of
// anything else.
TEST_F(WsPacketTest, ScreenXExtentOfEachPacketFamily) {
    const auto v = [](int32_t x) { return uint32_t(x) & 0x7FF; };
    struct Case {
        const char* name;
        std::initializer_list<uint32_t> words;
        int32_t left, right;
    } cases[] = {
        {"flat triangle", {0x20000000, v(30), v(-5), v(12)}, -5, 30},
        {"textured gouraud triangle", {0x34000000, v(7), 0, 0, v(90), 0, 0, v(-40), 0}, -40, 90},
        {"gouraud quad", {0x38000000, v(5), 0, v(50), 0, v(7), 0, v(9)}, 5, 50},
        {"line", {0x40000000, v(100), v(3)}, 100, 100},
        {"variable rectangle", {0x60000000, v(20), 0x00040004}, 20, 20},
        {"16x16 sprite", {0x78000000, v(-8)}, -8, -8},
    };
    for (const Case& c : cases) {
        set_current(0x1000, c.words);
        int32_t left = 0, right = 0;
        prim_sx_extent(c.words.begin()[0] >> 24, &left, &right);
        EXPECT_EQ(left, c.left) << c.name;
        EXPECT_EQ(right, c.right) << c.name;
    }
}

// Past 2,097,152 records the ring keeps the newest: the oldest frame is gone and the newest rows
// come once each, oldest first.
TEST_F(WsPacketTest, CensusDumpAfterTheRingWrapsHasOnlyTheNewestRecords) {
    testsupport::ScratchDir dir("census_wrap");
    gp0_execute_reset_for_test();
    gpu_set_gp0_source(0xFFFFFFFFu);
    gpu_ws_census_set(1);
    const auto sprite = [](int32_t x) {
        gpu_write_gp0(0x68000000);
        gpu_write_gp0(uint32_t(x) & 0x7FF);
    };
    const uint32_t first = uint32_t(frame_);
    for (int32_t x = 1; x <= 5; x++) sprite(x);
    advance(1);
    for (uint32_t i = 0; i < (1u << 21) - 5; i++) sprite(0);
    advance(1);
    for (int32_t x = 11; x <= 16; x++) sprite(x);
    gpu_ws_census_set(0);
    EXPECT_EQ(gpu_ws_census_seq(), (1u << 21) + 6);
    EXPECT_EQ(gpu_ws_census_dump(first, first, dir.file("old.csv").c_str()), 0) << "overwritten";
    ASSERT_EQ(gpu_ws_census_dump(first + 2, first + 2, dir.file("new.csv").c_str()), 6);
    std::ifstream in(dir.file("new.csv"));
    std::string line;
    std::getline(in, line);
    for (int x = 11; x <= 16; x++) {
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(line, std::to_string(first + 2) + ",0xFFFFFFFF,0,0," + std::to_string(x) + ",0," +
                            std::to_string(x) + "," + std::to_string(x) + ",0,0x68,0");
    }
    gp0_execute_reset_for_test();
}

// Native wide: textured sprites that tile exactly the 4:3 area leave the revealed margins empty.
class BackdropExtent : public WsSoftwareTest {
protected:
    void SetUp() override {
        WsSoftwareTest::SetUp();
        wide(2);
    }
    static void sprite(int32_t x, int32_t y, int32_t w, int32_t h) {
        gpu_write_gp0(0x64808080);
        gpu_write_gp0(uint32_t(y) << 16 | (uint32_t(x) & 0xFFFF));
        gpu_write_gp0(0);
        gpu_write_gp0(uint32_t(h) << 16 | uint32_t(w));
    }
    // One frame of sprites covering [left, right) x [0, 240) in 64-line strips, then a triangle.
    void frame(int32_t left, int32_t right) {
        for (int32_t y = 0; y < 240; y += 60) sprite(left, y, right - left, 60);
        gpu_write_gp0(0x20000000);
        gpu_write_gp0(0);
        gpu_write_gp0(1);
        gpu_write_gp0(1u << 16);
        advance(1);
    }
};

TEST_F(BackdropExtent, TwoGapFramesWithinSixConfirm) {
    frame(0, 320);
    const WsBdxResults& r = ws_bdx.results;
    EXPECT_EQ(r.inner_percent, 100);
    EXPECT_EQ(r.gap, 1);
    EXPECT_EQ(r.left_percent, 0);
    EXPECT_EQ(r.confirmed, 0);
    frame(0, 320);
    EXPECT_EQ(r.confirmed, 1);
    EXPECT_EQ(r.gap_frames, 2u);
    GpuWsDebugInfo d;
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.bdx_min_x, 0);
    EXPECT_EQ(d.bdx_max_x, 320);
}

TEST_F(BackdropExtent, CoverageAndMarginsDecide) {
    struct Case {
        const char* name;
        int32_t left, right;
        int gap, inner_full;
    } cases[] = {
        {"89 percent inside", 0, 280, 0, 0},
        {"margins filled in every full row", -53, 380, 0, 1},
        {"left margin filled only", -53, 320, 1, 1},
    };
    for (const Case& c : cases) {
        frame(c.left, c.right);
        EXPECT_EQ(ws_bdx.results.gap, c.gap) << c.name;
        EXPECT_EQ(ws_bdx.results.inner_full, c.inner_full) << c.name;
        advance(10);  // no confirmation carries over
    }
}

TEST_F(BackdropExtent, ADisplayOfHeightZeroUsesThirtyBandsOfEight) {
    gpu_write_gp1(0x07000000);  // vertical range 0: height 0
    frame(0, 320);
    EXPECT_EQ(ws_bdx.bands, 8);
    EXPECT_EQ(ws_bdx.band_height, 30);
    EXPECT_EQ(ws_bdx.results.inner_percent, 100);
}

}  // namespace

}  // namespace widescreen_reports_test
