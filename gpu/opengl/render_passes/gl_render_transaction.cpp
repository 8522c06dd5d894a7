// Render transactions: availability, begin with backups, the VRAM write journal, the restore with
// its verification, and the pictures render passes add to their generation.
#include "gpu/opengl/render_passes/gl_render_passes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/gpu_state.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/interpolation/gl_interp_history.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/opengl/interpolation/gl_pass_generations.h"
#include "gpu/opengl/interpolation/gl_pass_surfaces.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "gpu/widescreen/views/ws_render_pass.h"
#include "gpu/widescreen/views/ws_render_pass_journal.h"
#include "gpu/widescreen/views/ws_render_pass_plan.h"
#include "runtime/clock/clock.h"

namespace {

constexpr uint32_t kSitePassBegin = 0x0C01;
constexpr uint32_t kSitePassEnd = 0x0C02;
constexpr uint64_t kImageBytesCap = 268435456ull;

// A colour texture with an optional depth-stencil renderbuffer and its framebuffer.
struct Surface {
    GLuint tex = 0, rb = 0, fbo = 0;
    int w = 0, h = 0;
};

// The renderer bookkeeping a transaction puts back.
struct Bookkeeping {
    GlRect pack, stencil_rebuild, stale;
    int cpu_stale = 0, mask_stencil_current = 1;
    GlRect uploads[16];
    int upload_count = 0;
    uint64_t cells[32] = {};
    int countdown = 0, state_word = -1, last_x = 0, last_y = 0, last_w = 0, last_h = 0;
};

// What a generation slot's pictures are taken from.
struct GenerationSource {
    int cx = 0, cy = 0, cw = 0, ch = 0;  // capture area in VRAM pixels
    int rx = 0, ry = 0, rw = 0, rh = 0;  // transaction rectangle
    int wide = 0;
};

struct Transaction {
    int refuse = -1;  // -1 unread
    int open = 0, keep_allowed = 0, kind = 0;
    int x = 0, y = 0, w = 0, h = 0, scale = 1;
    Surface backup_hr, backup_raw, backup_wide;
    GLuint wide_fbo = 0;  // the wide surface backed up, 0 none
    int wide_w = 0;
    uint16_t* backup_cpu = nullptr;
    size_t backup_cpu_capacity = 0;
    Bookkeeping saved;
    // Backup reuse key.
    int key_x = -1, key_y = -1, key_w = 0, key_h = 0, key_scale = 0, backup_valid = 0;
    GLuint key_wide = 0;
    RenderPassJournal journal{};
    Surface journal_hr[RENDER_PASS_JOURNAL_ENTRIES], journal_raw[RENDER_PASS_JOURNAL_ENTRIES];
    uint32_t leaks = 0;
    uint64_t journaled = 0, backups_reused = 0, allocations = 0, allocations_at_begin = 0;
    int verify_result = 1;
    uint8_t* verify_colour[2] = {nullptr, nullptr};
    size_t verify_colour_capacity[2] = {0, 0};
    uint16_t* verify_words[2] = {nullptr, nullptr};
    size_t verify_words_capacity[2] = {0, 0};
    int verify_taken = 0;
    uint64_t verify_cpu_hash = 0;
    int write_slot = 0;
    uint64_t next_generation_id = 1;
    GenerationSource sources[kPassGenerations];
    GlPassBeginDiag diag{};
    GLuint capture_fbo = 0;
};
Transaction s_t;

bool refused() {
    if (s_t.refuse < 0) {
        const char* v = std::getenv("PSX_RENDER_PASS_REFUSE");
        s_t.refuse = v != nullptr && v[0] != '\0' && v[0] != '0' ? 1 : 0;
        if (s_t.refuse)
            std::fprintf(stderr, "psxzorv: render passes refused by the backend (PSX_RENDER_PASS_REFUSE, debug)\n");
    }
    return s_t.refuse == 1;
}

bool display_24bit() { return g_gpu.display_depth != 0; }

// Kinds 1 to 3 share these: a context, an initialised renderer, the scaled surface, no 24-bit picture.
int base_unavailable(int kind) {
    if (!gl_ready() || g_gl.hr_fbo == 0) return 1;
    if (display_24bit() && !(kind == 1 && rt_on_render_thread())) return 1;
    return 0;
}

int availability(int kind) {
    const bool hires = g_gl_scale.hires_window != 0;
    if (kind == 0) {
        const GlInterpolationSettings& in = gl_interpolation_settings();
        if (!gl_ready() || !in.enabled || in.suspended || !in.flip_aware || !(in.guest_hz > 0)) return 1;
        if ((gl_renderer_cpu_auth_dual() && !render_pass_netplay_permitted()) || refused() || hires) return 2;
        if (interp_capture_info().count == 0) return 6;
        return 0;
    }
    if (const int base = base_unavailable(kind)) return base;
    const bool r = refused();
    const bool hd = g_gl_ctx.hd_texture_mode != 0;
    if (kind == 1) return r || gl_renderer_cpu_auth_dual() || hd || hires || gl_wide_state().width > 0 ? 2 : 0;
    if (kind == 2) return r || !gl_renderer_cpu_auth_dual() || hires ? 2 : 0;
    return r || hd || hires ? 2 : 0;
}

GLenum first_error() {
    GLenum first = GL_NO_ERROR;
    for (GLenum e = glf.GetError(); e != GL_NO_ERROR; e = glf.GetError())
        if (first == GL_NO_ERROR) first = e;
    return first;
}

void surface_free(Surface* s) {
    if (g_gl_ctx.context != nullptr) {
        if (s->fbo) glf.DeleteFramebuffers(1, &s->fbo);
        if (s->tex) glf.DeleteTextures(1, &s->tex);
        if (s->rb) glf.DeleteRenderbuffers(1, &s->rb);
    }
    *s = Surface{};
}

// Creates the surface or reuses it at the same size: 1 ready.
int pass_make_color_fbo(Surface* s, bool with_rb, int w, int h, GLenum internal, GLenum format, GLenum type,
                        const char* name) {
    if (s->fbo != 0 && s->w == w && s->h == h) return 1;
    s_t.diag.gl_error_before = first_error();
    surface_free(s);
    ++s_t.allocations;
    glf.GenTextures(1, &s->tex);
    glf.ActiveTexture(GL_TEXTURE0);
    glf.BindTexture(GL_TEXTURE_2D, s->tex);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glf.TexImage2D(GL_TEXTURE_2D, 0, GLint(internal), w, h, 0, format, type, nullptr);
    if (with_rb) {
        glf.GenRenderbuffers(1, &s->rb);
        glf.BindRenderbuffer(GL_RENDERBUFFER, s->rb);
        glf.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glf.BindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    glf.GenFramebuffers(1, &s->fbo);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, s->fbo);
    glf.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->tex, 0);
    if (with_rb) glf.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s->rb);
    const GLenum status = glf.CheckFramebufferStatus(GL_FRAMEBUFFER);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    s_t.diag.fbo_status = status;
    s_t.diag.gl_error = first_error();
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::printf("psxzorv: GL FBO incomplete (0x%X)\n", status);
        s_t.diag.resource = name;
        s->w = s->h = 0;
        return 0;
    }
    s->w = w;
    s->h = h;
    return 1;
}

uint64_t cpu_vram_hash() {
    const uint16_t* v = g_glb.vram;
    if (v == nullptr) return 0;
    uint64_t h = 0x14650FB0739D0383ull;
    for (size_t i = 0; i < 131072; ++i) {
        uint64_t word;
        std::memcpy(&word, v + i * 4, 8);
        h = (h ^ word) * 0x100000001B3ull;
    }
    return h;
}

void save_bookkeeping(Bookkeeping* b) {
    b->pack = g_gl_coh.pack;
    b->stencil_rebuild = g_gl_coh.stencil_rebuild;
    b->stale = g_gl_coh.stale;
    b->cpu_stale = g_gl_coh.cpu_stale;
    b->mask_stencil_current = g_gl_coh.mask_stencil_current;
    std::memcpy(b->uploads, g_gl_coh.uploads, sizeof b->uploads);
    b->upload_count = g_gl_coh.upload_count;
    std::memcpy(b->cells, g_gl_present.cells, sizeof b->cells);
    b->countdown = g_gl_present.countdown;
    b->state_word = g_gl_present.state_word;
    b->last_x = g_gl_present.last_x;
    b->last_y = g_gl_present.last_y;
    b->last_w = g_gl_present.last_w;
    b->last_h = g_gl_present.last_h;
}

void restore_bookkeeping(const Bookkeeping& b) {
    g_gl_coh.pack = b.pack;
    g_gl_coh.stencil_rebuild = b.stencil_rebuild;
    g_gl_coh.stale = b.stale;
    g_gl_coh.cpu_stale = b.cpu_stale;
    g_gl_coh.mask_stencil_current = b.mask_stencil_current;
    std::memcpy(g_gl_coh.uploads, b.uploads, sizeof b.uploads);
    g_gl_coh.upload_count = b.upload_count;
    std::memcpy(g_gl_present.cells, b.cells, sizeof b.cells);
    g_gl_present.countdown = b.countdown;
    g_gl_present.state_word = b.state_word;
    g_gl_present.last_x = b.last_x;
    g_gl_present.last_y = b.last_y;
    g_gl_present.last_w = b.last_w;
    g_gl_present.last_h = b.last_h;
}

// Reads the rectangle back into verification buffer `which` (0 before, 1 after).
bool verify_read(int which) {
    pass_verify_set_region(s_t.x, s_t.y, s_t.w, s_t.h);
    return pass_verify_read(&s_t.verify_colour[which], &s_t.verify_colour_capacity[which], &s_t.verify_words[which],
                            &s_t.verify_words_capacity[which]) != 0;
}

int refuse(const char* reason) {
    s_t.diag.reason = reason;
    return 0;
}

int image_cap(int w, int h) {
    const uint64_t bytes = uint64_t(w) * uint64_t(h) * 12;
    const uint64_t most = kPassGenerationPictures;
    if (bytes == 0) return int(most);
    const uint64_t n = kImageBytesCap / bytes;
    return int(n < most ? n : most);
}

// Grows the slot's picture store to n pictures of w x h.
int pass_gen_reserve(PassGeneration* g, int n, int w, int h) {
    if (n > kPassGenerationPictures || n > image_cap(w, h)) {
        s_t.diag.resource = "generation_slot_cap";
        return 0;
    }
    if (g->picture_w != w || g->picture_h != h) {
        for (uint32_t& picture : g->pictures) {
            if (picture != 0 && g_gl_ctx.context != nullptr) glf.DeleteTextures(1, &picture);
            picture = 0;
        }
        g->picture_count = 0;
        g->picture_w = w;
        g->picture_h = h;
    }
    // Textures stay allocated beyond the count: a slot's next generation reuses them.
    for (int i = 0; i < n; ++i) {
        if (g->pictures[i] != 0) continue;
        s_t.diag.resource = "generation_texture";
        s_t.diag.gl_error_before = first_error();
        g->pictures[i] = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
        s_t.diag.gl_error = first_error();
        ++s_t.allocations;
        if (g->pictures[i] == 0) return 0;
    }
    s_t.diag.resource = nullptr;
    return 1;
}

int transaction_begin(int x, int y, int w, int h, int open_generation, uint32_t period, int reuse, int kind) {
    s_t.diag = GlPassBeginDiag{};
    GlPassBeginDiag& d = s_t.diag;
    const InterpCaptureInfo cap = interp_capture_info();
    const int S = g_gl_scale.surface_scale;
    d.status = availability(kind);
    d.active = s_t.open;
    d.open_gen = open_generation;
    d.hr_scale = S;
    d.out_scale = g_gl_scale.internal_scale;
    d.source_path = cap.wide;
    d.capture_w = cap.cap_w;
    d.capture_h = cap.cap_h;
    if (kind == 0) {
        if (open_generation) {
            uint32_t valid = 0;
            uint64_t ids[kPassGenerations];
            for (int i = 0; i < kPassGenerations; ++i) {
                const PassGeneration* g = pass_generation_record(i);
                ids[i] = g->stamp;
                if (g->valid) valid |= 1u << i;
            }
            const int slot = render_pass_generation_write(pass_generation_active(), valid, ids, kPassGenerations);
            if (slot >= 0) s_t.write_slot = slot;
        }
        const PassGeneration* g = pass_generation_record(s_t.write_slot);
        const GenerationSource& src = s_t.sources[s_t.write_slot];
        d.generation = s_t.write_slot;
        d.valid = g->valid;
        d.promoted = g->consumed;
        d.generation_rect[0] = src.cx;
        d.generation_rect[1] = src.cy;
        d.generation_rect[2] = src.cw;
        d.generation_rect[3] = src.ch;
    }
    if (d.status != 0) return refuse("gl_status");
    if (s_t.open) return refuse("gl_active");
    if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > 1024 || y + h > 512) return refuse("rect_range");
    s_t.allocations_at_begin = s_t.allocations;
    gl_flush_batches(kSitePassBegin);
    flush_cpu_upload();
    int wide_w = 0;
    const GLuint wide_fbo = wide_fbo_for_key(x, &wide_w, nullptr);
    // Pictures come from the wide surface at x when interpolation shows wide surfaces.
    d.wide = cap.wide && wide_fbo != 0 ? 1 : 0;
    GenerationSource capture{x, y, w, h, x, y, w, h, d.wide};
    if (kind == 0 && !d.wide) {
        const GlPresentState& p = g_gl_present;
        if (p.crop_w > 0 && p.crop_h > 0) {
            if (p.crop_dx < 0 || p.crop_dy < 0 || x + p.crop_dx + p.crop_w > x + w || y + p.crop_dy + p.crop_h > y + h)
                return refuse("present_crop");
            capture.cx = x + p.crop_dx;
            capture.cy = y + p.crop_dy;
            capture.cw = p.crop_w;
            capture.ch = p.crop_h;
        }
    }
    d.requested_w = d.wide ? wide_w : S * capture.cw;
    d.requested_h = S * capture.ch;
    if (kind == 0) {
        PassGeneration* g = pass_generation_record(s_t.write_slot);
        if (open_generation) {
            if (d.requested_w != cap.cap_w || d.requested_h != cap.cap_h) return refuse("capture_size");
            if (!pass_gen_reserve(g, 1, d.requested_w, d.requested_h)) return refuse("generation_reserve");
            PassGeneration fresh{};
            std::memcpy(fresh.pictures, g->pictures, sizeof fresh.pictures);
            fresh.picture_w = g->picture_w;
            fresh.picture_h = g->picture_h;
            fresh.stamp = s_t.next_generation_id++;
            fresh.cycle = psx_get_cycle_count();
            fresh.frames = period > 0 ? period : 1;
            fresh.flip_x = cap.stamp_a;
            fresh.flip_y = cap.stamp_b;
            fresh.identity[0] = uint32_t(cap.key);
            fresh.identity[1] = uint32_t(cap.disp_w);
            fresh.identity[2] = uint32_t(cap.disp_h);
            fresh.flip_shown = pass_generation_flip_shown();
            fresh.wide = d.wide;
            *g = fresh;
            s_t.sources[s_t.write_slot] = capture;
            pass_capture_into(g->pictures[0], *g);
            g->picture_count = 1;
            g->phases[0] = 0;
            g->valid = 1;
        } else {
            const GenerationSource& src = s_t.sources[s_t.write_slot];
            if (!g->valid || g->consumed || src.rx != x || src.ry != y || src.rw != w || src.rh != h)
                return refuse("generation_state");
        }
    }
    if (kind == 1 || kind == 3) stereo_stage_rect(x, y, w, h);
    if (reuse && s_t.backup_valid && s_t.key_x == x && s_t.key_y == y && s_t.key_w == w && s_t.key_h == h &&
        s_t.key_scale == S && s_t.key_wide == wide_fbo) {
        ++s_t.backups_reused;
    } else {
        s_t.backup_valid = 0;
        if (!pass_make_color_fbo(&s_t.backup_hr, true, S * w, S * h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, "backup_hr"))
            return refuse("backup_hr");
        if (!pass_make_color_fbo(&s_t.backup_raw, false, w, h, GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                                 "backup_raw"))
            return refuse("backup_raw");
        pass_blit(g_gl.hr_fbo, s_t.backup_hr.fbo, S * x, S * y, 0, 0, S * w, S * h,
                  GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        pass_blit(g_gl.raw_fbo, s_t.backup_raw.fbo, x, y, 0, 0, w, h, GL_COLOR_BUFFER_BIT);
        s_t.wide_fbo = 0;
        if (wide_fbo != 0 && wide_w > 0) {
            if (!pass_make_color_fbo(&s_t.backup_wide, true, wide_w, S * h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
                                     "backup_wide"))
                return refuse("backup_wide");
            pass_blit(wide_fbo, s_t.backup_wide.fbo, 0, S * y, 0, 0, wide_w, S * h,
                      GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            s_t.wide_fbo = wide_fbo;
            s_t.wide_w = wide_w;
        }
        const size_t pixels = size_t(w) * size_t(h);
        if (s_t.backup_cpu_capacity < pixels) {
            void* grown = std::realloc(s_t.backup_cpu, pixels * sizeof(uint16_t));
            if (grown == nullptr) return refuse("backup_cpu");
            s_t.backup_cpu = static_cast<uint16_t*>(grown);
            s_t.backup_cpu_capacity = pixels;
        }
        if (g_glb.vram != nullptr)
            for (int row = 0; row < h; ++row)
                std::memcpy(s_t.backup_cpu + size_t(row) * w, g_glb.vram + size_t(y + row) * 1024 + x,
                            size_t(w) * sizeof(uint16_t));
        save_bookkeeping(&s_t.saved);
        s_t.key_x = x;
        s_t.key_y = y;
        s_t.key_w = w;
        s_t.key_h = h;
        s_t.key_scale = S;
        s_t.key_wide = wide_fbo;
    }
    s_t.x = x;
    s_t.y = y;
    s_t.w = w;
    s_t.h = h;
    s_t.scale = S;
    s_t.verify_taken = 0;
    if (render_pass_verification_enabled()) {
        s_t.verify_taken = verify_read(0) ? 1 : 0;
        s_t.verify_cpu_hash = cpu_vram_hash();
    }
    s_t.journal.count = 0;
    s_t.open = 1;
    s_t.kind = kind;
    s_t.keep_allowed = kind == 2 ? 1 : (kind == 3 ? gl_renderer_cpu_auth_dual() : 0);
    return 1;
}

void transaction_restore_ex(int keep) {
    if (!s_t.open) return;
    const int S = s_t.scale;
    const int x = s_t.x, y = s_t.y, w = s_t.w, h = s_t.h;
    for (uint32_t i = s_t.journal.count; i-- > 0;) {
        const RenderPassRect& a = s_t.journal.entries[i].area;
        pass_blit(s_t.journal_hr[i].fbo, g_gl.hr_fbo, 0, 0, S * a.x, S * a.y, S * a.w, S * a.h,
                  GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        pass_blit(s_t.journal_raw[i].fbo, g_gl.raw_fbo, 0, 0, a.x, a.y, a.w, a.h, GL_COLOR_BUFFER_BIT);
        gl_rows_rewritten(a.y, a.y + a.h - 1);
    }
    render_pass_journal_rollback(&s_t.journal, g_glb.vram, 1024);
    pass_blit(s_t.backup_hr.fbo, g_gl.hr_fbo, 0, 0, S * x, S * y, S * w, S * h,
              keep ? GL_STENCIL_BUFFER_BIT : (GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
    pass_blit(s_t.backup_raw.fbo, g_gl.raw_fbo, 0, 0, x, y, w, h, GL_COLOR_BUFFER_BIT);
    gl_rows_rewritten(y, y + h - 1);
    int wide_w = 0;
    if (s_t.wide_fbo != 0 && wide_fbo_for_key(x, &wide_w, nullptr) == s_t.wide_fbo) {
        pass_blit(s_t.backup_wide.fbo, s_t.wide_fbo, 0, 0, 0, S * y, s_t.wide_w, S * h,
                  keep ? GL_STENCIL_BUFFER_BIT : (GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
        wst_add(slot_of_key(x), 0, y < 0 ? 0 : y, s_t.wide_w / (S > 0 ? S : 1), y + h > 512 ? 512 : y + h);
    }
    if (g_glb.vram != nullptr)
        for (int row = 0; row < h; ++row)
            std::memcpy(g_glb.vram + size_t(y + row) * 1024 + x, s_t.backup_cpu + size_t(row) * w,
                        size_t(w) * sizeof(uint16_t));
    restore_bookkeeping(s_t.saved);
    s_t.open = 0;
    s_t.keep_allowed = 0;
    s_t.backup_valid = keep ? 0 : 1;
    if (keep) {
        present_dirty_rect(x, y, x + w - 1, y + h - 1, 1);
        s_t.verify_result = 1;
    } else if (render_pass_verification_enabled()) {
        bool same = s_t.verify_taken && verify_read(1);
        if (same) {
            const size_t s = size_t(g_gl_scale.internal_scale);
            const size_t colour = s * s * w * h * 4;
            const size_t words = size_t(w) * h;
            same = std::memcmp(s_t.verify_colour[0], s_t.verify_colour[1], colour) == 0 &&
                   std::memcmp(s_t.verify_words[0], s_t.verify_words[1], words * 2) == 0;
        }
        s_t.verify_result = same && cpu_vram_hash() == s_t.verify_cpu_hash ? 1 : 0;
    }
}

}  // namespace

// The write guard of VRAM operations: 1 refuses the write.
int pass_refuse_write(const char*, int x, int y, int w, int h) {
    if (!s_t.open) return 0;
    const RenderPassRect pass{s_t.x, s_t.y, s_t.w, s_t.h};
    RenderPassRect write{x, y, w, h};
    const int policy = render_pass_vram_policy(&s_t.journal, &pass, 1024, 512, 1, &write);
    if (policy == 0) return 0;
    const uint32_t index = s_t.journal.count;
    const int S = s_t.scale;
    if (policy == 1 &&
        pass_make_color_fbo(&s_t.journal_hr[index], true, S * write.w, S * write.h, GL_RGBA8, GL_RGBA,
                            GL_UNSIGNED_BYTE, "journal_hr") &&
        pass_make_color_fbo(&s_t.journal_raw[index], false, write.w, write.h, GL_R16UI, GL_RED_INTEGER,
                            GL_UNSIGNED_SHORT, "journal_raw") &&
        g_glb.vram != nullptr && render_pass_journal_add(&s_t.journal, g_glb.vram, 1024, &write) >= 0) {
        gl_flush_batches(kSitePassEnd);
        pass_blit(g_gl.hr_fbo, s_t.journal_hr[index].fbo, S * write.x, S * write.y, 0, 0, S * write.w, S * write.h,
                  GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        pass_blit(g_gl.raw_fbo, s_t.journal_raw[index].fbo, write.x, write.y, 0, 0, write.w, write.h,
                  GL_COLOR_BUFFER_BIT);
        ++s_t.journaled;
        return 0;
    }
    ++s_t.leaks;
    return 1;
}

int render_pass_open(void) { return s_t.open; }

void pass_capture_into(GLuint texture, const PassGeneration& generation) {
    const PassGeneration* first = pass_generation_record(0);
    const long index = &generation - first;
    if (texture == 0 || index < 0 || index >= kPassGenerations || !gl_ready()) return;
    const GenerationSource& src = s_t.sources[index];
    int S = g_gl_scale.surface_scale;
    GLuint source = g_gl.hr_fbo;
    int sx = S * src.cx, sw = S * src.cw;
    if (src.wide) {
        // The wide surface at the capture's x, its centre first brought up to date in the fast wide
        // mode; nothing is copied when it went.
        int wide_w = 0;
        source = wide_fbo_for_key(src.cx, &wide_w, nullptr);
        if (source == 0 || gl_wide_state().width <= 0) return;
        wide_blit_center(slot_of_key(src.cx));
        S = wide_w / gl_wide_state().width;
        sx = 0;
        sw = wide_w;
    }
    if (s_t.capture_fbo == 0) glf.GenFramebuffers(1, &s_t.capture_fbo);
    hiw_flush_queue();
    glf.Disable(GL_SCISSOR_TEST);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, source);
    gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, s_t.capture_fbo);
    glf.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const int sh = S * src.ch;
    glf.BlitFramebuffer(sx, S * src.cy, sx + sw, S * src.cy + sh, 0, 0, generation.picture_w, generation.picture_h,
                        GL_COLOR_BUFFER_BIT,
                        sw == generation.picture_w && sh == generation.picture_h ? GL_NEAREST : GL_LINEAR);
    glf.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
}

void gl_render_pass_invalidate_backups(void) { s_t.backup_valid = 0; }

int gl_render_pass_allocated_since_begin(void) { return s_t.allocations != s_t.allocations_at_begin ? 1 : 0; }

void gl_render_pass_release_gl(void) {
    surface_free(&s_t.backup_hr);
    surface_free(&s_t.backup_raw);
    surface_free(&s_t.backup_wide);
    for (int i = 0; i < RENDER_PASS_JOURNAL_ENTRIES; ++i) {
        surface_free(&s_t.journal_hr[i]);
        surface_free(&s_t.journal_raw[i]);
    }
    render_pass_journal_free(&s_t.journal);
    stereo_release_gl();
    if (s_t.capture_fbo != 0 && g_gl_ctx.context != nullptr) glf.DeleteFramebuffers(1, &s_t.capture_fbo);
    s_t.capture_fbo = 0;
    std::free(s_t.backup_cpu);
    s_t.backup_cpu = nullptr;
    s_t.backup_cpu_capacity = 0;
    for (int i = 0; i < 2; ++i) {
        std::free(s_t.verify_colour[i]);
        std::free(s_t.verify_words[i]);
        s_t.verify_colour[i] = nullptr;
        s_t.verify_words[i] = nullptr;
        s_t.verify_colour_capacity[i] = s_t.verify_words_capacity[i] = 0;
    }
    s_t.open = 0;
    s_t.backup_valid = 0;
}

extern "C" int gl_renderer_pass_unavailable(void) {
    gl_acquire("pass_unavailable");
    return availability(0);
}

extern "C" int gl_renderer_pass_ready(void) {
    gl_acquire("pass_ready");
    return availability(0) == 0 ? 1 : 0;
}

extern "C" int gl_renderer_stereo_unavailable(void) {
    gl_acquire("stereo_unavailable");
    return availability(1);
}

extern "C" int gl_renderer_local_view_unavailable(void) { return availability(2); }

extern "C" int gl_renderer_local_pair_unavailable(void) {
    gl_acquire("local_pair_unavailable");
    return availability(3);
}

extern "C" void gl_renderer_pass_force_refuse(int on) {
    gl_acquire("pass_force_refuse");
    s_t.refuse = on != 0 ? 1 : 0;
}

extern "C" int gl_renderer_pass_begin(int x, int y, int w, int h, int open_generation, uint32_t period_vblanks,
                                      int reuse_backup) {
    gl_acquire("pass_begin");
    return transaction_begin(x, y, w, h, open_generation, period_vblanks, reuse_backup, 0);
}

extern "C" void gl_renderer_pass_end(uint32_t alpha_q16, int ok) {
    gl_acquire("pass_end");
    if (!s_t.open) return;
    gl_flush_batches(kSitePassEnd);
    flush_cpu_upload();
    PassGeneration* g = pass_generation_record(s_t.write_slot);
    if (alpha_q16 != 0 && ok && g->valid && !g->consumed && g->picture_count <= 16) {
        const int count = g->picture_count;
        if (count < image_cap(g->picture_w, g->picture_h) && pass_gen_reserve(g, count + 1, g->picture_w, g->picture_h)) {
            pass_capture_into(g->pictures[count], *g);
            // In phase order; equal phases keep their arrival order.
            int at = 1;
            for (int j = count; j >= 2; --j)
                if (alpha_q16 >= g->phases[j - 1]) {
                    at = j;
                    break;
                }
            const uint32_t picture = g->pictures[count];
            for (int j = count; j > at; --j) {
                g->pictures[j] = g->pictures[j - 1];
                g->phases[j] = g->phases[j - 1];
            }
            g->pictures[at] = picture;
            g->phases[at] = alpha_q16;
            g->picture_count = count + 1;
        }
    }
    transaction_restore_ex(0);
}

extern "C" int gl_renderer_local_view_begin(int x, int y, int w, int h) {
    gl_acquire("local_view_begin");
    return transaction_begin(x, y, w, h, 0, 0, 0, 2);
}

extern "C" int gl_renderer_local_view_end(int keep) {
    gl_acquire("local_view_end");
    if (!s_t.open) return 0;
    gl_flush_batches(kSitePassEnd);
    flush_cpu_upload();
    transaction_restore_ex(keep && s_t.keep_allowed ? 1 : 0);
    return 1;
}

extern "C" int gl_renderer_stereo_begin(int x, int y, int w, int h, int reuse_backup) {
    gl_acquire("stereo_begin");
    return transaction_begin(x, y, w, h, 0, 0, reuse_backup, 1);
}

extern "C" int gl_renderer_local_pair_begin(int x, int y, int w, int h, int reuse_backup) {
    gl_acquire("local_pair_begin");
    // A fresh backup reads the CPU copy of VRAM: bring it up to date first.
    if (!reuse_backup && !s_t.open && availability(3) == 0) ensure_cpu();
    return transaction_begin(x, y, w, h, 0, 0, reuse_backup, 3);
}

extern "C" int gl_renderer_stereo_end(uint32_t view, int ok) {
    gl_acquire("stereo_end");
    if (!s_t.open) return 0;
    gl_flush_batches(kSitePassEnd);
    flush_cpu_upload();
    const uint64_t pixels = uint64_t(s_t.scale) * s_t.w * uint64_t(s_t.scale) * s_t.h;
    int captured = 0;
    if (view <= 3 && ok && pixels * 32 <= kImageBytesCap)
        captured = stereo_capture_view(view, g_gl.hr_fbo, s_t.x, s_t.y, s_t.w, s_t.h, s_t.scale);
    transaction_restore_ex(0);
    return !ok || captured ? 1 : 0;
}

extern "C" void gl_renderer_pass_begin_diag(GlPassBeginDiag* out) {
    gl_acquire("pass_begin_diag");
    if (out != nullptr) *out = s_t.diag;
}

extern "C" uint32_t gl_renderer_pass_leaks(void) {
    gl_acquire("pass_leaks");
    return s_t.leaks;
}

extern "C" int gl_renderer_pass_verify_vram(void) {
    gl_acquire("pass_verify_vram");
    return s_t.verify_result;
}

extern "C" uint64_t gl_renderer_pass_journaled(void) {
    gl_acquire("pass_journaled");
    return s_t.journaled;
}

extern "C" uint64_t gl_renderer_pass_backups_reused(void) {
    gl_acquire("pass_backups_reused");
    return s_t.backups_reused;
}
