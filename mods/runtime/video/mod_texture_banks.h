// Mod texture banks: extra 16-bit textures that mods define and the OpenGL renderer samples.
#pragma once

#include <cstdint>

extern "C" {

// Asked to define `bank` (with psx_mod_define_texture_bank) the first time the renderer wants it.
typedef void (*PsxModTextureBankResolver)(uint32_t bank, int32_t* width, int32_t* height);

// Bank 1..65,535 of width 1..1,024 x height 1..512 texels, copied. A bank already defined answers 1
// only for the same size and texels and keeps its contents; 0 when the 256 MiB budget would be
// passed or the copy cannot be made.
int psx_mod_define_texture_bank(uint32_t bank, uint32_t width, uint32_t height, const uint16_t* texels);
// Frees banks first..first+count-1 and the renderer's textures of them; 0 for an empty range, one
// beyond bank 65,535, or while the resolver runs.
int psx_mod_forget_texture_bank_range(uint32_t first, uint32_t count);
// Installs the resolver (null removes it).
void psx_mod_set_texture_bank_resolver(PsxModTextureBankResolver resolver);
// Whether bank primitives may share the renderer's textured batches.
void psx_mod_set_texture_bank_batching(int allowed);

// A zero flag does nothing and answers 1; otherwise as mod_texture_banks_reset_session.
int mod_texture_banks_begin_session(int reset);
// Forgets every bank and packet region, removes the resolver and disallows batching; 0 (nothing
// changed) while the resolver runs or a mod render pass is active.
int mod_texture_banks_reset_session(void);

// The bank's 16-bit texels and its size, or null (bank 0, a bank above 65,535, null outputs, or a
// bank still undefined after the resolver, which is asked once and never re-entered).
const uint16_t* mod_texture_bank_pixels(uint32_t bank, int32_t* width, int32_t* height);
// 1 when a primitive drawn from the selected bank may share a textured batch: never when exclusive;
// otherwise when batching is allowed, a bank is selected and kind is 0, 1 or 3.
int mod_texture_bank_batchable(int bank_selected, int exclusive, uint32_t kind);

}  // extern "C"
