// Depth reprojection: a generated frame warped from the pictures of the two real frames around it,
// through a depth and identity picture ("z target") of each drawn from its captured primitives.
// Render thread only.
#pragma once

#include <GL/glcorearb.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "gpu/opengl/framegen/fg_camfit.h"
#include "gpu/opengl/framegen/fg_capture.h"

// A real frame's picture kept for reprojection: the present step keeps two and fills them in turn
// right after a planned real frame was composed.
struct FgPictureCopy {
    GLuint fbo, tex;
    int32_t width, height;  // pixels at `scale`
    int32_t scale;          // the VRAM surface scale it was made at
    std::atomic<int32_t> slot;  // the capture slot whose picture it holds; -1 = none
};
// The two copies (index 0 and 1), all empty at start.
FgPictureCopy* fg_picture_copies(void);
// Right after a planned real frame was composed: the copy not used last time takes the displayed
// rows of the capture slot's picture (with the reprojection method only): from its wide target, the
// whole wide width, for a wide frame that still has one, else from the scaled VRAM surface.
void fg_picture_copy_keep(int newer_slot);
// Deletes both copies; they hold no picture afterwards.
void fg_picture_copies_free(void);
// Deletes one copy's surface; it holds no picture afterwards.
void fg_picture_copy_release(FgPictureCopy* copy);
// The copy used last (0 or 1); the next keep takes the other.
extern int g_fg_picture_copy_last;

// Identity classes of a z texel.
enum : int { kRpFlat = 0, kRpPlaced = 1, kRpUnplaced = 2, kRpHud = 3, kRpFar = 4 };

// A growing list of depth-pass vertices: x, y (z-target pixels), inverse depth, class, view.
struct RpVertexList {
    float* v;
    size_t count;  // floats
    size_t capacity;
};
constexpr int kRpVertexFloats = 5;
void rp_vertices_free(RpVertexList* list);

// What one reprojection reads of the two real frames.
struct RpFrames {
    const FgCaptureSlot* newer;
    const FgCaptureSlot* older;  // may be null or not valid
    int32_t newer_slot, older_slot;
    uint64_t flips;  // real frames flipped so far: a new one redraws the z targets
    const FgCamFit* fit;
    const FgPlaceState* place;  // three per primitive of the newer capture
    const FgPictureCopy* newer_picture;
    const FgPictureCopy* older_picture;  // null when none
};

// Per-view projection (OFX, OFY, H, valid) and the draw-area facts the classes need.
struct RpViews {
    float proj[4][4];
    int usable[4];
    int small[4];
    uint32_t area_hash[4];
    int count;
    double largest_area;
};
void rp_views(const FgCaptureSlot* newer, const FgCamFit* fit, const FgPlaceState* place, RpViews* out);

// 1 when the programs and buffers exist; builds them on first use. A program that does not build
// sets the method back to primitive replay and gives 0.
int rp_resources(void);
// Releases the programs, buffers, z targets and arrays (with a context; else nothing).
void rp_free(void);

// The generated frame at `t` (0 older, 1 newer) from capture slots `newer` and `older` into the
// rectangle scale x (dx, dy, w, h) of `target`. 1 drawn; 0 when the caller must copy the real frame.
int fg_reproject(int newer, int older, GLuint target, int dx, int dy, int w, int h, int scale, float t,
                 float x_shift);
// The same with the frames given.
int rp_reproject_frames(const RpFrames* frames, GLuint target, int dx, int dy, int w, int h, int scale, float t,
                        float x_shift);

// The median ratio of view-space z to the depth-set depth over the capture's sourced vertices; 1.0
// with fewer than 16 of them.
float rp_pz_scale(const FgCaptureSlot* slot);
// Whether triangle `index` moves by itself against the fitted camera of its view.
int rp_is_car(const FgPrimList* prims, uint32_t index, const FgCamFit* fit, const FgPlaceState* place);
// Two class-0 triangles over the rectangle; 0 when memory runs out.
int rp_push_quad(RpVertexList* list, float x0, float y0, float x1, float y1);
// The newer frame's depth-pass vertex list (step order of the capture's commands), coordinates in
// z-target pixels. 0 when memory runs out.
int rp_newer_vertices(const RpFrames* frames, const RpViews* views, const uint8_t* hud, float pz_scale,
                      float x_shift, RpVertexList* out);
// The older frame's list against the newer frame's placements. 0 when memory runs out.
int rp_older_vertices(const RpFrames* frames, const RpViews* views, float x_shift, RpVertexList* out);
int rp_float_cmp(const void* a, const void* b);
int rp_vm_cmp(const void* a, const void* b);

// The per-primitive HUD flags of the newer frame of the last depth pass (moving small 2D
// elements), for the replay's HUD sliding.
const uint8_t* rp_hud_flags(uint32_t* count);

// What the status reports.
struct RpReport {
    std::atomic<double> pz_scale;
    std::atomic<uint32_t> zn;
    std::atomic<double> depth_ms, warp_ms;
    std::atomic<uint64_t> reprojected, fallbacks, older;
};
RpReport& rp_report(void);
// Every reported value back to 0.
// Tests reset the report through it.
void rp_report_reset(void);
