// Mod texture banks: extra 16-bit textures that mods define and the OpenGL renderer samples.
#pragma once

#include <cstdint>

extern "C" {

// The bank's 16-bit texels and its size, or null (bank 0, a bank above 65,535, null outputs, or a
// bank without pixels).
const uint16_t* mod_texture_bank_pixels(uint32_t bank, int32_t* width, int32_t* height);

}  // extern "C"
