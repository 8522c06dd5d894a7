// Generated frames of wide presents on the renderer: the wide generation surface follows the wide
// width, a small triangle that moved between two real wide frames is drawn in between in the wide
// picture, drawing the capture did into another buffer's wide target stays out of it, and a frame
// whose wide width or wide target went is neither planned nor drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "gpu/opengl/framegen/fg_capture.h"
#include "gpu/opengl/framegen/fg_generated_frame.h"
#include "gpu/opengl/framegen/fg_pacing.h"
#include "gpu/opengl/framegen/fg_present_plan.h"
#include "gpu/opengl/framegen/fg_surfaces.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/presenting/gl_present_record.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "tests/gpu/opengl/textured/gl_textured_fixture.h"

namespace fg_wide_frame_test {

namespace {

constexpr int kScale = 2;
constexpr int kWide = 96, kMargin = 16;  // the displayed buffer is kWide - 2 x kMargin wide
constexpr int kW = kWide - 2 * kMargin, kH = 48;
constexpr int kOther = 512;  // VRAM x of a buffer that is not displayed
constexpr int32_t kBlue = 0x7C00, kRed = 0x001F;

// Columns of the red pixels in a surface's displayed rows, in surface pixels; left > right when none.
struct Extent {
    int left = 1 << 30, right = -1;
};

class FgWideFrame : public GlTexturedTest<kScale> {
protected:
    void SetUp() override {
        GlTexturedTest<kScale>::SetUp();
        if (IsSkipped()) return;
        fg_pacing_reset();
        // Generated frames show the overlays of the kept present record with the emulation
        // thread's hooks that the render thread took at its start: none here.
        gl_present_set_hooks(nullptr);
        rth_present_begin();
        gl_renderer_set_frame_generation_method(0);
        gl_renderer_set_frame_generation(1);
        glb_wide_configure(kWide, kMargin);
    }
    void TearDown() override {
        if (ready_) {
            glb_wide_disable_target();
            glb_wide_configure(0, 0);
            gl_renderer_set_frame_generation(0);
            gl_renderer_set_wide_fast(1);
            gl_present_set_hooks(nullptr);
            fg_pacing_reset();
        }
        GlTexturedTest<kScale>::TearDown();
    }

    // One ring record as the render thread takes it: captured, then executed.
    static void record(uint16_t op, std::initializer_list<int32_t> words) {
        const std::vector<int32_t> p(words);
        const auto bytes = uint32_t(p.size() * sizeof(int32_t));
        fg_capture_record(op, 0, p.data(), bytes);
        rth_execute(op, 0, p.data(), bytes);
    }

    static PresentRecordHeader wide_present() {
        PresentRecordHeader h{};
        const int32_t args[5] = {0, 0, kH, 0, kW};  // key, y, height, smooth, band
        std::memcpy(h.args, args, sizeof args);
        h.arg_count = 5;
        return h;
    }

    // The capture's half of the wide present of the buffer at (0, 0).
    static void present() {
        const PresentRecordHeader h = wide_present();
        fg_capture_record(kOpPresentWide, 0, &h, sizeof h);
    }

    // A real frame into the displayed buffer: blue over the buffer and a small red triangle at x.
    // The frame starts with the wide target of the buffer at VRAM x = `key` bound (only the
    // capture's snapshot sees that record); `between` runs between the blue and the red.
    static void frame(int x, int key = 0, const std::function<void()>& between = {}) {
        record(kOpSetDrawArea, {0, 0, kW - 1, kH - 1});
        record(kOpWideSetTarget, {key});
        record(kOpFillRect, {0, 0, kW, kH, 0});
        record(kOpWideClear, {0, 0, kH, 0});
        record(kOpDrawFlatTriangle, {0, 0, kW, 0, 0, kH, kBlue});
        record(kOpDrawFlatTriangle, {kW, 0, kW, kH, 0, kH, kBlue});
        if (between) between();
        record(kOpDrawFlatTriangle, {x, 20, x + 8, 20, x, 28, kRed});
        gl_flush_batches(0);
        hiw_flush_queue();
        present();
    }

    static Extent red(GLuint fbo, int width) {
        std::vector<uint32_t> px(size_t(width) * kScale * kH * kScale);
        gl_read_rect(fbo, 0, 0, width * kScale, kH * kScale, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        Extent e;
        for (size_t i = 0; i < px.size(); ++i) {
            const uint32_t p = px[i];
            if ((p & 0xFF) < 200 || (p >> 16 & 0xFF) > 50) continue;
            const int x = int(i % size_t(width * kScale));
            e.left = std::min(e.left, x);
            e.right = std::max(e.right, x);
        }
        return e;
    }

    static GLuint live_wide(int key) {
        const int slot = slot_of_key(key);
        return slot < 0 ? 0 : gl_wide_state().slots[slot].fbo;
    }

    // The present step's plan for the wide present of the last frame, forced; what it answered.
    static int plan() {
        FgPresentIn in{};
        in.now = rt_now_ns();
        in.refresh_hz = 120.0;
        in.guest_hz = 30.0;
        in.forced = 1;
        in.pair = fg_capture_paired();
        in.newer = fg_capture_newest();
        in.older = fg_capture_older();
        in.newer_slot = fg_capture_slot(in.newer);
        in.older_slot = fg_capture_slot(in.older);
        const FgPresentHooks hooks{[] { fg_real_shown(rt_now_ns()); }, nullptr, nullptr};
        const int planned = fg_present_plan(&in, &hooks);
        if (planned == kFgPresentPlanned) {
            const PresentRecordHeader h = wide_present();
            fg_generated_record_keep(&h, sizeof h);
        }
        return planned;
    }

    // A texture's size as "width x height".
    static std::string texture_size(GLuint tex) {
        GLint w = 0, h = 0;
        glf.BindTexture(GL_TEXTURE_2D, tex);
        glf.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glf.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glf.BindTexture(GL_TEXTURE_2D, 0);
        return std::to_string(w) + " x " + std::to_string(h);
    }
};

TEST_F(FgWideFrame, TheWideSurfaceFollowsTheWideWidth) {
    ASSERT_EQ(fg_surfaces_ensure(1), 1);
    const FgSurface first = *fg_surface_wide();
    EXPECT_NE(first.fbo, 0u);
    EXPECT_EQ(first.wide_width, kWide);
    EXPECT_EQ(first.scale, kScale);
    EXPECT_EQ(texture_size(first.tex), std::to_string(kWide * kScale) + " x " + std::to_string(512 * kScale));
    ASSERT_EQ(fg_surfaces_ensure(1), 1);
    EXPECT_EQ(fg_surface_wide()->tex, first.tex) << "kept while scale and wide width stay";

    glb_wide_configure(kWide + 16, kMargin + 8);
    ASSERT_EQ(fg_surfaces_ensure(1), 1);
    EXPECT_EQ(fg_surface_wide()->wide_width, kWide + 16);
    EXPECT_EQ(texture_size(fg_surface_wide()->tex),
              std::to_string((kWide + 16) * kScale) + " x " + std::to_string(512 * kScale));

    glb_wide_configure(0, 0);
    EXPECT_EQ(fg_surfaces_ensure(1), 0) << "no wide width, no wide surface";
    EXPECT_EQ(fg_surface_wide()->fbo, 0u);
    EXPECT_EQ(fg_surfaces_ensure(0), 1) << "the 4:3 surface alone";

    glb_wide_configure(kWide, kMargin);
    ASSERT_EQ(fg_surfaces_ensure(1), 1);
    gl_renderer_set_frame_generation(0);
    EXPECT_EQ(fg_surface_wide()->fbo, 0u) << "freed with frame generation";
    EXPECT_EQ(fg_surface()->fbo, 0u);
}

TEST_F(FgWideFrame, AMovedTriangleLiesBetweenTheRealWidePictures) {
    present();  // the buffer is displayed before it is drawn into
    frame(10);
    const Extent a = red(live_wide(0), kWide);
    frame(16);
    const Extent b = red(live_wide(0), kWide);
    ASSERT_EQ(a.left, (10 + kMargin) * kScale) << "the real picture lies in the wide target's columns";
    ASSERT_EQ(b.left, (16 + kMargin) * kScale);

    ASSERT_EQ(plan(), kFgPresentPlanned) << fg_plan_texts_last().noplan_why;
    ASSERT_EQ(fg_generate_frame(0.5), 1);
    const FgSurface& gw = *fg_surface_wide();
    EXPECT_EQ(gw.wide_width, kWide);
    const Extent g = red(gw.fbo, kWide);
    EXPECT_GT(g.left, a.left);
    EXPECT_LT(g.left, b.left);
    EXPECT_EQ(g.right - g.left, b.right - b.left) << "one triangle: the centre band is the generated one";
    EXPECT_EQ(red(live_wide(0), kWide).left, b.left) << "the live target is untouched";
}

TEST_F(FgWideFrame, TheRenderersDirtyRecordsAreTheirsAgainAfterAGeneratedFrame) {
    present();
    frame(10);
    frame(16);
    ASSERT_EQ(plan(), kFgPresentPlanned) << fg_plan_texts_last().noplan_why;
    gl_flush_batches(0);
    std::fill(std::begin(g_gl_present.cells), std::end(g_gl_present.cells), 0);
    g_gl_coh.pack = GlRect{};
    g_gl_coh.stencil_rebuild = GlRect{};
    g_gl_coh.mask_stencil_current = 1;
    const uint64_t marks = g_gl_present.marks;
    ASSERT_EQ(fg_generate_frame(0.5), 1);
    EXPECT_TRUE(std::all_of(std::begin(g_gl_present.cells), std::end(g_gl_present.cells),
                            [](uint64_t row) { return row == 0; }))
        << "the replay's drawing went to the generation surfaces";
    EXPECT_EQ(g_gl_present.marks, marks);
    EXPECT_EQ(g_gl_coh.pack.valid, 0);
    EXPECT_EQ(g_gl_coh.stencil_rebuild.valid, 0);
    EXPECT_EQ(g_gl_coh.mask_stencil_current, 1);
}

TEST_F(FgWideFrame, TheCopiedBackgroundsMaskBitsHoldInTheGeneratedPicture) {
    // The masked background comes only from the copy (uploads are not replayed); a
    // triangle drawn with mask checking stays out of it in the real and in the generated picture.
    auto masked_frame = [](int x) {
        record(kOpSetDrawArea, {0, 0, kW - 1, kH - 1});
        record(kOpWideSetTarget, {kOther});
        record(kOpWideClear, {0, 0, kH, 0});  // the displayed buffer's wide target exists
        std::vector<int32_t> upload = {0, 0, kW, kH};
        upload.resize(4 + size_t(kW) * kH / 2, int32_t(uint32_t(kBlue | 0x8000) * 0x10001u));
        const auto bytes = uint32_t(upload.size() * sizeof(int32_t));
        fg_capture_record(kOpVramTransferIn, 0, upload.data(), bytes);
        rth_execute(kOpVramTransferIn, 0, upload.data(), bytes);
        record(kOpSetMaskBits, {0, 1});
        record(kOpDrawFlatTriangle, {x, 20, x + 8, 20, x, 28, kRed});
        record(kOpSetMaskBits, {0, 0});
        gl_flush_batches(0);
        hiw_flush_queue();
        present();
    };
    present();
    masked_frame(10);
    masked_frame(16);
    const Extent real = red(g_gl.hr_fbo, kW);
    ASSERT_GT(real.left, real.right) << "the real picture keeps its masked pixels";
    ASSERT_EQ(plan(), kFgPresentPlanned) << fg_plan_texts_last().noplan_why;
    ASSERT_EQ(fg_generate_frame(0.5), 1);
    const Extent generated = red(fg_surface()->fbo, kW);
    EXPECT_GT(generated.left, generated.right) << "the generation surface's mask follows its background";
}

TEST_F(FgWideFrame, DrawingIntoAnotherBuffersTargetStaysOutOfTheWidePicture) {
    // Without the fast composite the centre band comes only from the wide drawing.
    gl_renderer_set_wide_fast(0);
    const struct {
        const char* name;
        int key;                       // the target the frame starts in
        std::function<void()> between;  // before the red triangle
    } cases[] = {
        {"the frame starts in the other target", kOther, {}},
        {"the frame turns to it before the red triangle", 0, [] { record(kOpWideSetTarget, {kOther}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fg_pacing_reset();
        gl_renderer_set_frame_generation(1);
        present();
        frame(10, c.key, c.between);
        frame(16, c.key, c.between);
        ASSERT_NE(live_wide(0), 0u);
        ASSERT_EQ(plan(), kFgPresentPlanned) << fg_plan_texts_last().noplan_why;
        ASSERT_EQ(fg_generate_frame(0.5), 1);
        const Extent in_43 = red(fg_surface()->fbo, kW);
        EXPECT_EQ(in_43.left, 13 * kScale) << "the 4:3 picture has the triangle";
        const Extent in_wide = red(fg_surface_wide()->fbo, kWide);
        EXPECT_GT(in_wide.left, in_wide.right) << "the wide picture has none";
    }
}

TEST_F(FgWideFrame, AChangedWideWidthIsNotPlanned) {
    present();
    frame(10);
    glb_wide_configure(kWide + 16, kMargin + 8);
    frame(16);
    EXPECT_EQ(plan(), kFgPresentPlain);
    EXPECT_EQ(std::string(fg_plan_texts_last().noplan_why), "wide width changed");
}

TEST_F(FgWideFrame, AFrameWhoseWideWidthOrTargetWentIsSkipped) {
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"another wide width", [] { glb_wide_configure(kWide + 16, kMargin); }},
        {"no wide width", [] { glb_wide_configure(0, 0); }},
        {"no wide target at the display x", [] { wide_free_all(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fg_pacing_reset();
        gl_renderer_set_frame_generation(1);
        glb_wide_configure(kWide, kMargin);
        present();
        frame(10);
        frame(16);
        ASSERT_EQ(plan(), kFgPresentPlanned) << fg_plan_texts_last().noplan_why;
        c.change();
        EXPECT_EQ(fg_generate_frame(0.5), 0);
        EXPECT_EQ(fg_surface_wide()->fbo, 0u) << "nothing was made for it";
    }
}

}  // namespace

}  // namespace fg_wide_frame_test
