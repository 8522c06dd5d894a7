// Mod texture banks on the GL side: one R16UI texture per bank, made on first selection from the
// mods' pixels, and the selected bank that textured drawing samples instead of VRAM.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

// The selected bank's texture (0 none) and whether its CLUT comes from VRAM.
GLuint gl_bank_selected_texture(void);
int gl_bank_live_clut(void);
// Deletes every bank texture and deselects (shutdown).
void gl_texture_banks_delete_all(void);
