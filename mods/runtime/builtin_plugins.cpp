// The runtime's own enhancements offered as mod packages: built-in plugins that read their options
// and turn them into host requests.
#include "mods/runtime/builtin_plugins.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/cdrom/cdrom_mod_speed.h"
#include "gpu/pgxp/pgxp_requests.h"
#include "mods/package_store/selection/feature_options.h"
#include "mods/runtime/host_enhancements.h"
#include "mods/runtime/video/mod_hd_textures.h"
#include "mods/runtime/plugin_registry.h"
#include "runtime/memory/memory.h"

namespace PSXZorvV4 {

namespace {

// The option's text, empty when the option is missing.
template <unsigned N>
struct Option {
    char text[N] = {};
    Option(const char* package, const char* feature, const char* option) {
        psx_mod_option_value(package, feature, option, text, N);
    }
    bool is(const char* word) const { return std::strcmp(text, word) == 0; }
};

// A whole decimal number of 1 or more (the conversion consumed the whole text), else `fallback`.
uint32_t whole_number(const char* text, uint32_t fallback) {
    if (text[0] == '\0') return fallback;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (*end != '\0' || value < 1) return fallback;
    return value > INT32_MAX ? uint32_t(INT32_MAX) : uint32_t(value);
}

constexpr const char* kFastLoading = "psx.enhancement.fast-loading";
void fast_loading_activate() {
    if (Option<16>(kFastLoading, "fast-loading", "uncapped").is("true")) {
        psx_mod_set_load_acceleration(0, 0);
        return;
    }
    const Option<32> multiplier(kFastLoading, "fast-loading", "multiplier");
    psx_mod_set_load_acceleration(whole_number(multiplier.text, 4), 0);
}

constexpr const char* kCdSpeed = "psx.enhancement.cd-speed";
void cd_speed_activate() {
    if (Option<16>(kCdSpeed, "cd-speed", "instant").is("true")) {
        const Option<32> budget(kCdSpeed, "cd-speed", "instant_budget");
        psx_mod_set_disc_speed(0, whole_number(budget.text, 32));
        return;
    }
    const Option<32> multiplier(kCdSpeed, "cd-speed", "multiplier");
    psx_mod_set_disc_speed(whole_number(multiplier.text, 4), 0);
}

void debug_server_activate() { debug_server_request(1); }

constexpr const char* kPgxp = "psx.enhancement.pgxp";
void pgxp_activate() {
    pgxp_mod_request(1, Option<16>(kPgxp, "pgxp", "cpu_mode").is("true"), Option<16>(kPgxp, "pgxp", "culling").is("true"));
    // A missing correction option counts as on.
    psx_pgxp_session_request_corrections(!Option<16>(kPgxp, "pgxp", "geometry").is("false"),
                                         !Option<16>(kPgxp, "pgxp", "perspective").is("false"));
}

void bezel_activate() {
    char path[1024];
    if (psx_mod_current_resource_path("artwork", path, sizeof path)) {
        psx_mod_set_bezel_artwork(path);
    } else {
        std::printf("psxzorv: bezel artwork enabled with no image selected\n");
    }
}

void ram_8mb_activate() { psx_mod_set_main_ram_8mb(1); }

void hd_textures_activate() {
    char replacements[16] = "", dump[16] = "";
    psx_mod_current_option_value("replacements", replacements, sizeof replacements);
    psx_mod_current_option_value("dump", dump, sizeof dump);
    psx_mod_set_hd_texture_pack("pack", replacements[0] == '\0' || std::strcmp(replacements, "true") == 0,
                                std::strcmp(dump, "true") == 0);
}

constexpr const char* kCrt = "psx.enhancement.crt-filter";
int crt_request() {
    const Option<32> model(kCrt, "crt-filter", "screen_model");
    const Option<16> scanlines(kCrt, "crt-filter", "scanlines");
    const Option<16> strength(kCrt, "crt-filter", "scanline_strength");
    psx_host_enh_request_crt(psx_host_enh_parse_screen_kind(model.text), psx_host_enh_parse_tristate(scanlines.text),
                             psx_host_enh_parse_strength(strength.text));
    return 1;
}
void crt_activate() { crt_request(); }
int crt_changed(const char*, const char*) {
    crt_request();
    return psx_host_enh_apply_live();
}

constexpr const char* kImage = "psx.enhancement.image-filtering";
void image_request() {
    const Option<16> smoothing(kImage, "image-filtering", "smoothing");
    const Option<16> texture(kImage, "image-filtering", "texture_filtering");
    const Option<16> fmv(kImage, "image-filtering", "fmv_filtering");
    psx_host_enh_request_image(psx_host_enh_parse_smoothing(smoothing.text),
                               psx_host_enh_parse_texture_filter(texture.text),
                               psx_host_enh_parse_fmv_filter(fmv.text));
    const Option<16> dithering(kImage, "image-filtering", "dithering");
    psx_host_enh_request_image_dithering(psx_host_enh_parse_dithering(dithering.text));
}
void image_activate() { image_request(); }
int image_changed(const char*, const char*) {
    image_request();
    return psx_host_enh_apply_live();
}

void audio_activate() { psx_host_enh_request_audio(); }

void rewind_activate() {
    const Option<16> depth("psx.feature.rewind", "rewind", "buffer");
    const Option<16> interval("psx.feature.rewind", "rewind", "interval");
    psx_host_enh_request_rewind(psx_host_enh_parse_rewind_depth(depth.text),
                                psx_host_enh_parse_rewind_interval(interval.text));
}

constexpr const char* kResolution = "psx.enhancement.internal-resolution";
void resolution_request() {
    const Option<16> resolution(kResolution, "internal-resolution", "resolution");
    psx_host_enh_request_resolution(psx_host_enh_parse_internal_resolution(resolution.text));
    const Option<16> minimum(kResolution, "internal-resolution", "minimum");
    const Option<16> supersample(kResolution, "internal-resolution", "supersample");
    const Option<16> dynamic(kResolution, "internal-resolution", "dynamic_resolution");
    psx_host_enh_request_resolution_options(psx_host_enh_parse_resolution_min(minimum.text),
                                            psx_host_enh_parse_supersample(supersample.text),
                                            psx_host_enh_parse_tristate(dynamic.text) + 1);
}
void resolution_activate() { resolution_request(); }
int resolution_changed(const char*, const char*) {
    resolution_request();
    return psx_host_enh_apply_resolution_live();
}

constexpr const char* kPost = "psx.enhancement.post-processing";
void post_request() {
    const Option<32> aa(kPost, "post-processing", "antialiasing");
    const Option<16> bloom(kPost, "post-processing", "bloom");
    const Option<32> strength_text(kPost, "post-processing", "bloom_strength");
    const Option<16> shader(kPost, "post-processing", "shader");
    // The leading decimal digits of the strength.
    long strength = 0;
    for (const char* p = strength_text.text; *p >= '0' && *p <= '9' && strength <= 200; ++p)
        strength = strength * 10 + (*p - '0');
    if (strength < 1 || strength > 200) strength = 25;
    const int shader_on = psx_host_enh_parse_tristate(shader.text);
    char path[4096] = "";
    if (shader_on == 1) psx_mod_current_resource_path("shader", path, sizeof path);
    psx_host_enh_request_post(psx_host_enh_parse_post_aa(aa.text), psx_host_enh_parse_tristate(bloom.text),
                              int(strength), shader_on, path);
}
void post_activate() { post_request(); }
int post_changed(const char*, const char*) {
    post_request();
    return psx_host_enh_apply_live();
}

}  // namespace

void register_builtin_plugins() {
    mod_register_activation_plugin("psx.fast-loading", fast_loading_activate);
    mod_register_activation_plugin("psx.cd-speed", cd_speed_activate);
    mod_register_activation_plugin("psx.debug-server", debug_server_activate);
    mod_register_activation_plugin("psx.pgxp", pgxp_activate);
    mod_register_activation_plugin("psx.bezel", bezel_activate);
    mod_register_activation_plugin("psx.8mb-ram", ram_8mb_activate);
    mod_register_activation_plugin("psx.hd-textures", hd_textures_activate);
    mod_register_activation_plugin("psx.crt-filter", crt_activate);
    mod_register_option_changed_plugin("psx.crt-filter", crt_changed);
    mod_register_activation_plugin("psx.image-filtering", image_activate);
    mod_register_option_changed_plugin("psx.image-filtering", image_changed);
    mod_register_activation_plugin("psx.enhanced-audio", audio_activate);
    mod_register_activation_plugin("psx.rewind", rewind_activate);
    mod_register_activation_plugin("psx.internal-resolution", resolution_activate);
    mod_register_option_changed_plugin("psx.internal-resolution", resolution_changed);
    mod_register_activation_plugin("psx.post-processing", post_activate);
    mod_register_option_changed_plugin("psx.post-processing", post_changed);
}

// Like any plugin linked into the program, the built-in ones are registered before main, so the
// resolver and the plugin audit see them from the start.
[[maybe_unused]] static const bool s_builtins_registered = (register_builtin_plugins(), true);

}  // namespace PSXZorvV4
