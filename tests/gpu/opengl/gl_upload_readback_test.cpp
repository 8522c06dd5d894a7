// A GP0 upload on the OpenGL back end while the frame loop reads VRAM back (a placed picture's
// present): the GP0 front writes the upload's pixels into the CPU copy as its words arrive, so the
// read-back of the stale rectangle in the middle of it must not undo the pixels already written.
#include <gtest/gtest.h>

#include <vector>

#include "gl_session.h"
#include "tests/gpu/fake_backend.h"
#include "tests/gpu/gp0_scenes.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"

namespace gl_upload_readback_test {

namespace {

uint32_t xy(int x, int y) { return uint32_t(y) << 16 | uint32_t(x); }

// A flat triangle drawn first makes the rectangle the upload lands on stale; the read-back falls
// after `split` words of the upload.
std::vector<uint16_t> run(const GpuBackend& table, int number, size_t split) {
    const bool opengl = number == GR_BACKEND_OPENGL;
    gpu_test_reset();
    oracle::neutral(table, gpu_get_vram_ptr());
    gr_install_table(&table, number);
    if (opengl) gl_renderer_restage_vram_after_savestate();
    std::vector<uint32_t> words = {0xE3000000, 0xE4000000 | 511u << 10 | 1023u, 0x20001F00, xy(300, 0), xy(340, 0),
                                   xy(300, 40), 0xA0000000, xy(300, 0), xy(16, 16)};
    const size_t first = words.size();
    for (uint32_t i = 0; i < 128; ++i) words.push_back(((i * 2654435761u) & 0x7FFF7FFF) | 0x00010001);
    for (size_t i = 0; i < words.size(); ++i) {
        if (opengl && i == first + split) gl_renderer_sync_cpu();
        gpu_write_gp0(words[i]);
    }
    if (opengl) gl_renderer_sync_cpu();
    const uint16_t* vram = gpu_get_vram_ptr();
    return std::vector<uint16_t>(vram, vram + 1024 * 512);
}

class GlUploadReadback : public GlSessionTest {
protected:
    void SetUp() override { ASSERT_TRUE(start_renderer(1)) << session_->error(); }
    void TearDown() override {
        stop_renderer();
        gpu_test_reset();
    }
};

TEST_F(GlUploadReadback, AReadBackInsideAnUploadKeepsItsPixels) {
    const std::vector<uint16_t> want = run(SW_BACKEND, GR_BACKEND_SOFTWARE, 0);
    // Before the first word, after the first rows, before the last word.
    for (size_t split : {size_t(0), size_t(40), size_t(127)}) {
        const std::vector<uint16_t> got = run(GL_BACKEND, GR_BACKEND_OPENGL, split);
        EXPECT_EQ(oracle::differing(want, got), 0u) << "read back after word " << split;
    }
}

}  // namespace

}  // namespace gl_upload_readback_test
