// The internal-scale decision of the OpenGL renderer: a pure function of the request, the GPU's
// size limits and the environment's overrides, and the allocation loop that steps the scale down.
#pragma once

#include <cstdint>
#include <string>

struct GlScaleInput {
    int requested = 1;  // the requested scale
    // GL_MAX_TEXTURE_SIZE, GL_MAX_RENDERBUFFER_SIZE, GL_MAX_VIEWPORT_DIMS; non-positive values don't count.
    int max_texture = 0, max_renderbuffer = 0, max_viewport_w = 0, max_viewport_h = 0;
    // PSX_GL_MAX_DIM, PSX_GL_VRAM_BUDGET_MB and PSX_GL_HIRES_WINDOW; null when unset.
    const char* max_dim_env = nullptr;
    const char* budget_env = nullptr;
    const char* hires_env = nullptr;
};

struct GlScaleOutcome {
    int limit = 0;              // the GPU dimension limit (0 unknown)
    uint64_t budget_bytes = 0;  // 0: no budget
    int full_scale = 1;         // the largest full-VRAM scale that fits
    int window_level = 0;       // the high-resolution window's level, 0 when none qualifies
    int hires_window = 0;
    int internal_scale = 1;
    int surface_scale = 1;
    int clamp_reasons = 0;  // 1 texture limit, 2 memory budget, 4 ceiling
    std::string message;    // the log line, empty when there is nothing to say
};

// The limit after PSX_GL_MAX_DIM: a decimal value of at least 1 below the limit (or any limit 0).
int gl_scale_apply_max_dim(const char* text, int limit);
// PSX_GL_VRAM_BUDGET_MB in MiB: 2048 when unset, empty or malformed; 0 means no budget.
uint64_t gl_scale_budget_mib(const char* text);
GlScaleOutcome gl_choose_scale(const GlScaleInput& in);

// Allocates the scaled surfaces from `scale` down: `allocate` answers 1 when the surfaces exist at
// the scale. Returns the scale reached, or 0 when even scale 1 failed; counts the retries and
// appends a log line per retry.
int gl_scale_allocate(int scale, int (*allocate)(int scale, void* user), void* user, int* retries,
                      std::string* log);
