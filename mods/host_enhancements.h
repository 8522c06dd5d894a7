// What mods ask of the host's presentation: the renderer gate and texture banks for netplay, the
// internal-resolution request, the live appliers and the bezel artwork. No mod runtime exists in
// this build: no mod asks anything.
#pragma once

#include <cstdint>

extern "C" {

typedef int (*PsxHostEnhApplier)(void);

// 1 when this title's netplay profile allows the renderer (0 software, 1 OpenGL, 2 Vulkan).
int psx_mod_netplay_renderer_allowed(int renderer);
// 1 when this title's netplay profile needs the OpenGL renderer's retained texture banks.
int psx_mod_netplay_requires_texture_banks(void);
// The mods' internal-resolution code, 0 for none.
int32_t psx_mod_internal_resolution_request(void);
// The front end's functions that apply a changed look or resolution request while the game runs.
void psx_host_enh_set_live_applier(PsxHostEnhApplier applier);
void psx_host_enh_set_resolution_applier(PsxHostEnhApplier applier);
PsxHostEnhApplier psx_host_enh_live_applier(void);
PsxHostEnhApplier psx_host_enh_resolution_applier(void);
// Bezel artwork around the picture; empty when none.
void psx_mod_set_bezel_artwork(const char* path);
const char* psx_mod_bezel_artwork(void);

}  // extern "C"
