// What mods ask of the host: the host enhancement request record that the front end applies at
// session start and on live changes, its parsers, the internal-resolution request, the debug-server
// request and the bezel artwork.
#pragma once

#include <cstdint>

extern "C" {

// -1 in a field: no request, the player's setting stays. Each group opens with its requested flag.
struct PsxHostEnhRequests {
    int32_t crt_requested;
    int32_t screen_kind;  // 0 raw, 1 CRT, 2 composite, 3 Trinitron
    int32_t scanlines;
    int32_t scanline_strength;  // percent 1..100
    int32_t image_requested;
    int32_t smoothing;       // 1 smooth, 0 sharp
    int32_t texture_filter;  // 0 nearest, 1 bilinear, 3 xBR
    int32_t fmv_filter;      // 0 nearest, 1 bilinear, 2 sharp, 3 bicubic
    int32_t dithering;       // 0 off, 1 native, 2 fine
    int32_t audio_requested;
    int32_t rewind_requested;
    int32_t rewind_depth;
    int32_t rewind_interval;
    int32_t resolution_requested;
    int32_t resolution;          // internal-resolution code, 0 default
    int32_t resolution_minimum;  // lines or a preset value, 0 none
    int32_t supersample_milli;   // 1000..4000, 0 none
    int32_t dynamic_resolution;  // 0 not set, 1 off, 2 on
    int32_t post_requested;
    int32_t post_aa;  // 0 off, 1 FXAA, 2 high-quality FXAA
    int32_t bloom;
    int32_t bloom_strength;  // 1..200
    int32_t shader;
    char shader_path[4096];
};
static_assert(sizeof(PsxHostEnhRequests) == 23 * 4 + 4096);

typedef int (*PsxHostEnhApplier)(void);

void psx_host_enh_reset(void);
void psx_host_enh_request_crt(int kind, int scanlines, int strength);
void psx_host_enh_request_image(int smoothing, int texture_filter, int fmv_filter);
void psx_host_enh_request_image_dithering(int value);
void psx_host_enh_request_audio(void);
void psx_host_enh_request_rewind(int depth, int interval);
void psx_host_enh_request_resolution(int code);
void psx_host_enh_request_resolution_options(int minimum, int supersample_milli, int dynamic);
void psx_host_enh_request_post(int aa, int bloom, int bloom_strength, int shader, const char* path);
void psx_host_enh_requests(PsxHostEnhRequests* out);

// The front end's functions that apply a changed look or resolution request while the game runs.
void psx_host_enh_set_live_applier(PsxHostEnhApplier applier);
void psx_host_enh_set_resolution_applier(PsxHostEnhApplier applier);
// 1 when a live applier is installed (its result is not looked at), else 0.
int psx_host_enh_apply_live(void);
// 1 when a resolution applier is installed and returned non-zero, else 0.
int psx_host_enh_apply_resolution_live(void);

// Option texts to request values; every text outside the accepted ones gets the fallback.
int psx_host_enh_parse_screen_kind(const char* text);
int psx_host_enh_parse_tristate(const char* text);
int psx_host_enh_parse_strength(const char* text);
int psx_host_enh_parse_smoothing(const char* text);
int psx_host_enh_parse_dithering(const char* text);
int psx_host_enh_parse_texture_filter(const char* text);
int psx_host_enh_parse_fmv_filter(const char* text);
int psx_host_enh_parse_rewind_depth(const char* text);
int psx_host_enh_parse_rewind_interval(const char* text);
int psx_host_enh_parse_internal_resolution(const char* text);
int psx_host_enh_parse_resolution_min(const char* text);
int psx_host_enh_parse_supersample(const char* text);
int psx_host_enh_parse_post_aa(const char* text);

// Plugins' internal-resolution request in lines: 0, or 120..8192 accepted.
int psx_mod_set_internal_resolution(uint32_t lines);
uint32_t psx_mod_internal_resolution_request(void);
void psx_mod_internal_resolution_reset(void);

// The "psx.debug-server" plugin's request; PSX_DEBUG_SERVER "1" or "0" overrides it.
void debug_server_request(int on);
int debug_server_requested(void);

// Bezel artwork around the picture; empty when none.
int psx_mod_set_bezel_artwork(const char* path);
// Run start: no bezel.
void psx_mod_bezel_artwork_reset(void);
const char* psx_mod_bezel_artwork(void);

}  // extern "C"
