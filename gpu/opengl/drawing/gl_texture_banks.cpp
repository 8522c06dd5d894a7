// Mod texture banks on the GL side.
#include "gpu/opengl/drawing/gl_texture_banks.h"

#include "gpu/backend.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/textured/gl_textured.h"

namespace {

constexpr uint32_t kSiteForgetBanks = 0x0B04;
constexpr uint32_t kLastBank = 65535;

GLuint s_bank_tex[kLastBank + 1];  // index 0 unused
GLuint s_selected = 0;
int s_live_clut = 0;

// Banks replace VRAM only with an active renderer outside HD-texture mode; CPU-authoritative dual
// mode allows them only for a netplay run that needs them.
bool banks_allowed() {
    if (!gl_ready() || g_gl_ctx.hd_texture_mode) return false;
    if (gl_renderer_cpu_auth_dual()) return gpu_netplay_active() && gpu_mod_netplay_requires_texture_banks();
    return true;
}

// The bank's texture from the mods' pixels: R16UI, nearest, clamped; 0 when there are no pixels or
// GL refused it.
GLuint make_bank_texture(uint32_t bank) {
    int32_t w = 0, h = 0;
    const uint16_t* pixels = gpu_mod_texture_bank_pixels(bank, &w, &h);
    if (pixels == nullptr || w <= 0 || h <= 0) return 0;
    while (glf.GetError() != GL_NO_ERROR) {
    }
    GLint alignment = 4, row_length = 0;
    glf.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glf.GetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
    GLuint texture = 0;
    glf.ActiveTexture(GL_TEXTURE0);
    glf.GenTextures(1, &texture);
    glf.BindTexture(GL_TEXTURE_2D, texture);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glf.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glf.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glf.TexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, w, h, 0, GL_RED_INTEGER, GL_UNSIGNED_SHORT, pixels);
    glf.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glf.PixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
    if (glf.GetError() != GL_NO_ERROR) {
        glf.DeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

int select_bank(uint32_t bank) {
    s_live_clut = 0;
    if (bank == 0) {
        s_selected = 0;
        return 1;
    }
    if (bank > kLastBank || !banks_allowed()) return 0;
    if (s_bank_tex[bank] == 0) s_bank_tex[bank] = make_bank_texture(bank);
    if (s_bank_tex[bank] == 0) return 0;
    s_selected = s_bank_tex[bank];
    return 1;
}

}  // namespace

GLuint gl_bank_selected_texture(void) { return s_selected; }
int gl_bank_live_clut(void) { return s_live_clut; }

void gl_texture_banks_delete_all(void) {
    for (uint32_t bank = 1; bank <= kLastBank; ++bank) {
        if (s_bank_tex[bank] != 0 && g_gl_ctx.context != nullptr) glf.DeleteTextures(1, &s_bank_tex[bank]);
        s_bank_tex[bank] = 0;
    }
    s_selected = 0;
    s_live_clut = 0;
}

extern "C" {

int gl_renderer_texture_banks_supported(void) { return banks_allowed() ? 1 : 0; }

int psx_mod_texture_banks_supported(void) {
    return gr_backend() == GR_BACKEND_OPENGL && gl_renderer_texture_banks_supported() ? 1 : 0;
}

int gl_renderer_select_texture_bank(uint32_t bank) {
    gl_acquire("select_texture_bank");
    return select_bank(bank);
}

int gl_renderer_select_texture_bank_live_clut(uint32_t bank) {
    gl_acquire("select_texture_bank_live_clut");
    if (!select_bank(bank)) return 0;
    s_live_clut = bank != 0 ? 1 : 0;
    return 1;
}

void gl_renderer_forget_texture_bank_range(uint32_t first, uint32_t count) {
    gl_acquire("forget_texture_bank_range");
    if (first == 0 || count == 0 || static_cast<uint64_t>(first) + count - 1 > kLastBank) return;
    const bool ready = gl_ready();
    if (ready) {
        gl_flush_batches(kSiteForgetBanks);
        hiw_flush_queue();
    }
    for (uint32_t bank = first; bank < first + count; ++bank) {
        GLuint& texture = s_bank_tex[bank];
        if (texture == 0) continue;
        if (texture == s_selected) {
            s_selected = 0;
            s_live_clut = 0;
        }
        gl_tex_batch_forget_bank(texture);
        if (ready) glf.DeleteTextures(1, &texture);
        texture = 0;
    }
}

}  // extern "C"
