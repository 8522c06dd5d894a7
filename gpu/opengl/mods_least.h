// What the renderer asks of the mod runtime.
#pragma once

// 1 when a primitive drawn from the selected texture bank may share a textured batch.
extern "C" int mod_texture_bank_batchable(int bank_selected, int check_mask, int blend);
