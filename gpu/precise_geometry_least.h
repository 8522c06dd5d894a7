// Stand-in until precise geometry's shadows and precision epochs are built: the services the GPU's
// enhancement switches, projective scope and triangle preparation call (gpu/pgxp and gpu/gte own them).
#pragma once

#include <cstdint>

extern "C" {

// Caller-owned record of an open projective scope.
struct PgxpProjectiveScope {
    int32_t was_enabled;
    int32_t saved_cpu_mode;
    int32_t open;
};

// One vertex of a drawn triangle as the triangle detail ring records it.
struct PgxpTriangleVertexDetail {
    int32_t precise;
    int32_t word_index;
    int32_t x, y;
    uint32_t word;
    int32_t precise_x, precise_y;
    uint32_t z;
};

void pgxp_set_enabled(int on);
void pgxp_set_projection_tracking(int on);
int pgxp_projective_scope_begin(PgxpProjectiveScope* scope);
void pgxp_projective_scope_end(PgxpProjectiveScope* scope);
int gte_geometry_correction_enabled(void);
// Verdict 2 (shadow), 1 (geometry-correction table) or 0 (native); outputs are 16.16 and the depth.
int pgxp_get_precise_vertex(uint32_t address, uint32_t word, int32_t x, int32_t y, int32_t* out_x, int32_t* out_y,
                            uint32_t* out_z);
float pgxp_get_unclamped_depth(uint32_t address, uint32_t word);
// 1 with the word's 16.16 position and depth on a full hit.
int gte_precision_load_word(uint32_t address, uint32_t word, int32_t* x, int32_t* y, uint32_t* z);
void pgxp_note_triangle(int precise_vertices);
void pgxp_note_triangle_detail(uint32_t frame, uint32_t packet, uint32_t opcode,
                               const PgxpTriangleVertexDetail* vertices);

}  // extern "C"
