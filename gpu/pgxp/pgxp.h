// Precise geometry: the GTE-side hooks and the suppression bracket.
#pragma once

#include <cstdint>

extern "C" {

// Operands and results of one MVMVA, handed over after its three rows.
struct PGXPMvmvaRecord {
    int32_t mx, v, cv, sf;
    int16_t matrix[9];     // elements as used, row by row
    int16_t vx, vy, vz;
    int64_t translation[3];  // already shifted left 12; 0 for cv 3, the far colour for cv 2
    int32_t mac[3];
    int32_t ir[3];
    uint32_t flag;
};

// A GTE data register (0..31) was written with value.
void pgxp_gte_reg_written(uint32_t reg, uint32_t value);
// A GTE command (its low 6 bits) has finished.
void pgxp_gte_op_end(uint32_t command);
// RTPS/RTPT pushed SXY2: its 16.16 screen sums, depth and the SXY2 word.
void pgxp_gte_push_sxy(int32_t x, int32_t y, uint32_t depth, uint32_t sxy2);
// MVMVA has finished its three rows.
void pgxp_gte_mvmva(const PGXPMvmvaRecord* record);

void pgxp_invalidate_all(void);
void pgxp_suppress_begin(void);
void pgxp_suppress_end(void);

}  // extern "C"
