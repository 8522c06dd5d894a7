// Motion sets: guest values a plugin tracks by address each guest frame, paired with the previous
// frame's and blended between the two for pictures drawn in between (matrices by quaternion
// interpolation, angles the shorter way round, everything else linearly).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The GTE matrix layout: rotation in 4.12 fixed point, rows, then the translation.
struct PSXMotionMatrix {
    int16_t rotation[9];
    int16_t padding;
    int32_t translation[3];
};
static_assert(sizeof(PSXMotionMatrix) == 32);
static_assert(offsetof(PSXMotionMatrix, translation) == 20);

// Kinds: 1 matrix, 2 matrix translation only, 3 three words, 4 three halfwords, 5 three 12-bit
// angles in halfwords, 6 one word, 7 a rotation alone.
enum {
    PSX_MOTION_MATRIX = 1,
    PSX_MOTION_TRANSLATION = 2,
    PSX_MOTION_VECTOR32 = 3,
    PSX_MOTION_VECTOR16 = 4,
    PSX_MOTION_ANGLES = 5,
    PSX_MOTION_WORD = 6,
    PSX_MOTION_ROTATION = 7,
};

struct PSXMotionLimits {
    double max_distance;  // per frame; not positive: no limit
    double max_angle;     // radians; not positive: pi
};

struct PSXMotionStats {
    uint32_t entries, pairs, rejected, unmatched;
    int32_t gap;
};

struct PSXMotionSet;

// FNV-1a over the twelve little-endian bytes of the three values, for caller tags.
uint32_t psx_motion_identity(uint32_t a, uint32_t b, uint32_t c);
PSXMotionSet* psx_motion_set_create(uint32_t capacity);
void psx_motion_set_destroy(PSXMotionSet* set);
void psx_motion_invalidate(PSXMotionSet* set);
void psx_motion_begin(PSXMotionSet* set, uint32_t frame_serial);
// Reads the value at once: 1 tracked; 0 for a bad kind, no frame begun or a full frame.
int psx_motion_track(PSXMotionSet* set, uint8_t kind, uint32_t address, uint32_t tag);
// Merges the frame's entries and pairs them with the previous frame's: the pair count.
uint32_t psx_motion_prepare(PSXMotionSet* set, const PSXMotionLimits* limits, PSXMotionStats* stats);
// Writes every pair blended at t back to guest memory.
void psx_motion_apply(PSXMotionSet* set, double t);
// One value in its guest form: 1 blended, 0 the current value (no pair, or not prepared), -1 none.
int psx_motion_blend_at(PSXMotionSet* set, uint8_t kind, uint32_t address, void* out, double t);
// 1 blended; 0 with b copied when the rotations cannot be blended within the angle.
int psx_motion_blend_matrix(const PSXMotionMatrix* a, const PSXMotionMatrix* b, PSXMotionMatrix* out, double t,
                            double max_angle);
void psx_motion_read_matrix(uint32_t address, PSXMotionMatrix* out);
void psx_motion_write_matrix(uint32_t address, const PSXMotionMatrix* matrix, int with_rotation);

}  // extern "C"
