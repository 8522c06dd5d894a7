// Services the renderer's core calls of its neighbours: the high-resolution window, wide surfaces,
// the render thread, render passes, frame generation, dynamic resolution and post-processing.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

#include "gpu/opengl/framegen/gl_frame_gen.h"

// High-resolution window: 1 while enabled with at least one tile.
int hiw_active(void);
void hiw_flush_queue(void);
// Clears a VRAM rectangle in every tile it overlaps to (r, g, b, alpha 0) and stencil 0.
void hiw_clear_rect(int x, int y, int w, int h, float r, float g, float b);

// Wide surfaces: 1 while a wide surface is bound as draw target.
int wide_target_active(void);
// Makes the bound wide surface's mask stencil current.
void wide_stencil_ready(void);

// Render thread: 1 while it runs; the acquire prologue of public entries.
extern "C" int rt_running(void);
extern "C" int rt_on_render_thread(void);
void gl_acquire(const char* reason);
// 1 when entries record ring commands instead of drawing (the render thread runs and the caller is
// the emulation thread without the context); the backdrop tag of a recorded drawing command.
int rth_record_mode(void);
int rth_backdrop_tag(void);
// The open ring record's payload of `length` bytes, or null when the ring refuses it.
extern "C" void* rt_cmd_begin(uint16_t op, uint16_t sub, uint32_t length);
extern "C" void rt_cmd_commit(void);

// Render passes: 1 while a render pass is open. Frame generation: 1 while a replay runs.
int render_pass_open(void);
// Render-pass pictures for interpolation: copies the current picture into one of a generation's
// picture textures; presents the active generation's picture for a present time (1), or 0 when no
// generation fits that time.
struct PassGeneration;
void pass_capture_into(GLuint texture, const PassGeneration& generation);
int pass_gen_present(uint64_t time);
int fg_replay_running(void);
// Frame generation (gl_frame_gen.h holds its switches): the ring's tick (next wanted time or 0);
// shows a real frame it still holds back.
uint64_t fg_tick(void* user, uint64_t now_ns);
void fg_present_real(void);

// Dynamic resolution: prepares its rebuild resources (1 done); the present's apply point.
int dyn_resources(void);
void dyn_apply_pending(void);

// Post-processing and presentation helpers.
// 1 while bloom or a loaded chain reads the mask: drawing marks stencil value 2 under 3D and
// additively blended primitives.
int pfx_mask_wanted(void);
void rebuild_mask_stencils(void);
// Runs the chains over the window rectangle (origin bottom-left); scene: the scene surfaces still
// hold the picture; real: a presented (not generated) frame.
void postfx_present(int scene_frame, int real_frame, int x, int y, int w, int h);
void present_bezel(int window_w, int window_h, int x, int y, int w, int h);
void gl_draw_osd_image(const uint8_t* bgra, int image_w, int image_h, int target_w, int target_h, int target_x,
                       int target_y, int window_w, int window_h);
// The render thread's end of frame: swaps the window.
void gl_swap_now(void);

// The wide surface that widens the display buffer at VRAM x = key: its framebuffer and size, 0
// when there is none.
GLuint wide_fbo_for_key(int key, int* width, int* height);
