// The replay of a captured frame over a reprojected picture: fills, rectangles and lines stay out,
// the moving HUD slides, a small object that moves by itself is drawn between its two positions,
// and a larger one, one with a depth below 1 and everything the warp moves are not drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <vector>

#include "gpu/hd_textures/hd_textures.h"
#include "gpu/hd_textures/hd_textures_image.h"
#include "gpu/hd_textures/hd_textures_session.h"
#include "gpu/opengl/framegen/fg_replay.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "tests/gpu/opengl/framegen/rp_test_frames.h"
#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "tests/support/scratch_dir.h"

namespace fg_replay_test {

namespace {

constexpr int kW = 256, kH = 128;
constexpr int32_t kGreen = 0x03E0, kBlue = 0x7C00, kRed = 0x001F;
constexpr int32_t kPage = 10 | 2 << 7;  // 15-bit texels at VRAM x 640
constexpr float kDepth = 100.0f, kPlane = 100.0f;

// A hand-made capture whose log entries carry real payloads.
class Frame {
public:
    void command(uint16_t op, std::initializer_list<int32_t> words) {
        offsets_.push_back(uint32_t(log_.size()));
        const FgLogHeader h{op, uint32_t(words.size() * 4)};
        const auto* b = reinterpret_cast<const uint8_t*>(&h);
        log_.insert(log_.end(), b, b + sizeof h);
        for (int32_t w : words) {
            b = reinterpret_cast<const uint8_t*>(&w);
            log_.insert(log_.end(), b, b + 4);
        }
        index_map_.push_back(-1);
    }
    // A triangle command over its primitive's captured positions, with its vertices' placement.
    void triangle(uint16_t op, const FgPrim& p, const FgPlaceState& s, int32_t colour = kGreen) {
        const auto x = [&](int v) { return int32_t(p.x[v]); };
        const auto y = [&](int v) { return int32_t(p.y[v]); };
        if (op == kOpDrawTexturedTriangle)
            command(op, {x(0), y(0), 0, 0, x(1), y(1), 15, 0, x(2), y(2), 0, 15, 0, 0, kPage});
        else
            command(op, {x(0), y(0), x(1), y(1), x(2), y(2), colour});
        index_map_.back() = int32_t(prims.size());
        prims.push_back(p);
        place.insert(place.end(), {s, s, s});
    }
    const FgCaptureSlot* slot() {
        s_ = FgCaptureSlot{};
        s_.log = log_.data();
        s_.log_used = s_.log_capacity = log_.size();
        s_.offsets = offsets_.data();
        s_.entry_count = s_.entry_capacity = uint32_t(offsets_.size());
        s_.prims = FgPrimList{prims.data(), uint32_t(prims.size()), uint32_t(prims.size())};
        s_.index_map = index_map_.data();
        s_.index_map_capacity = uint32_t(index_map_.size());
        s_.valid = 1;
        s_.display_w = kW;
        s_.display_h = kH;
        s_.scale = 1;
        FgStateSnapshot& st = s_.start;
        st.mod_r = st.mod_g = st.mod_b = 128;
        st.mod_raw = 1;
        st.area_x2 = 1023;
        st.area_y2 = 511;
        return &s_;
    }

    std::vector<FgPrim> prims;
    std::vector<FgPlaceState> place;

private:
    std::vector<uint8_t> log_;
    std::vector<uint32_t> offsets_;
    std::vector<int32_t> index_map_;
    FgCaptureSlot s_{};
};

FgPrim at(float x, float y, float w, float h, float z = kDepth, uint32_t key_base = 100, uint32_t key_hash = 0) {
    const float xs[3] = {x, x + w, x}, ys[3] = {y, y, y + h};
    FgPrim p = rp_test::prim(xs, ys, z, kPlane, 0.0f, 0.0f, key_base);
    p.key_hash = key_hash;
    return p;
}

// An object vertex state whose other-frame position lies `dx` screen pixels to the left at depth
// `oz`; placed per vertex by `moved`.
void moved(Frame* f, float dx, float oz) {
    const FgPrim& p = f->prims.back();
    for (int v = 0; v < 3; ++v) {
        FgPlaceState& s = f->place[f->place.size() - 3 + size_t(v)];
        s = FgPlaceState{kFgPlaceObject, 0, 1, p.source[3 * v] - dx * p.source[3 * v + 2] / kPlane,
                         p.source[3 * v + 1], oz};
    }
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < left; }
};

class FgReplay : public GlTexturedTest<1> {
protected:
    void SetUp() override {
        GlTexturedTest<1>::SetUp();
        if (IsSkipped()) return;
        const std::vector<uint16_t> texels(64 * 64, uint16_t(kRed));
        table_->vram_transfer_in(640, 0, 64, 64, texels.data());
        gl_flush_batches(0);
        flush_cpu_upload();
    }

    // The painted pixels of the displayed area inside columns [x0, x1).
    static Box painted(int x0, int x1) {
        std::vector<uint32_t> px(size_t(kW) * kH);
        gl_read_rect(g_gl.hr_fbo, 0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        Box b;
        for (int y = 0; y < kH; ++y)
            for (int x = x0; x < x1; ++x) {
                if ((px[size_t(y) * kW + size_t(x)] & 0xFFFFFF) == 0) continue;
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
            }
        return b;
    }

    // Fills, a rectangle and a line around triangles of view 0: a small moving object before and
    // after the view's first camera triangle, a large one, one coming from behind the camera and a
    // still one; a HUD element that moved by 10 pixels (flagged) and one that did not.
    void scene() {
        f_.command(kOpFillRect, {0, 0, kW, kH, kGreen});
        f_.triangle(kOpDrawTexturedTriangle, at(100, 10, 10, 8), {});
        moved(&f_, 20, kDepth);
        f_.triangle(kOpDrawFlatTriangle, at(150, 100, 10, 8), rp_test::camera());
        f_.command(kOpDrawFlatRect, {0, 0, 20, 20, kGreen});
        f_.command(kOpDrawLine, {0, 110, 170, 110, kGreen});
        f_.triangle(kOpDrawTexturedTriangle, at(40, 30, 10, 8), {});
        moved(&f_, 20, kDepth);
        f_.triangle(kOpDrawTexturedTriangle, at(40, 60, 100, 8), {});
        moved(&f_, 20, kDepth);
        f_.triangle(kOpDrawTexturedTriangle, at(40, 80, 10, 8, 1.2f), {});
        moved(&f_, 0, 0.5f);
        f_.triangle(kOpDrawTexturedTriangle, at(60, 30, 10, 8), rp_test::camera());
        f_.command(kOpFillRect, {0, 120, kW, 8, kGreen});
        f_.triangle(kOpDrawFlatTriangle, at(200, 10, 8, 8, kDepth, 0, 7), rp_test::unchanged(), kBlue);
        f_.triangle(kOpDrawFlatTriangle, at(200, 40, 8, 8, kDepth, 0, 8), rp_test::unchanged(), kBlue);
        other_.prims.push_back(at(210, 10, 8, 8, kDepth, 0, 7));
        hud_.assign(f_.prims.size(), 0);
        hud_[f_.prims.size() - 2] = 1;
    }

    void replay(int reprojected, bool placed) {
        const FgCaptureSlot* reference = f_.slot();
        const FgCaptureSlot* other = other_.slot();
        const FgReplayPlan plan{&fit_, placed ? f_.place.data() : nullptr, placed ? f_.place.size() : 0, reprojected,
                                hud_.data(), uint32_t(hud_.size())};
        fg_replay(other, reference, 0, 0.5, &plan);
    }

    Frame f_, other_;
    std::vector<uint8_t> hud_;
    FgCamFit fit_ = rp_test::fit_translation(0.0f);
};

TEST_F(FgReplay, OverAReprojectedPictureOnlyTheMovingHudAndASmallMovingObjectAreDrawn) {
    scene();
    replay(1, true);
    const Box objects = painted(0, 180);
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(objects.left, 30) << "drawn half way from 20 pixels to the left";
    EXPECT_EQ(objects.top, 30);
    EXPECT_LE(objects.right, 40) << "the still triangle at x 60 and everything else stays out";
    EXPECT_LE(objects.bottom, 38) << "no fill, rectangle, line, large object or object from behind the camera";
    const Box hud = painted(180, kW);
    ASSERT_FALSE(hud.empty());
    EXPECT_EQ(hud.left, 205) << "the flagged HUD element slid half way";
    EXPECT_EQ(hud.top, 10);
    EXPECT_LE(hud.bottom, 18) << "the unflagged one is not drawn";
}

TEST_F(FgReplay, WithoutPlacementsOrHudFlagsNothingIsDrawnOverAReprojectedPicture) {
    scene();
    hud_.pop_back();  // the flags no longer cover the capture
    replay(1, false);
    EXPECT_TRUE(painted(0, kW).empty());
}

TEST_F(FgReplay, TheRedrawReplayOfTheSameFrameDrawsItsRectanglesAndLaterFills) {
    scene();
    replay(0, false);
    const Box left = painted(0, 180);
    EXPECT_EQ(left.left, 0);
    EXPECT_EQ(left.top, 0) << "the rectangle";
    EXPECT_EQ(left.bottom, kH - 1) << "the fill after the first drawing";
}

TEST_F(FgReplay, ReplayedDrawsAreLookedUpButDumpNothing) {
    testsupport::ScratchDir dir("fg_replay_dumps");
    // Dumps of whole texture pages of the scene's 15-bit textures.
    std::ofstream(dir.path() / "config.yaml") << "DumpC16Textures: true\nDumpTexturePages: true\n";
    char error[256] = "";
    ASSERT_EQ(gpu_hd_textures_configure(dir.path().c_str(), 0, 1, error, sizeof error), 1) << error;
    gpu_hd_textures_bind_vram(vram_.data());  // as the GPU front binds it
    const std::vector<uint16_t> texels(64 * 64, uint16_t(kRed));
    table_->vram_transfer_in(640, 0, 64, 64, texels.data());
    gl_flush_batches(0);
    flush_cpu_upload();
    gpu_hd_textures_begin_upload(640, 0, 64, 64);  // tracked, as the GPU front reports it: a source to dump
    gpu_hd_textures_track_upload(640, 0, 64, 64, nullptr);
    scene();
    replay(0, false);
    GpuHdTextureDiag replayed{};
    gpu_hd_textures_get_diag(&replayed);
    // The same draw outside a replay is recorded for dumping.
    table_->draw_textured_triangle(100, 10, 0, 0, 110, 10, 15, 0, 100, 18, 0, 15, 0, 0, kPage);
    gl_flush_batches(0);
    GpuHdTextureDiag drawn{};
    gpu_hd_textures_get_diag(&drawn);
    gpu_hd_textures_shutdown();
    gpu_hd_textures_bind_vram(nullptr);
    EXPECT_GT(replayed.draw_queries, 0u) << "draw queries";
    EXPECT_EQ(replayed.pending_dump_sources + replayed.dumped_textures, 0u) << "nothing recorded for dumping";
    EXPECT_GT(drawn.pending_dump_sources + drawn.dumped_textures, 0u);
}

}  // namespace

}  // namespace fg_replay_test
