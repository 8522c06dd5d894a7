// The GL cache of replacement textures: one mipmapped RGBA8 texture per (key, generation) pair,
// at most 4,096 of them within a byte budget, least recently used evicted first.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

#include "gpu/hd_textures/hd_textures_image.h"

// The image's texture, made on a miss; 0 when the image cannot be cached (no pixels, a stride other
// than width x 4, larger than the GPU allows or the budget holds, or GL refused it).
GLuint hd_gl_cache_texture(const GpuHdTextureImage& image);
// The budget in bytes: PSX_HD_GL_CACHE_MIB (2,048 when unset; 64..16,384) read on first use unless
// configured first; configuring takes the text as that variable gives it.
uint64_t hd_gl_cache_budget(void);
void hd_gl_cache_budget_configure(const char* mib);
// Forgets every entry; deletes their textures when a context exists (shutdown).
void hd_gl_cache_delete_all(void);

extern "C" {

void gl_renderer_clear_hd_texture_cache(void);
// 1 with the cached texture's size when the pair has one (not counted as a use), else 0.
int gl_renderer_hd_texture_cached(uint64_t key, uint64_t generation, int* width, int* height);

}  // extern "C"
