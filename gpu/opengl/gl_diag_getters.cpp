// OpenGL renderer: read-only diagnostic getters of counters and of the coherence event ring.
#include <algorithm>

#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/textured/gl_textured.h"
#include "gpu/opengl/textured/gl_textured_batch.h"
#include "gpu/opengl/textured/gl_textured_depth.h"
#include "gpu/opengl/textured/gl_textured_seam.h"

namespace {
uint64_t s_wide_recovered = 0;
}

uint64_t gl_wide_recovered_triangles(void) { return s_wide_recovered; }

extern "C" {

void gl_renderer_readback_diag(uint64_t out[2]) {
    out[0] = g_gl_coh.readbacks;
    out[1] = g_gl_coh.cpu_rects;
}

void gl_renderer_note_wide_triangle_recovery(int recovered) {
    if (rth_record_mode()) {
        if (void* payload = rt_cmd_begin(29, 0, 4)) {
            const int32_t flag = recovered;
            std::copy_n(reinterpret_cast<const char*>(&flag), 4, static_cast<char*>(payload));
            rt_cmd_commit();
        }
        return;
    }
    if (recovered && gl_ready() && wide_target_active()) ++s_wide_recovered;
}

uint64_t gl_renderer_coh_total(void) {
    gl_acquire("coh_total");
    return g_gl_coh.coh_total;
}

int gl_renderer_coh_get(uint64_t index, GlCohEvent* out) {
    gl_acquire("coh_get");
    const uint64_t total = g_gl_coh.coh_total;
    if (out == nullptr || index >= total || total - index > kCohRingSize) return 0;
    *out = g_gl_coh.coh_ring[index & (kCohRingSize - 1)];
    return 1;
}

void gl_renderer_pgxp_depth_clear_reasons(uint64_t out[5]) {
    gl_acquire("pgxp_depth_clear_reasons");
    const GlDepthCounters c = depth_counters();
    std::copy_n(c.clears_by_reason, 5, out);
}

void gl_renderer_pgxp_render_stats(uint64_t* tested, uint64_t* clears, uint64_t* seams) {
    gl_acquire("pgxp_render_stats");
    const GlDepthCounters c = depth_counters();
    if (tested) *tested = c.tested;
    if (clears) *clears = c.clears;
    if (seams) *seams = seam_expansion_count();
}

void gl_renderer_batch_diag(uint64_t out[9]) {
    gl_acquire("batch_diag");
    out[0] = tex_batch_flush_count();
    for (int reason = 0; reason < 8; ++reason) out[1 + reason] = tex_batch_break_count(reason);
}

int gl_renderer_batch_sites(int table, int* sites, uint64_t* counts, int n) {
    gl_acquire("batch_sites");
    if (n < 1) return 0;
    const GlSiteEntry* t = g_gl_sites[table == 0 ? 0 : 1];
    int used = 0;
    for (int i = 0; i < kSiteTable && used < n; ++i) {
        if (t[i].site == 0) continue;
        sites[used] = static_cast<int>(t[i].site);
        counts[used] = t[i].count;
        ++used;
    }
    return used;
}

}  // extern "C"
