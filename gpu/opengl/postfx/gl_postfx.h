// Post-processing of the OpenGL present: the four chain slots (bloom, user preset, FXAA, FXAA high
// quality) with their settings, and the runner that draws them over the presented picture.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

#include "gpu/opengl/postfx/gl_postfx_preset.h"

enum { kPfxSlots = 4, kPfxSlotBloom = 0, kPfxSlotUser = 1, kPfxSlotFxaa = 2, kPfxSlotFxaaHq = 3 };

// GL objects of one pass; 0 / -1 when not made or absent.
struct PfxPassGl {
    GLuint program = 0;
    GLint u_rcp = -1, u_size = -1, u_org = -1, u_uv_rect = -1, u_time = -1, u_proj = -1;
    GLint u_samplers[kPfxMaxInputs] = {-1, -1, -1, -1};
    GLint u_uniforms[kPfxMaxUniforms] = {-1, -1, -1, -1, -1, -1, -1, -1};
    GLuint tex = 0, fbo = 0;
    int w = 0, h = 0;
    GLuint down_tex = 0, down_fbo = 0;
    int down_w = 0, down_h = 0;
    GLuint history_tex = 0, history_fbo = 0;
    int history_w = 0, history_h = 0;
    int reads_history = 0;
};

struct PfxStage {
    PfxChain chain;
    int loaded;
    int failed;
    double time_origin;  // seconds of the steady clock; 0 until the chain first runs
    PfxPassGl passes[kPfxMaxPasses];
};

extern PfxStage s_pfx[kPfxSlots];

struct PostfxCounters {
    uint64_t bloom_runs = 0, aa_runs = 0, programs_built = 0, passes_reused = 0;
};
extern PostfxCounters g_pfx_counters;

// 1 when the slot is loaded (parsed now when still empty), 0 when it failed or cannot load.
int pfx_stage_load(int slot);
// Marks a slot failed after a pass did not build; slot 1's status names the pass.
void pfx_stage_fail_pass(int slot, const char* pass_name);
// Releases the GL objects of a slot's passes.
void pfx_stage_release_gl(int slot);

// Refreshes the projection publication and the mask and depth wants after a chain setting changed.
void pfx_wants_update(void);
// Whether each slot's run condition holds now.
int pfx_slot_wanted(int slot);
// 1 when any chain would run on a real present.
int postfx_wanted(void);
float pfx_bloom_strength(void);
float pfx_bloom_threshold(void);
int pfx_depth_wanted(void);
// Copies the override values of `name` into values (4 floats); 0 when there is none.
int pfx_override_lookup(const char* name, float* values);

// u_proj for a destination of the aspect (width / height) from a published projection (null: none
// published, H 256 with the offsets at the screen centre).
struct GtePostfxProjection;
void pfx_projection_uniform(const GtePostfxProjection* projection, float aspect, float out[4]);

// Records the source of the present for the mask and depth pictures (logical units of the surface).
void postfx_note_source(GLuint framebuffer, GLuint colour_texture, int x, int y, int w, int h, int logical_w,
                        int logical_h);
void postfx_note_center(GLuint framebuffer, GLuint colour_texture, int x, int y, int w, int h, int dest_x,
                        int dest_total_w, int logical_w, int logical_h);

// Releases every GL object of post-processing (the context is going).
void postfx_release_gl(void);
// Forgets the slots, settings, overrides, counters and GL objects.
// Tests reset post-processing through it.
void postfx_reset(void);

extern "C" {

struct BloomDebugInfo {
    float strength;
    float threshold;
    uint64_t bloom_runs;
    uint8_t reserved[32];
    uint64_t passes_reused;
};

float gl_renderer_get_bloom(void);
// A strength within [0, 2] and a threshold above 0 are stored; out (when given) gets the settings
// and counters.
void gl_renderer_bloom_debug(float strength, float threshold, BloomDebugInfo* out);
// 1 when the user preset is loaded and has not failed.
int gl_renderer_post_shader_loaded(void);
// JSON members "path", "status" and "uniforms" without braces; the length, or 0 (buffer emptied)
// when they do not fit.
int gl_renderer_post_shader_debug(char* buffer, int size);
// Stores an override of every pass uniform `name` (at most 16 names, each under 32 characters,
// finite values only).
void psx_host_set_post_uniform(const char* name, float x, float y, float z, float w);

}  // extern "C"
