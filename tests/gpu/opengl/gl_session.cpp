// The OpenGL test session, its scene, picture reads and a PNG reader for golden pictures.
#include "gl_session.h"

#include <SDL2/SDL.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/gpu/gp0_scenes.h"
#include "gpu/backend.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/presenting/gl_readback.h"
#include "gpu/opengl/presenting/gl_view_records.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"

namespace {

uint32_t be32(const std::string& d, size_t at) {
    return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 | uint32_t(uint8_t(d[at + 2])) << 8 |
           uint32_t(uint8_t(d[at + 3]));
}

uint16_t rgb(int r, int g, int b) { return uint16_t(r | g << 5 | b << 10); }

}  // namespace

GlSession::GlSession(int width, int height) : width_(width), height_(height) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    display_ = std::make_unique<testsupport::SuiteDisplay>();
}

GlSession::~GlSession() {
    stop();
    if (window_ != nullptr) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool GlSession::start(int scale) {
    stop();
    if (window_ == nullptr) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error_ = std::string("SDL video: ") + SDL_GetError();
            return false;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        window_ = SDL_CreateWindow("psxzorv gl test", 0, 0, width_, height_, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_ == nullptr) {
            error_ = std::string("window: ") + SDL_GetError();
            return false;
        }
    }
    GL_BACKEND.set_scale(scale);
    gl_renderer_set_swap_interval(0);
    started_ = gl_renderer_init_context(window_) != 0;
    if (!started_) error_ = "gl_renderer_init_context failed";
    return started_;
}

void GlSession::stop() {
    if (!started_) return;
    gl_renderer_shutdown();
    GL_BACKEND.set_scale(1);
    started_ = false;
}

void GlSessionTest::SetUpTestSuite() { session_ = new GlSession(); }

void GlSessionTest::TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
}

bool GlSessionTest::start_renderer(int scale) {
    gl_renderer_settings_reset();
    return session_->start(scale);
}

void GlSessionTest::stop_renderer() {
    session_->stop();
    gl_renderer_settings_reset();
    g_glb = GlDrawState{};
    sw_renderer_init(gpu_get_vram_ptr());
}

bool GlSessionTest::start_on_black_vram(int scale) {
    if (!start_renderer(scale)) return false;
    vram_.assign(1024 * 512, 0);
    oracle::neutral(GL_BACKEND, vram_.data());
    gl_renderer_restage_vram_after_savestate();
    return true;
}

bool GlSessionTest::start_presenting(int scale, const GlPresentHooks& hooks) {
    g_gl_views = GlViews{};
    if (!start_on_black_vram(scale)) return false;
    gl_present_set_hooks(&hooks);
    return true;
}

void gl_test_upload_ramp(const GpuBackend& t) {
    std::vector<uint16_t> ramp(32 * 32);
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i) ramp[size_t(j) * 32 + i] = rgb(i, j, 31 - i);
    t.vram_transfer_in(20, 160, 32, 32, ramp.data());
}

void gl_test_draw_shapes(const GpuBackend& t) {
    t.draw_flat_triangle(10, 10, 150, 30, 40, 140, rgb(31, 8, 0));
    t.draw_gouraud_triangle(120, 60, 0x0000FF, 300, 120, 0x00FF00, 160, 230, 0xFF0000);
    t.set_semi_transparency(1, 1);
    t.draw_flat_rect(180, 40, 80, 80, rgb(0, 10, 20));
    t.set_semi_transparency(0, 0);
    t.draw_line(5, 235, 315, 150, rgb(31, 31, 31));
}

void gl_test_draw_scene(const GpuBackend& t) {
    t.fill_rect(0, 0, 320, 240, rgb(2, 4, 10));
    t.fill_rect(200, 20, 100, 60, rgb(25, 25, 5));
    gl_test_upload_ramp(t);
    gl_test_draw_shapes(t);
    t.draw_shaded_line(300, 5, rgb(31, 0, 0), 250, 200, rgb(0, 0, 31));
    t.copy_rect(20, 160, 80, 180, 32, 32);
}

std::vector<uint32_t> gl_test_display(int scale) {
    std::vector<uint32_t> px(size_t(320 * scale) * 240 * scale);
    int w = 0, h = 0;
    EXPECT_EQ(gl_read_display_argb(0, 0, 320, 240, px.data(), 320 * scale * 4, int64_t(px.size()), &w, &h),
              int(px.size()));
    EXPECT_EQ(w, 320 * scale);
    EXPECT_EQ(h, 240 * scale);
    return px;
}

size_t gl_test_differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
    return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

std::vector<uint32_t> gl_test_window_rgb(const std::vector<std::pair<int, int>>& points) {
    std::vector<uint32_t> rgb;
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    glf.PixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const auto& p : points) {
        uint8_t px[4] = {};
        glf.ReadPixels(p.first, p.second, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        rgb.push_back(uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2]);
    }
    glf.PixelStorei(GL_PACK_ALIGNMENT, 4);
    return rgb;
}

bool gl_test_png_read(const std::string& path, std::vector<uint32_t>* pixels, int* w, int* h) {
    std::ifstream in(path, std::ios::binary);
    const std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 33 || d.compare(1, 3, "PNG") != 0) return false;
    std::string idat;
    uint32_t width = 0, height = 0, channels = 0;
    for (size_t at = 8; at + 8 <= d.size();) {
        const uint32_t len = be32(d, at);
        const std::string type = d.substr(at + 4, 4);
        if (at + 12 + len > d.size()) return false;
        if (type == "IHDR") {
            width = be32(d, at + 8);
            height = be32(d, at + 12);
            if (d[at + 16] != 8) return false;
            channels = d[at + 17] == 2 ? 3 : d[at + 17] == 6 ? 4 : 0;
        } else if (type == "IDAT") {
            idat += d.substr(at + 8, len);
        }
        at += 12 + len;
    }
    if (channels == 0 || width == 0 || height == 0) return false;
    const size_t stride = size_t(width) * channels;
    std::vector<uint8_t> raw((stride + 1) * height);
    uLongf size = raw.size();
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
        size != raw.size())
        return false;
    std::vector<uint8_t> prev(stride, 0), cur(stride);
    pixels->assign(size_t(width) * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* src = &raw[y * (stride + 1) + 1];
        for (size_t i = 0; i < stride; ++i) {
            const int a = i >= channels ? cur[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
            int pred = 0;
            if (filter == 1) pred = a;
            else if (filter == 2) pred = b;
            else if (filter == 3) pred = (a + b) / 2;
            else if (filter == 4) {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                pred = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
            }
            cur[i] = uint8_t(src[i] + pred);
        }
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &cur[size_t(x) * channels];
            (*pixels)[size_t(y) * width + x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
        prev = cur;
    }
    *w = int(width);
    *h = int(height);
    return true;
}
