// Precise-geometry commands: the geometry and texture corrections, the PGXP engine's settings,
// rings and shadows, and the precise NCLIP statistics. The triangle ring and the OpenGL renderer's
// precise-depth statistics are live; the other replies still read the engine as idle (settings
// off, store ring never armed, shadows and misses empty, counters 0).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "debug/command_handlers.h"
#include "debug/handler_helpers.h"
#include "debug/reply_buffer.h"
#include "debug/request_fields.h"
#include "gpu/pgxp/pgxp.h"
#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/widescreen/ws_config.h"

namespace {

using ull = unsigned long long;

// The engine's settings, then the first 27 counters of its block, as "geom_correction" lists them.
const char kPgxpIdle[] =
    "\"pgxp\":{\"enabled\":0,\"cpu_mode\":0,\"tolerance\":0.000,\"position_fallback\":0,\"preserve_projection\":0,"
    "\"culling\":0,\"lookups\":0,\"dataflow_hit\":0,\"fallback_hit\":0,\"native\":0,\"value_mismatch\":0,"
    "\"trunc_reject\":0,\"tolerance_reject\":0,\"depth_only\":0,\"w_valid\":0,\"produced\":0,\"swc2_stores\":0,"
    "\"ppp_produced\":0,\"ppp_window_fallback\":0,\"tri_precise\":0,\"tri_mixed\":0,\"tri_native\":0,"
    "\"rect_bypass\":0,\"rect_partial\":0,\"nclip_precise\":0,\"nclip_disagree\":0,\"nclip_corrected\":0,"
    "\"word\":{\"lookups\":0,\"hit\":0,\"untracked\":0,\"mismatch\":0,\"partial\":0,\"no_z\":0}}";

}  // namespace

void handle_geom_correction(int32_t id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"geometry_correction\":0,\"texture_correction\":0,\"geometry_vertex_hits\":0,"
        "\"perspective_triangles\":0,\"texcorr\":{\"attempts\":0,\"armed\":0,\"no_correction\":0,\"no_source\":0,"
        "\"no_depth\":0},\"lookups\":0,\"miss_unrecorded\":0,\"miss_ambiguous\":0,%s}",
        id, kPgxpIdle);
}

// The settings have nothing to apply to; the reply reads them back with the renderer's depth state.
void handle_pgxp(int32_t id, const char*) {
    uint64_t tris = 0, clears = 0, seams = 0;
    gl_renderer_pgxp_render_stats(&tris, &clears, &seams);
    uint64_t reasons[5] = {};
    gl_renderer_pgxp_depth_clear_reasons(reasons);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"enabled\":0,\"cpu_mode\":0,\"tolerance\":0.000,\"position_fallback\":0,"
        "\"preserve_projection\":0,\"culling\":0,\"suppress\":0,\"active\":0,\"depth_buffer\":%d,\"depth_tris\":%llu,"
        "\"depth_clears\":%llu,\"seam_tris\":%llu,\"depth_clear_reasons\":{\"config\":%llu,\"area\":%llu,"
        "\"fill\":%llu,\"threshold\":%llu,\"present\":%llu}}",
        id, gl_renderer_get_pgxp_depth(), ull(tris), ull(clears), ull(seams), ull(reasons[0]), ull(reasons[1]),
        ull(reasons[2]), ull(reasons[3]), ull(reasons[4]));
}

namespace {

constexpr size_t kTriRecordBytes = 80;

uint64_t le(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

struct TriFilter {
    int64_t frame, pass, x0, y0, x1, y1;
    bool box;
};

bool tri_selected(const uint8_t* r, const TriFilter& f) {
    if (f.frame >= 0 && uint64_t(f.frame) != le(r + 8, 4)) return false;
    if (f.pass >= 0 && uint8_t(f.pass) != r[17]) return false;
    if (!f.box) return true;
    for (int i = 0; i < 3; ++i) {
        const uint8_t* v = r + 20 + 20 * i;
        const int64_t x = int16_t(le(v + 5, 2)), y = int16_t(le(v + 7, 2));
        if (f.x0 <= x && x <= f.x1 && f.y0 <= y && y <= f.y1) return true;
    }
    return false;
}

void put_tri(char* out, size_t size, size_t* len, const uint8_t* r, bool first) {
    debug_text_put(out, size, len, "%s{\"seq\":%llu,\"f\":%u,\"a\":\"0x%08X\",\"op\":\"0x%02X\",\"pass\":%u,\"v\":[",
                   first ? "" : ",", ull(le(r, 8)), unsigned(le(r + 8, 4)), unsigned(le(r + 12, 4)), unsigned(r[16]),
                   unsigned(r[17]));
    for (int i = 0; i < 3; ++i) {
        const uint8_t* v = r + 20 + 20 * i;
        debug_text_put(out, size, len, "%s[%u,\"0x%08X\",%d,%d,%d,%d,%u,%u]", i == 0 ? "" : ",", unsigned(v[0]),
                       unsigned(le(v + 1, 4)), int(int16_t(le(v + 5, 2))), int(int16_t(le(v + 7, 2))),
                       int(int32_t(le(v + 9, 4))), int(int32_t(le(v + 13, 4))), unsigned(v[17]),
                       unsigned(le(v + 18, 2)));
    }
    debug_text_put(out, size, len, "]}");
}

}  // namespace

// Walks the held records newest first, keeps up to "count" that pass the filters, lists them oldest first.
void handle_pgxp_tri_ring(int32_t id, const char* line) {
    const TriFilter f = {json_get_int(line, "frame", -1), json_get_int(line, "pass", -1),
                         json_get_int(line, "x0", -2048),  json_get_int(line, "y0", -2048),
                         json_get_int(line, "x1", 2047),   json_get_int(line, "y1", 2047),
                         std::strstr(line, "\"x0\"") != nullptr};
    const int64_t count = std::clamp<int64_t>(json_get_int(line, "count", 4096), 1, 16384);
    const void* base = nullptr;
    uint32_t capacity = 0;
    const uint64_t total = pgxp_tri_ring(&base, &capacity);
    const uint64_t held = base != nullptr ? std::min<uint64_t>(total, capacity) : 0;

    const size_t size = size_t(count) * 400 + 256;
    const std::unique_ptr<const uint8_t*[]> kept(new (std::nothrow) const uint8_t*[size_t(count)]);
    const std::unique_ptr<char, decltype(&std::free)> out(static_cast<char*>(std::malloc(size)), &std::free);
    if (!kept || !out) return send_error(id, "oom");
    const auto* ring = static_cast<const uint8_t*>(base);
    int64_t n = 0;
    for (uint64_t i = 0; i < held && n < count; ++i) {
        const uint8_t* r = ring + kTriRecordBytes * ((total - 1 - i) % capacity);
        if (tri_selected(r, f)) kept[n++] = r;
    }
    size_t len = 0;
    debug_text_put(out.get(), size, &len, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%lld,\"tris\":[", id,
                   ull(total), static_cast<long long>(n));
    for (int64_t k = n - 1; k >= 0; --k) put_tri(out.get(), size, &len, kept[k], k == n - 1);
    debug_text_put(out.get(), size, &len, "]}");
    debug_server_send_line(out.get());
}

// The engine is never armed, so its store ring is never allocated.
void handle_pgxp_store_ring(int32_t id, const char*) {
    send_error(id, "pgxp store ring not allocated (engine never armed)");
}

void handle_pgxp_shadow(int32_t id, const char*) { debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slots\":[]}", id); }

void handle_pgxp_miss_ring(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"entries\":[]}", id);
}
