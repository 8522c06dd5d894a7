// Stands in for the mod runtime's texture-bank answer until its owner is built: no bank batches.
#include "gpu/opengl/mods_least.h"

extern "C" int mod_texture_bank_batchable(int, int, int) { return 0; }
