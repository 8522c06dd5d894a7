// Stand-in until the mod runtime's texture banks are built: no bank ever has pixels.
#include "mods/mod_texture_banks.h"

extern "C" const uint16_t* mod_texture_bank_pixels(uint32_t, int32_t*, int32_t*) { return nullptr; }
