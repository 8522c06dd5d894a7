// Stereo and view capture: each eye's or local view's picture taken at the end of its transaction
// into the staging record, the atomic publish of a complete pair, its read-back for mods, the PNG
// dumps of published pairs and their capture log.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/interpolation/gl_pass_surfaces.h"
#include "gpu/opengl/presenting/gl_view_records.h"
#include "gpu/opengl/render_passes/gl_render_passes.h"
#include "gpu/opengl/render_passes/gl_stereo_views.h"
#include "gpu/png_writer.h"

namespace {

struct Stereo {
    std::string dump_dir;
    int dumps = 0;
    std::vector<GlStereoCaptureRecord> log;
    GLuint scratch_tex = 0, scratch_fbo = 0;
    int scratch_w = 0, scratch_h = 0;
};
Stereo s_st;

void drain_errors() {
    while (glf.GetError() != GL_NO_ERROR) {
    }
}

// Makes or resizes an RGBA8 texture with its framebuffer: 1 ready.
int make_surface(GLuint* texture, GLuint* framebuffer, int* width, int* height, int w, int h) {
    if (*framebuffer != 0 && *width == w && *height == h) return 1;
    if (*texture == 0) glf.GenTextures(1, texture);
    glf.ActiveTexture(GL_TEXTURE0);
    glf.BindTexture(GL_TEXTURE_2D, *texture);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glf.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (*framebuffer == 0) glf.GenFramebuffers(1, framebuffer);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, *framebuffer);
    glf.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *texture, 0);
    const bool complete = glf.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    *width = complete ? w : 0;
    *height = complete ? h : 0;
    return complete ? 1 : 0;
}

void free_surface(uint32_t* texture, uint32_t* framebuffer) {
    if (g_gl_ctx.context != nullptr) {
        if (*framebuffer != 0) glf.DeleteFramebuffers(1, framebuffer);
        if (*texture != 0) glf.DeleteTextures(1, texture);
    }
    *texture = *framebuffer = 0;
}

GlViewRecord& published() { return g_gl_views.records[g_gl_views.published_index]; }

// Writes the two eyes of the record just published as PNG files and logs the capture; without
// memory for its two work buffers nothing is written and the dump stays armed.
void dump_pair(const GlViewRecord& r) {
    const int w = r.width[0], h = r.height[0];
    const size_t eye_bytes = size_t(w) * h * 3;
    auto* eyes = static_cast<uint8_t*>(std::malloc(2 * eye_bytes));
    auto* sbs = static_cast<uint8_t*>(std::malloc(2 * eye_bytes));
    if (eyes == nullptr || sbs == nullptr) {
        std::free(eyes);
        std::free(sbs);
        return;
    }
    for (int eye = 0; eye < 2; ++eye) gl_read_rgb_top_down(r.framebuffer[eye], 0, 0, w, h, eyes + eye * eye_bytes);
    for (int y = 0; y < h; ++y) {
        std::memcpy(&sbs[size_t(y) * w * 6], &eyes[size_t(y) * w * 3], size_t(w) * 3);
        std::memcpy(&sbs[size_t(y) * w * 6 + size_t(w) * 3], &eyes[eye_bytes + size_t(y) * w * 3], size_t(w) * 3);
    }
    const auto write = [&](const char* which, const uint8_t* rgb, int width) {
        char path[512];
        std::snprintf(path, sizeof path, "%s/p%06llu_%s.png", s_st.dump_dir.c_str(),
                      static_cast<unsigned long long>(r.pair_id), which);
        png_write_rgb_file(path, rgb, width, h, nullptr);
    };
    write("left", eyes, w);
    write("right", eyes + eye_bytes, w);
    write("sbs", sbs, w * 2);
    std::free(eyes);
    std::free(sbs);
    if (s_st.log.size() < 100) {
        GlStereoCaptureRecord c{};
        c.pair_id = r.pair_id;
        c.guest_cycle = r.guest_cycle;
        c.width = uint32_t(w);
        c.height = uint32_t(h);
        std::memcpy(c.left_offset, r.offsets[0], sizeof c.left_offset);
        std::memcpy(c.right_offset, r.offsets[1], sizeof c.right_offset);
        s_st.log.push_back(c);
    }
    --s_st.dumps;
}

}  // namespace

void stereo_stage_rect(int x, int y, int w, int h) {
    GlViewRecord& s = gl_views_staging();
    s.rect_x = x;
    s.rect_y = y;
    s.rect_w = w;
    s.rect_h = h;
}

int stereo_capture_view(uint32_t view, uint32_t source_fbo, int x, int y, int w, int h, int scale) {
    GlViewRecord& s = gl_views_staging();
    const int pw = scale * w, ph = scale * h;
    if (!make_surface(&s.texture[view], &s.framebuffer[view], &s.width[view], &s.height[view], pw, ph)) return 0;
    drain_errors();
    pass_blit(source_fbo, s.framebuffer[view], scale * x, scale * y, 0, 0, pw, ph, GL_COLOR_BUFFER_BIT);
    if (glf.GetError() != GL_NO_ERROR) {
        drain_errors();
        return 0;
    }
    s.staged_mask |= 1u << view;
    return 1;
}

void stereo_release_gl(void) {
    for (GlViewRecord& r : g_gl_views.records) {
        for (int i = 0; i < 4; ++i) {
            free_surface(&r.texture[i], &r.framebuffer[i]);
            r.width[i] = r.height[i] = 0;
        }
        r.staged_mask = 0;
    }
    g_gl_views.published = 0;
    free_surface(&s_st.scratch_tex, &s_st.scratch_fbo);
    s_st.scratch_w = s_st.scratch_h = 0;
}

extern "C" void gl_renderer_stereo_stage_reset(void) {
    gl_acquire("stereo_stage_reset");
    gl_views_staging().staged_mask = 0;
}

extern "C" int gl_renderer_stereo_publish(uint64_t pair_id, uint64_t guest_cycle, const int32_t* offsets) {
    gl_acquire("stereo_publish");
    GlViewRecord& s = gl_views_staging();
    if (s.staged_mask != 3u || s.width[0] != s.width[1] || s.height[0] != s.height[1]) return 0;
    s.pair_id = pair_id;
    s.guest_cycle = guest_cycle;
    s.view_count = 2;
    for (int eye = 0; eye < 2; ++eye)
        for (int k = 0; k < 3; ++k) s.offsets[eye][k] = offsets != nullptr ? offsets[eye * 3 + k] : 0;
    g_gl_views.published_index = 1 - g_gl_views.published_index;
    g_gl_views.published = 1;
    if (s_st.dumps > 0) dump_pair(published());
    return 1;
}

extern "C" int gl_renderer_stereo_stage_readback_pair(int width, int height, uint8_t* destination) {
    gl_acquire("capture_readback_pair");
    const GlViewRecord& s = gl_views_staging();
    if (width < 1 || width > 1024 || height < 1 || height > 512 || destination == nullptr ||
        (s.staged_mask & 3u) != 3u)
        return 0;
    // What the read-back changes, put back afterwards.
    const GLboolean scissor = glf.IsEnabled(GL_SCISSOR_TEST);
    const GLboolean srgb = glf.IsEnabled(GL_FRAMEBUFFER_SRGB);
    GLint read_fbo = 0, draw_fbo = 0, texture = 0, pack_buffer = 0, alignment = 4, row_length = 0, skip_rows = 0,
          skip_pixels = 0;
    glf.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
    glf.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
    glf.GetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glf.GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
    glf.GetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glf.GetIntegerv(GL_PACK_ROW_LENGTH, &row_length);
    glf.GetIntegerv(GL_PACK_SKIP_ROWS, &skip_rows);
    glf.GetIntegerv(GL_PACK_SKIP_PIXELS, &skip_pixels);
    const auto restore = [&] {
        gl_real_bind_framebuffer(GL_READ_FRAMEBUFFER, GLuint(read_fbo));
        gl_real_bind_framebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_fbo));
        glf.BindTexture(GL_TEXTURE_2D, GLuint(texture));
        glf.BindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(pack_buffer));
        glf.PixelStorei(GL_PACK_ALIGNMENT, alignment);
        glf.PixelStorei(GL_PACK_ROW_LENGTH, row_length);
        glf.PixelStorei(GL_PACK_SKIP_ROWS, skip_rows);
        glf.PixelStorei(GL_PACK_SKIP_PIXELS, skip_pixels);
        if (scissor) glf.Enable(GL_SCISSOR_TEST);
        if (srgb) glf.Enable(GL_FRAMEBUFFER_SRGB);
    };
    if (!make_surface(&s_st.scratch_tex, &s_st.scratch_fbo, &s_st.scratch_w, &s_st.scratch_h, width, 2 * height)) {
        restore();
        return 0;
    }
    glf.Disable(GL_SCISSOR_TEST);
    glf.Disable(GL_FRAMEBUFFER_SRGB);
    for (int eye = 0; eye < 2; ++eye) {
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, s.framebuffer[eye]);
        gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, s_st.scratch_fbo);
        glf.BlitFramebuffer(0, 0, s.width[eye], s.height[eye], 0, eye * height, width, eye * height + height,
                            GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glf.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glf.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    glf.PixelStorei(GL_PACK_SKIP_ROWS, 0);
    glf.PixelStorei(GL_PACK_SKIP_PIXELS, 0);
    gl_read_rect(s_st.scratch_fbo, 0, 0, width, 2 * height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
    restore();
    return 1;
}

extern "C" int gl_renderer_stereo_set_presentation(int mode) {
    gl_acquire("stereo_set_presentation");
    if (mode < 0 || mode > 1) return 0;
    g_gl_views.mode = mode;
    return 1;
}

extern "C" void gl_renderer_stereo_reset(void) {
    gl_acquire("stereo_reset");
    g_gl_views.published = 0;
    g_gl_views.records[0].staged_mask = g_gl_views.records[1].staged_mask = 0;
    g_gl_views.mode = 0;
    g_gl_views.presents = 0;
    s_st.dumps = 0;
    s_st.log.clear();
}

extern "C" void gl_renderer_stereo_diag(GlStereoDiag* out) {
    gl_acquire("stereo_diag");
    if (out == nullptr) return;
    const GlViewRecord& p = published();
    *out = GlStereoDiag{p.pair_id,
                        p.guest_cycle,
                        g_gl_views.presents,
                        g_gl_views.published,
                        int32_t(gl_views_staging().staged_mask),
                        g_gl_views.mode,
                        uint32_t(p.width[0]),
                        uint32_t(p.height[0])};
}

extern "C" int gl_renderer_stereo_dump_arm(const char* directory, int count) {
    gl_acquire("stereo_dump_arm");
    if (directory == nullptr || directory[0] == '\0' || count <= 0 || std::strlen(directory) > 399) {
        s_st.dumps = 0;
        return 0;
    }
    s_st.dump_dir = directory;
    s_st.dumps = std::min(count, 100);
    s_st.log.clear();
    return 1;
}

extern "C" int gl_renderer_stereo_capture_records(GlStereoCaptureRecord* destination, int capacity) {
    gl_acquire("stereo_capture_records");
    if (destination == nullptr || capacity <= 0) return 0;
    const int n = std::min(int(s_st.log.size()), capacity);
    std::copy(s_st.log.begin(), s_st.log.begin() + n, destination);
    return n;
}
