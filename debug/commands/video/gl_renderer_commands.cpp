// OpenGL renderer and post-processing commands: quality and debugging switches, and read-outs of
// the renderer's diagnostics.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/server/json_text.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "debug/server/video_hooks.h"
#include "gpu/backend.h"
#include "gpu/hd_textures/hd_textures_session.h"
#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/opengl/postfx/gl_postfx.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"

namespace {

// A setting argument: absent, not a number or negative is -1 (keep).
int64_t setting(const char* line, const char* key) {
    const int64_t value = json_get_int(line, key, -1);
    return value < 0 ? -1 : value;
}

// The decimal fraction after the key (atof rules: 0 when no number follows, so a quoted value is
// 0), or `fallback` when the key is absent.
double fraction(const char* line, const char* key, double fallback) {
    const std::string quoted = std::string("\"") + key + "\"";
    const char* at = std::strstr(line, quoted.c_str());
    if (at == nullptr) return fallback;
    at += quoted.size();
    while (*at == ' ' || *at == ':') ++at;
    return std::strtod(at, nullptr);
}

const char* coh_kind(int kind) {
    static const char* const kNames[] = {"flush", "fill", "copy_src", "copy", "draw", "pack",
                                         "ensure", "present", "upload", "peek", "diff"};
    return kind >= 1 && kind <= 11 ? kNames[kind - 1] : "?";
}

const char* present_kind(int kind) {
    static const char* const kNames[] = {"vram", "wide", "cpu", "blank", "interp", "stereo"};
    return kind >= 0 && kind <= 5 ? kNames[kind] : "?";
}

}  // namespace

void handle_post_aa(int32_t id, const char* line) {
    const int64_t mode = setting(line, "mode");
    if (mode >= 0) gl_renderer_set_post_aa(unsigned(std::min<int64_t>(mode, 0xFFFFFFFF)));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d,\"passes\":%llu,\"gpu_us\":%.1f}", id,
                          gl_renderer_post_aa(), static_cast<unsigned long long>(gl_renderer_post_aa_passes()),
                          gl_renderer_post_aa_gpu_us());
}

void handle_fmv_chroma(int32_t id, const char* line) {
    const int64_t on = setting(line, "on");
    if (on >= 0) gl_renderer_set_fmv_chroma_smoothing(on != 0 ? 1 : 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"frames\":%llu}", id,
                          gl_renderer_fmv_chroma_smoothing(),
                          static_cast<unsigned long long>(gl_renderer_fmv_chroma_frames()));
}

void handle_texture_lod(int32_t id, const char* line) {
    const int64_t mode = setting(line, "mode");
    const int64_t aniso = setting(line, "aniso");
    if (mode >= 0 || aniso >= 0) {
        gl_renderer_set_texture_lod(mode >= 0 ? (mode != 0 ? 1 : 0) : gl_renderer_texture_lod(),
                                    aniso >= 0 ? int(std::min<int64_t>(aniso, 16)) : gl_renderer_anisotropy());
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d,\"aniso\":%d}", id, gl_renderer_texture_lod(),
                          gl_renderer_anisotropy());
}

void handle_accurate_blending(int32_t id, const char* line) {
    const int64_t on = setting(line, "on");
    if (on >= 0) gl_renderer_set_accurate_blending(on != 0 ? 1 : 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d}", id, gl_renderer_accurate_blending());
}

void handle_texture_filter(int32_t id, const char* line) {
    const int64_t mode = setting(line, "mode");
    if (mode >= 0) gr_set_texture_filter(int(std::min<int64_t>(mode, 0x7FFFFFFF)));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d}", id, gr_texture_filter());
}

void handle_dithering(int32_t id, const char* line) {
    const int64_t mode = setting(line, "mode");
    if (mode >= 0) gl_renderer_set_dithering(unsigned(std::min<int64_t>(mode, 0xFFFFFFFF)));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d}", id, gl_renderer_dithering());
}

void handle_gl_ws_ablate(int32_t id, const char* line) {
    const int64_t mode = setting(line, "mode");
    if (mode >= 0) gl_renderer_set_ws_ablate(int32_t(std::min<int64_t>(mode, 0x7FFFFFFF)));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d}", id, gl_renderer_get_ws_ablate());
}

void handle_gl_wide_fast(int32_t id, const char* line) {
    const int64_t on = setting(line, "on");
    if (on >= 0) gl_renderer_set_wide_fast(on != 0 ? 1 : 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d}", id, gl_renderer_get_wide_fast());
}

void handle_gl_texwin_batch(int32_t id, const char* line) {
    const int64_t on = setting(line, "on");
    if (on >= 0) gl_renderer_set_texture_window_batching(on != 0 ? 1 : 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d}", id, gl_renderer_get_texture_window_batching());
}

void handle_scanline(int32_t id, const char* line) {
    const DebugVideoHooks& hooks = debug_video_hooks();
    if (hooks.scanlines == nullptr || hooks.set_scanlines == nullptr) return send_error(id, "not available");
    int on = 0;
    float strength = 0.0f;
    hooks.scanlines(&on, &strength);
    const int64_t want_on = setting(line, "on");
    const int64_t pct = json_get_int(line, "pct", -1);
    if (want_on >= 0 || (pct >= 0 && pct <= 100)) {
        hooks.set_scanlines(want_on >= 0 ? (want_on != 0 ? 1 : 0) : on,
                            pct >= 0 && pct <= 100 ? float(pct) / 100.0f : strength);
        hooks.scanlines(&on, &strength);
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"scanlines\":%d,\"strength_pct\":%d}", id, on,
                          int(strength * 100.0f + 0.5f));
}

void handle_post_shader(int32_t id, const char* line) {
    char path[512];
    if (json_get_str(line, "path", path, sizeof path) != nullptr) gl_renderer_set_post_shader(path);
    char diag[1536] = "";
    if (gl_renderer_post_shader_debug(diag, int(sizeof diag)) <= 0)
        return send_error(id, "post shader diagnostics exceed response capacity");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"loaded\":%d,%s}", id, gl_renderer_post_shader_loaded(), diag);
}

void handle_bloom(int32_t id, const char* line) {
    const double strength = fraction(line, "strength", -1.0);
    const double threshold = fraction(line, "threshold", -1.0);
    BloomDebugInfo info{};
    // "time" asks for timed passes, which bloom does not have.
    gl_renderer_bloom_debug(float(strength), float(threshold), &info);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"strength\":%.3f,\"threshold\":%.3f,\"passes\":%llu,\"timed\":0,\"us_mean\":0.0,"
        "\"gen_timed\":0,\"gen_us_mean\":0.0,\"reused\":%llu}",
        id, double(info.strength), double(info.threshold), static_cast<unsigned long long>(info.bloom_runs),
        static_cast<unsigned long long>(info.passes_reused));
}

void handle_gl_interp(int32_t id, const char*) {
    int32_t enabled = 0, suspended = 0, flip = 0, flip_period = 0;
    uint32_t history = 0;
    double host_hz = 0.0, target_hz = 0.0;
    uint64_t swaps = 0, captures = 0, duplicates = 0;
    gl_renderer_interpolation_diag(&enabled, &suspended, &history, &host_hz, &target_hz, &swaps);
    gl_renderer_interpolation_source_diag(&flip, &flip_period, &captures, &duplicates);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"enabled\":%d,\"suspended\":%d,\"history\":%u,\"host_hz\":%.3f,\"target_hz\":%.3f,"
        "\"swaps\":%llu,\"source\":\"%s\",\"flip_period\":%d,\"captures\":%llu,\"duplicates\":%llu}",
        id, enabled, suspended, history, host_hz, target_hz, static_cast<unsigned long long>(swaps),
        flip != 0 ? "flip" : "vblank", flip_period, static_cast<unsigned long long>(captures),
        static_cast<unsigned long long>(duplicates));
}

namespace {

std::string diag_members() {
    uint32_t stale = 0;
    int32_t pending[5] = {};
    int32_t pack[5] = {};
    gl_renderer_diag(&stale, pending, pack);
    std::string text;
    debug_text_append(&text, "\"gpu_dirty\":%u,\"pending\":[%d,%d,%d,%d,%d],\"pack\":[%d,%d,%d,%d,%d]", stale,
                      pending[0], pending[1], pending[2], pending[3], pending[4], pack[0], pack[1], pack[2], pack[3],
                      pack[4]);
    return text;
}

}  // namespace

void handle_gl_fbo_peek(int32_t id, const char* line) {
    const int x = int(std::clamp<int64_t>(json_get_int(line, "x", 0), -1, 4096));
    const int y = int(std::clamp<int64_t>(json_get_int(line, "y", 0), -1, 4096));
    const int w = int(std::clamp<int64_t>(json_get_int(line, "w", 8), 1, 128));
    const int h = int(std::clamp<int64_t>(json_get_int(line, "h", 1), 1, 128));
    uint16_t pixels[128 * 128];
    if (x < 0 || y < 0 || x + w > 1024 || y + h > 512 || gl_renderer_fbo_peek(x, y, w, h, pixels) == 0)
        return send_error(id, "GL pipeline inactive or rect out of range");
    std::string text = debug_reply_head(id) + ",";
    debug_text_append(&text, "\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,%s,\"hex\":\"", x, y, w, h, diag_members().c_str());
    for (int i = 0; i < w * h; ++i) debug_text_append(&text, "%04x", pixels[i]);
    text += "\"}";
    debug_server_send_line(text.c_str());
}

void handle_gl_vram_diff(int32_t id, const char*) {
    uint32_t count = 0;
    int32_t box[4] = {1024, 512, -1, -1};
    int32_t where[8][2] = {};
    uint16_t values[8][2] = {};
    const uint32_t result = gl_renderer_vram_diff(&count, box, where, values);
    if (result == 0) return send_error(id, "GL pipeline inactive");
    if (count == 0) {
        box[0] = 1024, box[1] = 512, box[2] = -1, box[3] = -1;
    }
    std::string text = debug_reply_head(id) + ",";
    debug_text_append(&text, "\"mismatches\":%u,\"bbox\":[%d,%d,%d,%d],%s,\"samples_xy_fbo_cpu\":[", count, box[0],
                      box[1], box[2], box[3], diag_members().c_str());
    for (uint32_t i = 0; i + 1 < result && i < 8; ++i)
        debug_text_append(&text, "%s[%d,%d,\"0x%04X\",\"0x%04X\"]", i == 0 ? "" : ",", where[i][0], where[i][1],
                          values[i][0], values[i][1]);
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_gl_coh_ring(int32_t id, const char* line) {
    const int64_t n = std::clamp<int64_t>(json_get_int(line, "n", 200), 1, 8192);
    const int64_t frame_min = json_get_int(line, "frame_min", -1);
    const uint64_t total = gl_renderer_coh_total();
    const size_t limit = size_t(n) * 64;
    std::string text = debug_reply_head(id) + ",";
    debug_text_append(&text, "\"total\":%llu,\"events\":[", static_cast<unsigned long long>(total));
    const size_t head = text.size();
    bool first = true;
    for (uint64_t i = total > uint64_t(n) ? total - uint64_t(n) : 0; i < total; ++i) {
        if (text.size() - head + 64 > limit) break;
        GlCohEvent event{};
        if (gl_renderer_coh_get(i, &event) == 0) continue;
        if (frame_min >= 0 && int64_t(event.frame) < frame_min) continue;
        debug_text_append(&text, "%s[%llu,%u,\"%s\",%d,%d,%d,%d]", first ? "" : ",",
                          static_cast<unsigned long long>(i), event.frame, coh_kind(event.kind), event.x0, event.y0,
                          event.x1, event.y1);
        first = false;
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_gl_present_ring(int32_t id, const char* line) {
    const int64_t n = std::clamp<int64_t>(json_get_int(line, "n", 300), 1, 4096);
    const uint64_t total = gl_renderer_pres_total();
    const size_t limit = size_t(n) * 112;
    std::string text = debug_reply_head(id) + ",";
    debug_text_append(&text, "\"total\":%llu,\"now_ms\":%u,\"events\":[", static_cast<unsigned long long>(total),
                      unsigned(SDL_GetTicks()));
    const size_t head = text.size();
    bool first = true;
    for (uint64_t i = total > uint64_t(n) ? total - uint64_t(n) : 0; i < total; ++i) {
        if (text.size() - head + 64 > limit) break;
        GlPresentRecord r{};
        if (gl_renderer_pres_get(i, &r) == 0) continue;
        debug_text_append(&text, "%s[%llu,%u,\"%s\",%u,[%d,%d,%d,%d],[%d,%d,%d,%d],[%u,%u,%u],%u,[%u,%u,%u,%u]]",
                          first ? "" : ",", static_cast<unsigned long long>(i), r.frame, present_kind(r.type),
                          r.ticks_ms, r.src_x, r.src_y, r.src_w, r.src_h, r.view_x, r.view_y, r.view_w, r.view_h, r.r,
                          r.g, r.b, r.gl_error, r.vram_r, r.vram_g, r.vram_b, r.vram_read);
        first = false;
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_frame_perf(int32_t id, const char*) {
    double all[18] = {}, wide[18] = {}, narrow[18] = {};
    gl_renderer_perf_aggregate(-1, all);
    gl_renderer_perf_aggregate(1, wide);
    gl_renderer_perf_aggregate(0, narrow);
    if (all[0] < 1.0)
        return send_error(id, "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)");
    const double wide_per_prim = wide[9] > 0.0 ? wide[5] * 1000.0 / wide[9] : 0.0;
    const double canon = std::max(0.0, wide[5] - wide[10]);
    const double mirror_pass = wide[12] > 0.0 ? wide[10] * 1000.0 / wide[12] : 0.0;
    const double narrow_per_prim = narrow[9] > 0.0 ? narrow[5] * 1000.0 / narrow[9] : 0.0;
    double tex_frac = 0.0;
    gl_renderer_perf_prim_split(&tex_frac);
    uint64_t batch[9] = {};
    gl_renderer_batch_diag(batch);
    std::string text = debug_reply_head(id) + ",";
    debug_text_append(&text, "\"samples\":%d,\"wide_frames\":%d,\"frames_4_3\":%d,\"tex_frac\":%.3f,\"ws_ablate\":%d,"
                             "\"batch_diag\":[",
                      int(all[0]), int(wide[0]), int(narrow[0]), tex_frac, gl_renderer_get_ws_ablate());
    for (int i = 0; i < 9; ++i)
        debug_text_append(&text, "%s%llu", i == 0 ? "" : ",", static_cast<unsigned long long>(batch[i]));
    debug_text_append(&text,
                      "],\"all\":{\"total_ms_avg\":%.3f,\"total_ms_max\":%.3f,\"emu_cpu_ms_avg\":%.3f,"
                      "\"present_wall_ms_avg\":%.3f,\"scene_gpu_ms_avg\":%.3f,\"scene_gpu_ms_max\":%.3f,"
                      "\"present_gpu_ms_avg\":%.3f,\"present_gpu_ms_max\":%.3f,\"prims_avg\":%.0f}",
                      all[1], all[2], all[3], all[4], all[5], all[6], all[7], all[8], all[9]);
    debug_text_append(&text,
                      ",\"wide_16_9\":{\"n\":%d,\"total_ms_avg\":%.3f,\"emu_cpu_ms_avg\":%.3f,\"scene_gpu_ms_avg\":%.3f,"
                      "\"scene_gpu_ms_max\":%.3f,\"present_gpu_ms_avg\":%.3f,\"prims_avg\":%.0f,\"per_prim_us\":%.3f,"
                      "\"mirror_gpu_ms_avg\":%.3f,\"mirror_gpu_ms_max\":%.3f,\"canon_gpu_ms_avg\":%.3f,"
                      "\"mirror_passes_avg\":%.1f,\"mirror_pass_us\":%.3f,\"cpu_flush_ms_avg\":%.3f,"
                      "\"cpu_wide_ms_avg\":%.3f,\"batches_avg\":%.1f,\"wide_sets_avg\":%.1f,\"fbo_creates_avg\":%.2f}",
                      int(wide[0]), wide[1], wide[3], wide[5], wide[6], wide[7], wide[9], wide_per_prim, wide[10],
                      wide[11], canon, wide[12], mirror_pass, wide[13], wide[14], wide[15], wide[16], wide[17]);
    debug_text_append(&text,
                      ",\"a4_3\":{\"n\":%d,\"total_ms_avg\":%.3f,\"emu_cpu_ms_avg\":%.3f,\"scene_gpu_ms_avg\":%.3f,"
                      "\"scene_gpu_ms_max\":%.3f,\"present_gpu_ms_avg\":%.3f,\"prims_avg\":%.0f,\"per_prim_us\":%.3f,"
                      "\"cpu_flush_ms_avg\":%.3f,\"batches_avg\":%.1f}}",
                      int(narrow[0]), narrow[1], narrow[3], narrow[5], narrow[6], narrow[7], narrow[9],
                      narrow_per_prim, narrow[13], narrow[15]);
    debug_server_send_line(text.c_str());
}

void handle_batch_sites(int32_t id, const char*) {
    std::string text = debug_reply_head(id) + ",";
    for (int table = 0; table < 2; ++table) {
        int sites[128] = {};
        uint64_t counts[128] = {};
        const int n = gl_renderer_batch_sites(table, sites, counts, 128);
        text += table == 0 ? "\"tex\":[" : ",\"flat\":[";
        for (int i = 0; i < n && text.size() < 8128; ++i)
            debug_text_append(&text, "%s[%d,%llu]", i == 0 ? "" : ",", sites[i],
                              static_cast<unsigned long long>(counts[i]));
        text += "]";
    }
    text += "}";
    debug_server_send_line(text.c_str());
}

void handle_fmv_hd(int32_t id, const char*) {
    char fragment[512] = "";
    gl_renderer_fmv_hd_debug_json(fragment, int32_t(sizeof fragment));
    // The status comes as one object: its members go after "ok":true.
    std::string members = fragment;
    if (members.size() >= 2 && members.front() == '{' && members.back() == '}')
        members = members.substr(1, members.size() - 2);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}", id, members.empty() ? "" : ",", members.c_str());
}

// The tracked replacement-texture uploads covering VRAM point (x, y).
void handle_hd_uploads(int32_t id, const char* line) {
    static char uploads[16384];
    const int64_t x = json_get_int(line, "x", 0), y = json_get_int(line, "y", 0);
    const int count = gpu_hd_textures_debug_uploads_at(int(std::clamp<int64_t>(x, -1, 1024)),
                                                       int(std::clamp<int64_t>(y, -1, 512)), uploads, sizeof uploads);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d,\"uploads\":[%s]}", id, count, uploads);
}
