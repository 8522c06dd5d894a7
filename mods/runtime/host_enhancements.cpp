// What mods ask of the host: the enhancement request record, its parsers, the internal-resolution
// and debug-server requests and the bezel artwork.
#include "mods/runtime/host_enhancements.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/settings/resolution_presets.h"
#include "runtime/env_switch.h"

namespace {

PsxHostEnhRequests s_req{};
PsxHostEnhApplier s_applier = nullptr;
PsxHostEnhApplier s_resolution_applier = nullptr;
uint32_t s_requested_lines = 0;
bool s_debug_requested = false;
std::string s_bezel;

bool is(const char* text, const char* word) { return text != nullptr && std::strcmp(text, word) == 0; }

// A base-10 number that consumed the whole text.
bool whole_number(const char* text, long& value) {
    if (text == nullptr || text[0] == '\0') return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

}  // namespace

extern "C" {

void psx_host_enh_reset(void) { s_req = PsxHostEnhRequests{}; }

void psx_host_enh_request_crt(int kind, int scanlines, int strength) {
    s_req.crt_requested = 1;
    s_req.screen_kind = kind;
    s_req.scanlines = scanlines;
    s_req.scanline_strength = strength;
}

void psx_host_enh_request_image(int smoothing, int texture_filter, int fmv_filter) {
    s_req.image_requested = 1;
    s_req.smoothing = smoothing;
    s_req.texture_filter = texture_filter;
    s_req.fmv_filter = fmv_filter;
    s_req.dithering = -1;
}

void psx_host_enh_request_image_dithering(int value) { s_req.dithering = value >= 0 && value <= 2 ? value : -1; }

void psx_host_enh_request_audio(void) { s_req.audio_requested = 1; }

void psx_host_enh_request_rewind(int depth, int interval) {
    s_req.rewind_requested = 1;
    s_req.rewind_depth = depth;
    s_req.rewind_interval = interval;
}

void psx_host_enh_request_resolution(int code) {
    s_req.resolution_requested = 1;
    s_req.resolution = code;
}

void psx_host_enh_request_resolution_options(int minimum, int supersample_milli, int dynamic) {
    s_req.resolution_minimum = minimum;
    s_req.supersample_milli = supersample_milli;
    s_req.dynamic_resolution = dynamic;
}

void psx_host_enh_request_post(int aa, int bloom, int bloom_strength, int shader, const char* path) {
    s_req.post_requested = 1;
    s_req.post_aa = aa;
    s_req.bloom = bloom;
    s_req.bloom_strength = bloom_strength;
    s_req.shader = shader;
    std::snprintf(s_req.shader_path, sizeof s_req.shader_path, "%s", path != nullptr ? path : "");
}

void psx_host_enh_requests(PsxHostEnhRequests* out) {
    if (out != nullptr) *out = s_req;
}

void psx_host_enh_set_live_applier(PsxHostEnhApplier applier) { s_applier = applier; }
void psx_host_enh_set_resolution_applier(PsxHostEnhApplier applier) { s_resolution_applier = applier; }

int psx_host_enh_apply_live(void) {
    if (s_applier == nullptr) return 0;
    s_applier();
    return 1;
}

int psx_host_enh_apply_resolution_live(void) {
    return s_resolution_applier != nullptr && s_resolution_applier() != 0 ? 1 : 0;
}

int psx_host_enh_parse_screen_kind(const char* text) {
    if (is(text, "raw")) return 0;
    if (is(text, "crt")) return 1;
    if (is(text, "composite")) return 2;
    if (is(text, "trinitron")) return 3;
    return -1;
}

int psx_host_enh_parse_tristate(const char* text) { return is(text, "on") ? 1 : is(text, "off") ? 0 : -1; }

int psx_host_enh_parse_strength(const char* text) {
    long value = 0;
    return whole_number(text, value) && value >= 1 && value <= 100 ? int(value) : 50;
}

int psx_host_enh_parse_smoothing(const char* text) { return is(text, "smooth") ? 1 : is(text, "sharp") ? 0 : -1; }

int psx_host_enh_parse_dithering(const char* text) {
    return is(text, "off") ? 0 : is(text, "native") ? 1 : is(text, "fine") ? 2 : -1;
}

int psx_host_enh_parse_texture_filter(const char* text) {
    return is(text, "nearest") ? 0 : is(text, "bilinear") ? 1 : is(text, "xbr") ? 3 : -1;
}

int psx_host_enh_parse_fmv_filter(const char* text) {
    if (is(text, "nearest")) return 0;
    if (is(text, "bilinear")) return 1;
    if (is(text, "sharp")) return 2;
    if (is(text, "bicubic")) return 3;
    return -1;
}

int psx_host_enh_parse_rewind_depth(const char* text) {
    long value = 0;
    return whole_number(text, value) && (value == 50 || value == 100 || value == 150 || value == 200) ? int(value)
                                                                                                     : 50;
}

int psx_host_enh_parse_rewind_interval(const char* text) {
    long value = 0;
    return whole_number(text, value) && (value == 1 || value == 4 || value == 8 || value == 12) ? int(value) : 15;
}

int psx_host_enh_parse_internal_resolution(const char* text) {
    if (is(text, "default")) return 0;
    if (text != nullptr) {
        for (const PSXZorvV4::ResolutionPreset& preset : PSXZorvV4::k_psx_ir_presets()) {
            if (preset.word == text) return preset.code;
        }
    }
    return -104;
}

int psx_host_enh_parse_resolution_min(const char* text) {
    if (text == nullptr || text[0] == '\0') return 0;
    std::string folded = text;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    for (const PSXZorvV4::ResolutionPreset& preset : PSXZorvV4::k_psx_ir_presets()) {
        if (preset.word == folded) return preset.word == "auto" ? 0 : preset.code;
    }
    long lines = 0;
    for (const char c : folded) {
        if (c < '0' || c > '9') return 0;
        lines = lines * 10 + (c - '0');
        if (lines > 8640) return 0;
    }
    return lines >= 2 ? int(lines) : 0;
}

int psx_host_enh_parse_supersample(const char* text) {
    if (is(text, "default")) return 0;
    if (text == nullptr || text[0] == '\0') return 0;
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    char* end = nullptr;
    const double value = strtod_l(text, &end, c_locale);
    if (end == text || *end != '\0' || !(value >= 1.0 && value <= 4.0)) return 0;
    return int(std::floor(value * 1000.0 + 0.5));
}

int psx_host_enh_parse_post_aa(const char* text) {
    return is(text, "off") ? 0 : is(text, "fxaa") ? 1 : is(text, "fxaa_hq") ? 2 : -1;
}

int psx_mod_set_internal_resolution(uint32_t lines) {
    if (lines != 0 && (lines < 120 || lines > 8192)) return 0;
    s_requested_lines = lines;
    return 1;
}

uint32_t psx_mod_internal_resolution_request(void) { return s_requested_lines; }
void psx_mod_internal_resolution_reset(void) { s_requested_lines = 0; }

void debug_server_request(int on) { s_debug_requested = on != 0; }

int debug_server_requested(void) {
    const char* env = env_switch_text("PSX_DEBUG_SERVER");
    if (is(env, "1")) return 1;
    if (is(env, "0")) return 0;
    return s_debug_requested ? 1 : 0;
}

int psx_mod_set_bezel_artwork(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        std::fprintf(stderr, "psxzorv: mod rejected empty bezel artwork path\n");
        return 0;
    }
    s_bezel = path;
    std::printf("psxzorv: mod selected bezel artwork %s\n", path);
    return 1;
}
void psx_mod_bezel_artwork_reset(void) { s_bezel.clear(); }
const char* psx_mod_bezel_artwork(void) { return s_bezel.c_str(); }

}  // extern "C"
