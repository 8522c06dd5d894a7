// Frame capture for frame generation: each real frame's drawing log, one source record per triangle,
// the renderer state at its start and, once complete, its primitive list; four rotating slots.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

#include "gpu/opengl/framegen/fg_source_record.h"

struct FgStateSnapshot {
    int32_t semi_enabled, semi_mode;
    int32_t mask_set, mask_check;
    int32_t tw_mask_x, tw_mask_y, tw_offset_x, tw_offset_y;
    int32_t mod_r, mod_g, mod_b, mod_raw;
    int32_t area_x1, area_y1, area_x2, area_y2;
    int32_t offset_x, offset_y;
    int32_t wide_target_on, wide_target;
    int32_t view_on, view_x, view_left_clip, view_right_clip;
    int32_t backdrop_flat, backdrop_viewport, backdrop_full;
};
static_assert(sizeof(FgStateSnapshot) == 27 * 4);

struct FgSourceRecord {
    int32_t log_index;
    uint32_t appearance;
    uint32_t key[3];  // 0 = no projection source matched
    float x[3], y[3];
    float source[12];  // view-space x, y, z of vertices 0..2, then their projection-plane distances
    float z[3];
    int32_t area[4];  // x1, y1, x2, y2
};

struct FgPrim {
    int32_t log_index;
    uint32_t key_hash;
    uint32_t area_hash;
    float area[4];  // relative to the display rectangle's origin
    uint32_t key[3];
    float x[3], y[3];
    float source[12];
    float z[3];
};

struct FgPrimList {
    FgPrim* items;
    uint32_t count;
    uint32_t capacity;
};

struct FgCaptureSlot {
    uint8_t* log;
    uint64_t log_used, log_capacity;
    uint32_t* offsets;
    uint32_t entry_count, entry_capacity;
    FgPrimList prims;
    int32_t* index_map;
    uint32_t index_map_capacity;
    FgStateSnapshot start;
    int32_t valid;
    int32_t wide;
    int32_t display_x, display_y, display_w, display_h;
    int32_t wide_width, wide_margin;
    int32_t scale;
    int32_t present_flags[2];
};

struct FgDisplayBuffers {
    int32_t rect[4][4];  // x, y, width, height; oldest first
    int32_t count;
};

// The header of one command-log entry; the payload follows, padded to a multiple of 4.
struct FgLogHeader {
    uint32_t op_and_tag;  // ring operation in the low 16 bits, the record's tag in the high 16
    uint32_t length;
};

// FNV-1a from `start` over the four bytes of each word, low byte first.
uint32_t fg_hash(uint32_t start, const uint32_t* words, int count);
void fg_prims_reset(FgPrimList* list);
void fg_prims_free(FgPrimList* list);
// 1 added, 0 when the list cannot grow (the item is not added).
int fg_prims_add(FgPrimList* list, const FgPrim* item);

// Invalidates every slot, restarts the current one with a fresh snapshot and forgets the capture's
// display buffer; the next present record counts as the first (its flip period is 1 vblank).
void fg_capture_reset(void);
// Releases the storage of every slot and of the source records, then resets as fg_capture_reset.
void fg_capture_free(void);
// Called for each executed ring record while frame generation is on, before it executes.
void fg_capture_record(uint16_t op, uint16_t tag, const void* payload, uint32_t length);
// Closes the capture in progress and starts the next slot.
void fg_rotate(void);
// A present record showing (x, y, w, h): notes the display buffer; unless it repeats the last new
// real frame's origin (a duplicate, 0), closes the capture drawn into it, and records `wide` and the two flag arguments into the newest capture when that capture shows
// this origin. 1 when the newest and older captures are the pair for this present. Ring operations
// 31 and 32 reach it through fg_capture_record.
int fg_capture_present(int32_t x, int32_t y, int32_t w, int32_t h, int wide, int32_t flag0, int32_t flag1);
// What fg_capture_present answered for the last present record.
int fg_capture_paired(void);
// The renderer's current state as a capture starts it.
FgStateSnapshot fg_state_take(void);
// Writes a snapshot back into the renderer (and its software mirror) with `wide_framebuffer` as the
// bound wide target (0 = none), and clears the pending precise, perspective and depth-triangle
// settings.
void fg_state_apply(const FgStateSnapshot* snapshot, GLuint wide_framebuffer);
// The render thread hands the context to the emulation thread: a held real frame is shown at once
// (counted "flushed" when generated frames remained), and the next present taints the capture in
// progress and counts as the first.
void fg_capture_handover(void);

// Views for the generators and diagnostics.
const FgCaptureSlot* fg_capture_slot(int index);
// Tests read the slot being written through it.
int fg_capture_current(void);
int fg_capture_newest(void);
int fg_capture_older(void);
uint64_t fg_capture_source_triangles(void);
