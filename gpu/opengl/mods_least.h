// Stand-in until the mod runtime's texture banks are built: what the renderer asks of them.
#pragma once

// 1 when a primitive drawn from the selected texture bank may share a textured batch.
extern "C" int mod_texture_bank_batchable(int bank_selected, int check_mask, int blend);
