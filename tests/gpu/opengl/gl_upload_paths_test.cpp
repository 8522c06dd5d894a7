// CPU-side uploads: the raw mirror's words in HD-texture mode, sent directly or through the pack
// upload buffer, and the upload counters of performance-diagnostic runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_services.h"

namespace gl_upload_paths_test {

namespace {

using GlUploadPaths = GlTexturedTest<1>;

std::vector<uint16_t> raw_mirror(int x, int y, int w, int h) {
    std::vector<uint16_t> out(size_t(w) * h, 0xDEAD);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, g_gl.raw_fbo);
    glf.PixelStorei(GL_PACK_ALIGNMENT, 2);
    glf.ReadPixels(x, y, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, out.data());
    glf.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    return out;
}

// A rectangle several rows tall at an odd column: the buffer must hold from its first word to its
// last across 2,048-byte rows, or the lower rows arrive wrong.
TEST_F(GlUploadPaths, HdModePacksTheCpuWordsIntoTheRawMirrorWithOrWithoutTheBuffer) {
    const struct {
        const char* setting;
        bool buffered;
    } cases[] = {{nullptr, true}, {"1", true}, {"0", false}, {"0x", false}, {"", true}};
    for (const auto& c : cases) {
        const char* name = c.setting ? c.setting : "unset";
        gl_uploads_pbo_configure(c.setting);
        gl_renderer_set_hd_texture_mode(1);
        if (g_gl.pack_pbo != 0) {
            glf.DeleteBuffers(1, &g_gl.pack_pbo);
            g_gl.pack_pbo = 0;
        }
        const int x0 = 5, y0 = 3, x1 = 40, y1 = 9;
        for (int y = y0 - 1; y <= y1 + 1; ++y)
            for (int x = x0 - 1; x <= x1 + 1; ++x) vram_[size_t(y) * 1024 + x] = uint16_t(x * 37 + y * 1009 + 0x8000 * (x & 1));
        const std::vector<uint16_t> before = raw_mirror(x0 - 1, y0 - 1, x1 - x0 + 3, y1 - y0 + 3);
        rect_add(&g_gl_coh.pack, x0, y0, x1, y1);
        pack_flush();
        EXPECT_EQ(g_gl.pack_pbo != 0, c.buffered) << name;
        const int w = x1 - x0 + 3, h = y1 - y0 + 3;
        const std::vector<uint16_t> after = raw_mirror(x0 - 1, y0 - 1, w, h);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const int x = x0 - 1 + i, y = y0 - 1 + j;
                const bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
                const uint16_t want = inside ? vram_[size_t(y) * 1024 + x] : before[size_t(j) * w + i];
                ASSERT_EQ(after[size_t(j) * w + i], want) << name << " at " << x << "," << y;
            }
        EXPECT_EQ(glf.GetError(), GLenum(GL_NO_ERROR)) << name;
        gl_renderer_set_hd_texture_mode(0);
    }
    gl_uploads_pbo_configure(nullptr);
}

TEST_F(GlUploadPaths, UploadCountersRunOnlyInDiagnosticRuns) {
    const struct {
        const char* setting;
        bool on;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    std::vector<uint16_t> block(8 * 4, 0x1234);
    for (const auto& c : cases) {
        const char* name = c.setting ? c.setting : "unset";
        gl_renderer_flush_cpu_uploads();
        gl_uploads_perf_configure(c.setting);
        table_->vram_transfer_in(100, 100, 8, 4, block.data());
        table_->vram_transfer_in(300, 200, 2, 2, block.data());
        gl_renderer_flush_cpu_uploads();
        table_->vram_transfer_in(0, 0, 1, 1, block.data());
        gl_renderer_flush_cpu_uploads();
        uint64_t diag[6] = {9, 9, 9, 9, 9, 9};
        EXPECT_EQ(gl_renderer_runtime_diag(diag), diag);
        if (c.on) {
            EXPECT_EQ(diag[0], 2u) << name << ": flushes";
            EXPECT_EQ(diag[1], 3u) << name << ": rectangles";
            EXPECT_EQ(diag[2], 8u * 4 + 2 * 2 + 1) << name << ": pixels";
            EXPECT_GE(diag[5], diag[3]) << name << ": the whole flush holds the conversion";
            EXPECT_GE(diag[5], diag[4]) << name << ": and the transfer";
        } else {
            for (uint64_t v : diag) EXPECT_EQ(v, 0u) << name;
        }
    }
    gl_uploads_perf_configure(nullptr);
}

}  // namespace

}  // namespace gl_upload_paths_test
