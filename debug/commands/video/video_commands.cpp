// Video commands: the resolution picture, live resolution changes, dynamic resolution and its
// VRAM self-test.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/server/json_text.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "debug/server/video_hooks.h"
#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/hd_textures/hd_textures_session.h"
#include "gpu/opengl/resolution/gl_dynres.h"
#include "gpu/opengl/presenting/gl_readback.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/vram.h"

namespace {

DebugVideoHooks s_hooks{};

constexpr int64_t kAbsent = -1000000;

const char* backend_name(int backend) {
    if (backend == 1) return "opengl";
    if (backend == 2) return "vulkan";
    return "software";
}

// FNV-1a over VRAM, low byte then high byte of each pixel, row by row.
uint64_t vram_hash() {
    gl_renderer_sync_cpu();
    uint64_t hash = 1469598103934665603ull;
    for (uint32_t y = 0; y < 512; ++y) {
        for (uint32_t x = 0; x < 1024; ++x) {
            const uint16_t pixel = gpu_vram_peek(x, y);
            hash = (hash ^ (pixel & 0xFFu)) * 0x100000001B3ull;
            hash = (hash ^ (pixel >> 8)) * 0x100000001B3ull;
        }
    }
    return hash;
}

}  // namespace

void debug_set_video_hooks(const DebugVideoHooks* hooks) { s_hooks = hooks != nullptr ? *hooks : DebugVideoHooks{}; }

const DebugVideoHooks& debug_video_hooks(void) { return s_hooks; }

void handle_video_info(int32_t id, const char*) {
    int dynamic = 0, level = 0, floor = 0;
    if (s_hooks.dynres_summary != nullptr) s_hooks.dynres_summary(&dynamic, &level, &floor, nullptr);
    int32_t preset = 0, reference_lines = 0, requested = 0, hidpi = 0, window_w = 0, window_h = 0, drawable_w = 0,
            drawable_h = 0;
    if (s_hooks.resolution_info != nullptr)
        s_hooks.resolution_info(&preset, &reference_lines, &requested, &hidpi, &window_w, &window_h, &drawable_w,
                                &drawable_h);
    GlScaleInfo gl{};
    const int gl_active = gl_renderer_scale_info(&gl);
    GpuDisplayInfo display{};
    gpu_get_display_info(&display);
    const int effective = gr_scale();
    const uint32_t lines = display.height * uint32_t(effective > 0 ? effective : 1);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"dynamic\":%d,\"level\":%d,\"floor\":%d,\"alloc_scale\":%d,\"backend\":\"%s\","
        "\"preset\":%d,\"reference_lines\":%d,\"requested_scale\":%d,\"effective_scale\":%d,\"texture_filter\":%d,"
        "\"internal_lines\":%u,\"gl\":%d,\"gl_max_dim\":%d,\"gl_max_scale\":%d,\"gl_swap_interval\":%d,"
        "\"gl_clamp_reason\":%d,\"gl_alloc_retries\":%d,\"gl_budget_mib\":%d,\"fbo_w\":%d,\"fbo_h\":%d,"
        "\"hidpi_window\":%d,\"window_w\":%d,\"window_h\":%d,\"drawable_w\":%d,\"drawable_h\":%d,\"display_x\":%u,"
        "\"display_y\":%u,\"display_w\":%u,\"display_h\":%u,\"hr_scale\":%d,\"windowed\":%d,\"hires_window_x\":%d,"
        "\"hires_window_w\":%d,\"hires_fbo_w\":%d,\"hires_fbo_h\":%d,\"hires_window_grows\":%d,"
        "\"hires_window_tiles\":%d,\"hires_window_mib\":%d}",
        id, dynamic, level, floor, gl_active != 0 ? gl.surface_scale : 0, backend_name(gr_backend()), preset,
        reference_lines, requested, effective, gr_texture_filter(), lines > 0 ? lines : 1u, gl_active, gl.gpu_limit,
        gl.largest_scale, gl_renderer_get_swap_interval(), gl.clamp_reasons, gl.surface_retries, gl.budget_mib,
        gl.surface_width, gl.surface_height, hidpi, window_w, window_h, drawable_w, drawable_h, display.x, display.y,
        display.width, display.height, gl.internal_scale, gl.hires_window, gl.tile_x0, gl.tile_width,
        gl.tile_out_width, gl.tile_height, gl.tile_allocations, gl.tile_count, gl.tiles_mib);
}

void handle_video_set(int32_t id, const char* line) {
    const int64_t ir = json_get_int(line, "internal_resolution", kAbsent);
    const int64_t ss = json_get_int(line, "supersample", kAbsent);
    if (ir == kAbsent && ss == kAbsent) return send_error(id, "video_set needs internal_resolution and/or supersample");
    if (ir != kAbsent && !(ir == -2 || ir == -1 || ir == 1 || (ir >= 2 && ir <= 8640)))
        return send_error(id, "invalid internal_resolution (1 native, -1 match display, -2 auto, 2..8640 lines)");
    if (ss != kAbsent && (ss < 1000 || ss > 4000)) return send_error(id, "invalid supersample (1000..4000 thousandths)");
    if (s_hooks.video_current == nullptr || s_hooks.video_apply == nullptr || s_hooks.resolution_applied == nullptr)
        return send_error(id, "not available");
    int32_t cur_ir = 0, cur_ss = 0;
    s_hooks.video_current(&cur_ir, &cur_ss);
    if (ir != kAbsent) cur_ir = int32_t(ir);
    if (ss != kAbsent) cur_ss = int32_t(ss);
    const unsigned restart = unsigned(s_hooks.video_apply(cur_ir, cur_ss));
    int32_t applied_ir = 0, applied_ss = 0;
    int live = 0, pending = 0;
    s_hooks.resolution_applied(&applied_ir, &applied_ss, &live, &pending);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"restart\":%u,\"internal_resolution\":%d,\"supersample\":%d,"
        "\"applied_internal_resolution\":%d,\"applied_supersample\":%d,\"live_capable\":%d,\"restart_pending\":%d}",
        id, restart, cur_ir, cur_ss, applied_ir, applied_ss, live, pending);
}

void handle_dynres(int32_t id, const char*) {
    if (s_hooks.dynres_status_json == nullptr) return send_error(id, "not available");
    char text[2048] = "";
    s_hooks.dynres_status_json(text, sizeof text);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, text);
}

void handle_dynres_force(int32_t id, const char* line) {
    const int64_t scale = json_get_int(line, "scale", -1);
    if (scale < 0) return send_error(id, "need scale (0 releases)");
    const int level = s_hooks.dynres_force != nullptr ? s_hooks.dynres_force(int(scale)) : -1;
    if (level < 0) return send_error(id, "dynamic resolution is not on");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"level\":%d,\"forced\":%d}", id, level, scale != 0 ? 1 : 0);
}

void handle_dynres_check(int32_t id, const char* line) {
    char seq[256];
    if (json_get_str(line, "seq", seq, sizeof seq) == nullptr) return send_error(id, "need seq");
    GlDynresStats stats{};
    gl_renderer_dynres_stats(&stats);
    if (stats.ceiling < 2) return send_error(id, "runtime scale steps are not available");
    const int restored = stats.current_scale;
    const uint64_t hash0 = vram_hash();
    int mismatches = 0;
    std::string steps = "[";
    for (char* token = seq; token != nullptr && steps.size() < 3936;) {
        char* comma = std::strchr(token, ',');
        if (comma != nullptr) *comma = '\0';
        const int to = std::atoi(token);
        const int ok = gl_renderer_step_internal_scale_now(to);
        gl_renderer_dynres_stats(&stats);
        const int same = vram_hash() == hash0 ? 1 : 0;
        if (same == 0) ++mismatches;
        char entry[160];
        std::snprintf(entry, sizeof entry, "%s{\"to\":%d,\"ok\":%d,\"level\":%d,\"same\":%d,\"ms\":%.3f,\"rects\":%d}",
                      steps.size() > 1 ? "," : "", to, ok, stats.current_scale, same, stats.last_ms, stats.rects);
        steps += entry;
        token = comma != nullptr ? comma + 1 : nullptr;
    }
    steps += "]";
    gl_renderer_step_internal_scale_now(restored);
    if (vram_hash() != hash0) ++mismatches;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"hash0\":\"%016llx\",\"mismatches\":%d,\"restored\":%d,\"steps\":%s}",
                          id, static_cast<unsigned long long>(hash0), mismatches, restored, steps.c_str());
}

namespace {

void send_hd_diag(int32_t id, const GpuHdTextureDiag& d) {
    const char* const no_yes[] = {"false", "true"};
    const int backend = gr_backend();
    using ull = unsigned long long;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"root\":\"%s\",\"active\":%s,\"replacements\":%s,\"dump\":%s,\"format\":%d,"
        "\"backend\":\"%s\",\"replacement_backend_supported\":%s,\"replacement_count\":%llu,\"draw_queries\":%llu,"
        "\"matched_draws\":%llu,\"ready_draws\":%llu,\"applied_draws\":%llu,\"dumped_textures\":%llu,"
        "\"pending_dump_sources\":%llu,\"composition_hits\":%llu,\"composition_builds\":%llu,"
        "\"composition_pixels\":%llu,\"gl_uploads\":%llu,\"gl_evictions\":%llu,\"decoded_images\":%llu,"
        "\"decode_evictions\":%llu,\"decoded_bytes\":%llu,\"diagnostic\":\"%s\"}",
        id, debug_json_escaped(d.root, 8191).c_str(), no_yes[d.active != 0], no_yes[d.replacements != 0],
        no_yes[d.dump != 0], d.format, backend_name(backend), no_yes[backend == 1], ull(d.replacement_count),
        ull(d.draw_queries), ull(d.matched_draws), ull(d.ready_draws), ull(d.applied_draws), ull(d.dumped_textures),
        ull(d.pending_dump_sources), ull(d.composition_hits), ull(d.composition_builds), ull(d.composition_pixels),
        ull(d.gl_uploads), ull(d.gl_evictions), ull(d.decoded_images), ull(d.decode_evictions), ull(d.decoded_bytes),
        debug_json_escaped(d.diagnostic, 4095).c_str());
}

}  // namespace

// Replacements reopen the pack with the switches wanted; dumping alone is switched on the open
// session, which a reload reopens on its own root.
void handle_hd_textures(int32_t id, const char* line) {
    GpuHdTextureDiag diag{};
    gpu_hd_textures_get_diag(&diag);
    const int64_t replacements = json_get_int(line, "replacements", -1);
    const int64_t dump = json_get_int(line, "dump", -1);
    const int64_t reload = json_get_int(line, "reload", 0);
    if (replacements == -1 && dump == -1 && reload == 0) return send_hd_diag(id, diag);
    if (replacements < -1 || replacements > 1 || dump < -1 || dump > 1)
        return send_error(id, "replacements and dump must be 0 or 1");
    if (diag.root[0] == '\0') return send_error(id, "no texture pack is configured; enable the mod and click Play");
    char error[512] = "";
    if (replacements >= 0) {
        const int want_dump = dump >= 0 ? int(dump) : diag.dump;
        // The root is copied: the session it points into ends when the pack reopens.
        const std::string root = diag.root;
        if (gpu_hd_textures_configure(root.c_str(), int(replacements), want_dump, error, sizeof error) == 0)
            return send_error(id, error);
    } else {
        if (dump >= 0) gpu_hd_textures_set_dump_enabled(int(dump));
        if (reload != 0 && gpu_hd_textures_reload(error, sizeof error) == 0) return send_error(id, error);
    }
    gpu_hd_textures_get_diag(&diag);
    send_hd_diag(id, diag);
}
