// Precise-geometry commands: the geometry and texture corrections, the PGXP engine's settings,
// rings and shadows, and the precise NCLIP statistics. The engine keeps no state yet (its hooks
// record nothing), so its settings read off, its rings and shadows empty and its counters 0; the
// OpenGL renderer's precise-depth statistics are live.
#include <cstdint>

#include "debug/command_handlers.h"
#include "debug/reply_buffer.h"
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

void handle_pgxp_tri_ring(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"count\":0,\"tris\":[]}", id);
}

// The engine is never armed, so its store ring is never allocated.
void handle_pgxp_store_ring(int32_t id, const char*) {
    send_error(id, "pgxp store ring not allocated (engine never armed)");
}

void handle_pgxp_shadow(int32_t id, const char*) { debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slots\":[]}", id); }

void handle_pgxp_miss_ring(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"entries\":[]}", id);
}

// The GTE keeps no precise NCLIP statistics and no exact mode: "reset" and "exact" change nothing.
void handle_nclip_stats(int32_t id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"enabled\":%d,\"exact\":0,\"hits\":0,\"fallbacks\":0,\"disagreements\":0,"
        "\"funcs\":[],\"sites\":[]}",
        id, gpu_ws_precise_nclip_enabled());
}
