// The present record handed to the render thread: header fields, the overlays in record order with
// their pixels, and the refusals that make the caller present directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/presenting/gl_present_record.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/render_thread/render_ring.h"

namespace gl_present_record_test {

namespace {

std::vector<uint8_t> g_payload;
int g_op = 0;
int g_done = 0;
int g_big = 0;
const uint32_t kText[2] = {0x11111111u, 0x22222222u};
const uint32_t kBadge[1] = {0x33333333u};
std::vector<uint32_t> g_large;

void exec(void*, const RenderCommandHeader* header, const void* payload) {
    g_op = header->op;
    const auto* p = static_cast<const uint8_t*>(payload);
    g_payload.assign(p, p + header->length);
}
void ctx(void*, int32_t) {}

int overlay(int which, const uint32_t** pixels, int* w, int* h) {
    if (which == kOverlayMessages) {
        *pixels = kText, *w = 2, *h = 1;
        return 1;
    }
    if (which == kOverlayRecording) {
        *pixels = kBadge, *w = 1, *h = 1;
        return 1;
    }
    if (which == kOverlayHostMenu && g_big) {
        *pixels = g_large.data(), *w = 400, *h = 400;
        return 1;
    }
    if (which == kOverlayVolume) {  // showing but without pixels: not carried
        *pixels = nullptr, *w = 8, *h = 8;
        return 1;
    }
    return 0;
}
int forced() { return 1; }
float slide() { return 0.5f; }
void done() { ++g_done; }

class PresentRecord : public ::testing::Test {
protected:
    void SetUp() override {
        g_payload.clear();
        g_op = g_done = g_big = 0;
        GlPresentHooks hooks{};
        hooks.overlay_image = overlay;
        hooks.present_forced = forced;
        hooks.rewind_slide = slide;
        hooks.present_done = done;
        gl_present_set_hooks(&hooks);
    }
    void TearDown() override {
        rt_stop();
        gl_present_set_hooks(nullptr);
    }
    static void start() {
        const RenderThreadConfig c{1u << 20, 2, exec, ctx, nullptr, nullptr};
        ASSERT_EQ(rt_start(&c), 1);
    }
};

TEST_F(PresentRecord, CarriesArgumentsAndOverlaysInRecordOrder) {
    start();
    const uint64_t recorded = rth_presents_recorded();
    const int args[6] = {0, 240, 320, 240, 1, 0};
    ASSERT_EQ(rth_record_present(kOpPresentVram, 6, args), 1);
    EXPECT_EQ(rth_presents_recorded(), recorded + 1);
    rt_drain();
    EXPECT_EQ(g_op, kOpPresentVram);
    ASSERT_EQ(g_payload.size(), sizeof(PresentRecordHeader) + 3 * 4);
    PresentRecordHeader h{};
    std::memcpy(&h, g_payload.data(), sizeof h);
    EXPECT_EQ(h.osd_needs_present, 1);
    EXPECT_EQ(h.overlay_flags, (1 << kRecordOverlayText) | (1 << kRecordOverlayRecording));
    EXPECT_EQ(h.widths[kRecordOverlayText], 2);
    EXPECT_EQ(h.heights[kRecordOverlayRecording], 1);
    EXPECT_EQ(h.widths[kRecordOverlayVolume], 0);
    EXPECT_EQ(h.rewind_slide, 32768);
    EXPECT_EQ(h.args[1], 240);
    EXPECT_EQ(h.args[4], 1);
    EXPECT_EQ(h.args[6], 0);
    EXPECT_EQ(h.arg_count, 6);
    const auto* rec = reinterpret_cast<const PresentRecordHeader*>(g_payload.data());
    ASSERT_NE(present_record_overlay(rec, kRecordOverlayText), nullptr);
    EXPECT_EQ(present_record_overlay(rec, kRecordOverlayText)[1], 0x22222222u);
    ASSERT_NE(present_record_overlay(rec, kRecordOverlayRecording), nullptr);
    EXPECT_EQ(present_record_overlay(rec, kRecordOverlayRecording)[0], 0x33333333u);
    EXPECT_EQ(present_record_overlay(rec, kRecordOverlayMenu), nullptr);
    EXPECT_EQ(g_done, 1);
}

TEST_F(PresentRecord, RefusedWithoutTheRingOrWhenTooLarge) {
    const uint64_t recorded = rth_presents_recorded();
    const int args[4] = {0, 0, 256, 240};
    EXPECT_EQ(rth_record_present(kOpPresentWide, 4, args), 0);  // no render thread
    start();
    g_large.assign(400 * 400, 0xFF00FF00u);
    g_big = 1;  // 640,000 bytes: more than half of the 1 MiB ring
    EXPECT_EQ(rth_record_present(kOpPresentWide, 4, args), 0);
    EXPECT_EQ(g_done, 0);
    EXPECT_EQ(rth_presents_recorded(), recorded);  // refusals are not counted
    g_big = 0;
    EXPECT_EQ(rth_record_present(kOpPresentWide, 4, args), 1);
    rt_drain();
    EXPECT_EQ(g_op, kOpPresentWide);
}

}  // namespace

}  // namespace gl_present_record_test
