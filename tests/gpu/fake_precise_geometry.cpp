// Scripted precise geometry for GPU tests.
#include "fake_precise_geometry.h"

static FakePreciseGeometry s_fake;

FakePreciseGeometry& fake_pgxp() { return s_fake; }
void fake_pgxp_reset() { s_fake = FakePreciseGeometry{}; }

extern "C" void pgxp_set_enabled(int on) {
    s_fake.enabled = on;
    s_fake.enable_calls.push_back(on);
}

extern "C" void pgxp_set_projection_tracking(int on) { s_fake.tracking = on; }

extern "C" int pgxp_projective_scope_begin(PgxpProjectiveScope* scope) {
    s_fake.scope_begins++;
    if (!s_fake.scope_answer) return 0;
    scope->open = 1;
    return 1;
}

extern "C" void pgxp_projective_scope_end(PgxpProjectiveScope* scope) {
    s_fake.scope_ends++;
    scope->open = 0;
}

extern "C" int gte_geometry_correction_enabled(void) { return s_fake.geometry_correction; }

extern "C" int pgxp_get_precise_vertex(uint32_t address, uint32_t word, int32_t, int32_t, int32_t* out_x,
                                       int32_t* out_y, uint32_t* out_z) {
    s_fake.vertex_lookups++;
    auto it = s_fake.vertices.find({address, word});
    if (it == s_fake.vertices.end() || it->second.verdict == 0) return 0;
    *out_x = it->second.x;
    *out_y = it->second.y;
    *out_z = it->second.z;
    return it->second.verdict;
}

extern "C" float pgxp_get_unclamped_depth(uint32_t address, uint32_t word) {
    auto it = s_fake.unclamped.find({address, word});
    return it == s_fake.unclamped.end() ? 0.0f : it->second;
}

extern "C" int gte_precision_load_word(uint32_t address, uint32_t word, int32_t* x, int32_t* y, uint32_t* z) {
    auto it = s_fake.loads.find({address, word});
    if (it == s_fake.loads.end()) return 0;
    *x = it->second.x;
    *y = it->second.y;
    *z = it->second.z;
    return 1;
}

extern "C" void pgxp_note_triangle(int precise_vertices) { s_fake.triangle_notes.push_back(precise_vertices); }

extern "C" void pgxp_note_triangle_detail(uint32_t, uint32_t packet, uint32_t,
                                          const PgxpTriangleVertexDetail* vertices) {
    s_fake.detail_packets.push_back(packet);
    s_fake.triangle_details.emplace_back(vertices, vertices + 3);
}
