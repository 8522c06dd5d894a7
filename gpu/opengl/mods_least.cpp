// Stand-in until the mod runtime's texture banks are built: no bank batches.
#include "gpu/opengl/mods_least.h"

extern "C" int mod_texture_bank_batchable(int, int, int) { return 0; }
