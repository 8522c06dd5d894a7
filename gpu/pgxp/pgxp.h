// Precise geometry (PGXP): sub-pixel shadows of guest words, registers and GTE registers, their
// settings, invalidation, word-shadow capture and diagnostics.
#pragma once

#include <cstdint>

extern "C" {

// The shadow of one 32-bit guest word.
struct PGXPValue {
    int32_t x;  // low half-word, 16.16
    int32_t y;  // high half-word, 16.16
    uint16_t z;
    uint16_t flags;
    uint32_t value;
    uint32_t generation;
    float projection[4];
};
static_assert(sizeof(PGXPValue) == 36, "nine 32-bit words");

// The double shadow of a register in CPU mode.
struct PGXPScalar {
    double precise;
    uint32_t value;
    uint32_t generation;
};

enum : uint16_t {
    PGXP_X_VALID = 0x01,
    PGXP_Y_VALID = 0x02,
    PGXP_Z_VALID = 0x04,
    PGXP_PROJECTION = 0x08,
    PGXP_X_ROUNDED = 0x10,
    PGXP_Y_ROUNDED = 0x20,
    PGXP_UNCLAMPED = 0x40,
};

// A captured word shadow, 44 bytes.
struct PGXPWordShadow {
    uint32_t address;
    uint32_t value;
    uint32_t generation;
    uint32_t live;
    int32_t x, y;
    uint16_t z, flags;
    float projection[4];
};
static_assert(sizeof(PGXPWordShadow) == 44, "44-byte record");

// Opened and closed by the GPU around projective rendering.
struct PgxpProjectiveScope {
    int32_t was_enabled;
    int32_t saved_cpu_mode;
    int32_t open;
};

// One vertex of a prepared triangle, as the GPU hands it to the triangle ring.
struct PgxpTriangleVertexDetail {
    int32_t precise;
    int32_t word_index;
    int32_t x, y;  // decoded native position
    uint32_t word;
    int32_t precise_x, precise_y;  // 16.16
    uint32_t z;
};

// Operands and results of one MVMVA, handed over after its three rows.
struct PGXPMvmvaRecord {
    int32_t mx, v, cv, sf;
    int16_t matrix[9];  // elements as used, row by row
    int16_t vx, vy, vz;
    int64_t translation[3];  // already shifted left 12; 0 for cv 3, the far colour for cv 2
    int32_t mac[3];
    int32_t ir[3];
    uint32_t flag;
};

// Settings.
void pgxp_set_enabled(int on);
int pgxp_enabled(void);
int pgxp_active(void);
void pgxp_set_cpu_mode(int on);
int pgxp_cpu_mode(void);
void pgxp_set_projection_tracking(int on);
int pgxp_projection_tracking(void);
void pgxp_set_tolerance(float tolerance);
float pgxp_tolerance(void);
void pgxp_set_position_fallback(int on);
int pgxp_position_fallback(void);
void pgxp_set_preserve_projection(int on);
int pgxp_preserve_projection(void);
void pgxp_set_culling(int on);
int pgxp_culling(void);

// Invalidation and suppression.
void pgxp_invalidate_all(void);
void pgxp_suppress_begin(void);
void pgxp_suppress_end(void);

// Projective scope: begin returns 1 when it opened the scope.
int pgxp_projective_scope_begin(PgxpProjectiveScope* scope);
void pgxp_projective_scope_end(PgxpProjectiveScope* scope);

// Word-shadow capture and restore (restores only inside a checkpoint); 1 on success.
int pgxp_capture_word_shadow(uint32_t address, uint32_t value, PGXPWordShadow* out);
int pgxp_restore_word_shadow(uint32_t address, uint32_t value, const PGXPWordShadow* record);
int pgxp_restore_relocated_word_shadow(uint32_t address, uint32_t value, const PGXPWordShadow* record);

// Diagnostics.
void pgxp_get_stats(uint64_t* out27);
void pgxp_note_rect_bypass(int bypass);
void pgxp_note_nclip(int disagree, int corrected);
void pgxp_note_triangle(int precise_vertices);
// Appends an 80-byte record to the triangle ring: sequence (u64), frame, packet address (u32), opcode,
// pass (u8), 2 spare bytes, then per vertex 20 bytes: precise (u8), word (u32), x and y (i16),
// precise x and y (i32), word index (u8), z (u16).
void pgxp_note_triangle_detail(uint32_t frame, uint32_t packet, uint32_t opcode,
                               const PgxpTriangleVertexDetail* vertices);
uint64_t pgxp_tri_ring(const void** base, uint32_t* capacity);
uint64_t pgxp_store_ring(const void** base, uint32_t* capacity);
uint64_t pgxp_word_miss_ring(const void** base, uint32_t* capacity);
int pgxp_debug_shadow(int kind, uint32_t key, int* live, uint32_t* value, uint32_t* flags, int32_t* x, int32_t* y,
                      uint32_t* z);

// Test accessors.
uint32_t pgxp_test_generation(void);
void pgxp_test_set_generation(uint32_t generation);
uint32_t pgxp_test_suppress_depth(void);
int pgxp_test_active(void);
void pgxp_test_seed_gte_sxy(int index, uint32_t value, int32_t x, int32_t y, uint32_t z, int live);
int pgxp_test_get_gte_sxy(int index, uint32_t* value, int32_t* x, int32_t* y, uint32_t* z, int* live);

// GTE side.
void pgxp_gte_reg_written(uint32_t reg, uint32_t value);
void pgxp_gte_op_end(uint32_t command);
void pgxp_gte_push_sxy(int32_t x, int32_t y, uint32_t depth, uint32_t sxy2);
void pgxp_gte_mark_unclamped(uint32_t depth);
void pgxp_gte_set_projection(float a, float b, float c, float d);
void pgxp_gte_mvmva(const PGXPMvmvaRecord* record);
int pgxp_gte_nclip_precise(uint32_t sxy0, uint32_t sxy1, uint32_t sxy2, int64_t* area);
int pgxp_get_gte_sxy(int index, int32_t* x, int32_t* y);
int pgxp_get_gte_sxy_checked(int index, uint32_t word, int check, int32_t* x, int32_t* y);
int pgxp_get_gte_projection(int index, uint32_t word, float* out4);
int pgxp_load_projection(uint32_t address, uint32_t word, float* out4);
int pgxp_store_gte_reg(uint32_t address, uint32_t reg);
int pgxp_store_flagged_gte_sxy(uint32_t address, uint32_t reg, uint32_t register_word, uint32_t stored_word);
int pgxp_project_precise(int64_t mac1, int64_t mac2, int64_t mac3, int shift, int32_t ir1, int32_t ir2, uint32_t sz3,
                         uint16_t h, int32_t ofx, int32_t ofy, int32_t numerator, int32_t denominator, int32_t* x,
                         int32_t* y);
int pgxp_ppp_accept(int32_t x, int32_t y, uint32_t sxy2);

// GPU side: verdict 2 dataflow, 1 geometry-correction table, 0 native.
int pgxp_get_precise_vertex(uint32_t address, uint32_t word, int32_t xi, int32_t yi, int32_t* x, int32_t* y,
                            uint32_t* depth);
int pgxp_probe_precise_vertex(uint32_t address, uint32_t word, int32_t xi, int32_t yi);
float pgxp_get_unclamped_depth(uint32_t address, uint32_t word);
int pgxp_load_precise_word(uint32_t address, uint32_t word, int32_t* x, int32_t* y, uint32_t* depth);

}  // extern "C"
