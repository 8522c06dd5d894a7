// Camera fit and vertex placement for frame generation: a rigid camera motion per display view,
// fitted between two captures through their projection-source keys, and the screen position of
// every vertex of the reference capture at an in-between time.
#pragma once

#include <cstdint>

#include "gpu/opengl/framegen/fg_capture.h"

struct FgCamParams {
    int32_t iterations;        // RANSAC iterations
    float tolerance;           // inlier tolerance in screen pixels
    float min_inlier_fraction;  // of the pairs
    int32_t min_count;         // pairs and inliers a view needs; sourced primitives that make it required
    float max_rotation;        // radians
    float max_translation;     // fraction of the view's median depth
    float object_tolerance;    // fraction of depth
    int32_t partial;           // the fit succeeds once one view succeeded
    int32_t small_view;        // placement leaves small views still
};

struct FgSourcePoint {
    uint32_t key;
    float x, y, z;
    float distance;  // projection-plane distance
};

struct FgCamView {
    uint32_t area_hash;
    uint32_t gathered;  // reference points
    uint32_t pairs, inliers;
    int32_t ok;
    float area[4];  // x1, y1, x2, y2 relative to the display buffer
    double q[4];    // rotation w, x, y, z (w >= 0)
    double t[3];
    const char* reason;
};

struct FgCamFit {
    int32_t ok;
    int32_t small_view;
    const char* reason;
    uint32_t view_count;
    uint32_t prims;
    uint32_t place_camera, place_object, place_neighbour, place_unchanged;
    uint32_t clamped, guessed;
    FgCamView views[4];
};

enum : uint8_t { kFgPlaceUnchanged = 0, kFgPlaceCamera = 1, kFgPlaceObject = 2, kFgPlaceNeighbour = 3 };

struct FgPlaceState {
    uint8_t state;
    int8_t view;  // -1 = none
    uint8_t matched;
    float ox, oy, oz;  // view-space position in the other frame (object vertices)
};

// Per view: how far placed vertices on its left, top, right and bottom edge move away from it.
struct FgEdgeGaps {
    float gap[4][4];
};

void fg_cam_defaults(FgCamParams* params);
// The sourced vertices of the primitives with `area_hash`, sorted by src_cmp without exact
// duplicates. `out` holds three points per primitive of the list.
int gather(const FgPrimList* list, uint32_t area_hash, FgSourcePoint* out);
// By key (unsigned), then x, y and z.
int src_cmp(const FgSourcePoint* a, const FgSourcePoint* b);
// The least-squares rotation and translation taking p[index[i]] onto q[index[i]]: out = quaternion
// w, x, y, z then translation x, y, z. 0 when no rotation can be formed.
int fit_rigid(const FgSourcePoint* p, const FgSourcePoint* q, const int32_t* index, int count, double out[7]);
// Fits the motion from `other` to `reference` and sorts every reference vertex (three per primitive
// in `place`) into a placement state. 1 when the fit is usable; else 0 with a reason and every vertex
// unchanged.
int fg_cam_fit(const FgPrimList* other, const FgPrimList* reference, const FgCamParams* params, FgCamFit* result,
               FgPlaceState* place);
// Screen positions of the reference vertices at `fraction` (1 = the reference frame's own time, 0 =
// the other frame's), display-buffer relative, three per primitive. Writes the clamped and guessed
// counts into `fit`, and the edge gaps when `gaps` is given.
void fg_cam_place(const FgPrimList* reference, FgCamFit* fit, const FgPlaceState* place, float* x, float* y,
                  FgEdgeGaps* gaps, float fraction);

// Quaternion helpers shared with the in-between view transforms.
void fg_quat_matrix(const double q[4], double m[9]);
// The rotation by `fraction` of the quaternion's angle about its axis.
void fg_quat_partial(const double q[4], double fraction, double m[9]);

// The render thread's fit of a planned real frame between the two newest captures. Redraw (method
// 0) fits the older capture as reference when the scene came closer, else the newer; reprojection
// (method 1) always takes the newer, with a partial fit and the 0.3 inlier fraction. Views of a wide
// reference that span the display are widened by its margin. A trial placement at 1 / (planned + 1)
// that clamps a vertex rejects the frame ("camera passes through geometry"). 1 when usable; the
// reference capture is then *reference_older ? older : newer. `place` holds three states per
// primitive of the larger capture; x and y as many coordinates.
int fg_fit_frames(const FgCaptureSlot* older, const FgCaptureSlot* newer, int method, int planned, FgCamFit* fit,
                  FgPlaceState* place, float* x, float* y, int* reference_older);
// The screen area of the reference capture's unsourced primitives drawn after its first sourced
// one (small sprites and primitives with depths aside), as a share of the largest fitted view.
double fg_unplaced_fraction(const FgCaptureSlot* reference, const FgCamFit* fit);
// The largest unplaced share a reprojected frame may have: PSX_FG_MAX_UNPLACED, read on first use.
double fg_max_unplaced(void);
// The value of PSX_FG_MAX_UNPLACED: a non-empty text as a decimal fraction, else (null or empty) 0.02.
double fg_max_unplaced_parse(const char* text);
