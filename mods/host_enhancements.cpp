// Host presentation requests of mods: with no mod runtime, nothing is requested.
#include "mods/host_enhancements.h"

#include <string>

namespace {
PsxHostEnhApplier s_live_applier = nullptr;
PsxHostEnhApplier s_resolution_applier = nullptr;
std::string s_bezel;
}  // namespace

extern "C" {

int psx_mod_netplay_renderer_allowed(int) { return 1; }
int psx_mod_netplay_requires_texture_banks(void) { return 0; }
int32_t psx_mod_internal_resolution_request(void) { return 0; }
void psx_host_enh_set_live_applier(PsxHostEnhApplier applier) { s_live_applier = applier; }
void psx_host_enh_set_resolution_applier(PsxHostEnhApplier applier) { s_resolution_applier = applier; }
PsxHostEnhApplier psx_host_enh_live_applier(void) { return s_live_applier; }
PsxHostEnhApplier psx_host_enh_resolution_applier(void) { return s_resolution_applier; }
void psx_mod_set_bezel_artwork(const char* path) { s_bezel = path ? path : ""; }
const char* psx_mod_bezel_artwork(void) { return s_bezel.c_str(); }

}  // extern "C"
