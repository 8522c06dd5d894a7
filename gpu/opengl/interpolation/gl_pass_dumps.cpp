// PNG dumps of the render-pass pictures that interpolation activates: the armed folder and count,
// the dump serial, and each picture read back as top-down RGB rows.
#include "gpu/opengl/interpolation/gl_pass_dumps.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/interpolation/gl_pass_generations.h"
#include "gpu/png_writer.h"
#include "gpu/view_passes.h"

namespace {

struct Dumps {
    char folder[400] = {};
    int armed = 0;
    unsigned long long serial = 0;
};
Dumps s_dumps;

// The picture's rows, top first; empty when it cannot be read. The framebuffer is made here rather
// than by make_fbo, which would overwrite the renderer's last framebuffer status.
std::vector<uint8_t> read_rgb(GLuint texture, int w, int h) {
    std::vector<uint8_t> rgb;
    GLuint fbo = 0;
    glf.GenFramebuffers(1, &fbo);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, fbo);
    glf.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (glf.CheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        rgb.resize(size_t(w) * size_t(h) * 3);
        gl_read_rgb_top_down(fbo, 0, 0, w, h, rgb.data());
    }
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    glf.DeleteFramebuffers(1, &fbo);
    return rgb;
}

}  // namespace

void pass_dump_generation(const PassGeneration& g) {
    if (s_dumps.armed <= 0 || !gl_ready()) return;
    if (g.picture_w > 0 && g.picture_h > 0) {
        for (int i = 0; i < g.picture_count && i < kPassGenerationPictures; ++i) {
            if (g.pictures[i] == 0) continue;
            const std::vector<uint8_t> rgb = read_rgb(g.pictures[i], g.picture_w, g.picture_h);
            if (rgb.empty()) continue;
            char path[512];
            std::snprintf(path, sizeof path, "%s/g%03llu_%02u_a%05u.png", s_dumps.folder, s_dumps.serial,
                          static_cast<unsigned>(i), static_cast<unsigned>(g.phases[i]));
            png_write_rgb_file(path, rgb.data(), g.picture_w, g.picture_h, nullptr);
        }
    }
    ++s_dumps.serial;
    --s_dumps.armed;
}

void pass_dump_reset(void) { s_dumps = Dumps{}; }

extern "C" void gl_renderer_pass_dump_arm(const char* folder, int count) {
    gl_acquire("pass_dump_arm");
    // A folder too long to keep whole arms nothing: a cut path would write somewhere else.
    if (folder == nullptr || folder[0] == '\0' || count <= 0 || std::strlen(folder) >= sizeof s_dumps.folder) {
        s_dumps.armed = 0;
        return;
    }
    std::memcpy(s_dumps.folder, folder, std::strlen(folder) + 1);
    s_dumps.armed = count;
}
