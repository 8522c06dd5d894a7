// game.toml [video]: the title's presentation and rendering defaults.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "config/folders.h"
#include "config/settings/resolution_presets.h"
#include "config/game_toml/runtime_defaults/runtime_config_tables.h"
#include "config/toml_read.h"

namespace PSXZorvV4 {

namespace {

int32_t read_resolution(const toml::value& video, const char* key, bool allow_auto, const char* message) {
    const toml::value& value = toml::find(video, key);
    int32_t out = 0;
    bool ok = false;
    if (value.is_integer()) {
        const int64_t lines = value.as_integer();
        ok = lines >= 2 && lines <= kMaxResolutionLines;
        out = static_cast<int32_t>(lines);
    } else if (value.is_string()) {
        const std::string text(value.as_string().str.c_str());  // read up to the first NUL byte
        ok = resolution_code_from_text(text, allow_auto, out);
    }
    if (!ok) throw std::runtime_error(message);
    return out;
}

// A word of `words` gives its code; any other text throws `message` with the text.
int32_t read_word(const toml::value& video, const char* key, std::initializer_list<std::pair<const char*, int32_t>> words,
                  const std::string& message) {
    const std::string text = toml_string(video, key);
    for (const auto& [word, code] : words) {
        if (text == word) return code;
    }
    throw std::runtime_error(fmt::format(fmt::runtime(message), text));
}

// A whole decimal integer as the standard string-to-int conversion reads it.
bool whole_int(const std::string& text, long& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
    out = value;
    return true;
}

}  // namespace

bool parse_aspect_ratio(const std::string& text, int& width, int& height) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    long w = 0;
    long h = 0;
    if (!whole_int(text.substr(0, colon), w) || !whole_int(text.substr(colon + 1), h)) return false;
    if (w < 1 || w > 99 || h < 1 || h > 99) return false;
    if (w * 3 < h * 4 || w * 9 > h * 32) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool video_fmv_filter_parse(const std::string& text, int& code) {
    static const char* const kWords[] = {"nearest", "bilinear", "sharp", "bicubic"};
    for (int i = 0; i < 4; ++i) {
        if (text == kWords[i]) {
            code = i;
            return true;
        }
    }
    return false;
}

void read_video_table(const toml::value& root, const std::filesystem::path& project_root, RuntimeConfig& config) {
    const toml::value* table = toml_table(root, "video");
    if (!table) return;
    const toml::value& video = *table;
    auto has = [&](const char* key) { return toml_find(video, key) != nullptr; };
    auto flag = [&](const char* key, bool& field) {
        if (has(key)) field = toml_bool(video, key);
    };
    // An integer in lo..hi (whole value taken as unsigned), else `message` with the value.
    auto ranged = [&](const char* key, uint64_t lo, uint64_t hi, const char* message) {
        const int64_t value = toml_int(video, key);
        if (!unsigned_in(value, lo, hi)) throw std::runtime_error(fmt::format(fmt::runtime(message), value));
        return static_cast<uint32_t>(value);
    };

    if (has("supersampling")) config.supersampling = ranged("supersampling", 1, 32, "[video] supersampling out of range (1..32): {}");
    if (has("depth24_trailing_margin")) {
        config.depth24_trailing_margin =
            ranged("depth24_trailing_margin", 0, 64, "[video] depth24_trailing_margin out of range (0..64): {}");
        config.depth24_trailing_margin_set = true;
    }
    flag("fmv_crop_to_picture", config.fmv_crop_to_picture);
    if (has("internal_resolution")) {
        config.internal_resolution = read_resolution(
            video, "internal_resolution", true,
            "[video] internal_resolution must be 1x..32x, native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, auto, or a "
            "number of lines");
    }
    flag("dynamic_resolution", config.dynamic_resolution);
    if (has("dynamic_resolution_min")) {
        config.dynamic_resolution_min = read_resolution(
            video, "dynamic_resolution_min", false,
            "[video] dynamic_resolution_min must be 1x..32x, native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a number "
            "of lines");
    }
    if (has("resolution_reference_lines")) {
        config.resolution_reference_lines = ranged("resolution_reference_lines", 120, 1024,
                                                   "[video] resolution_reference_lines out of range (120..1024): {}");
    }
    for (const auto& [key, field, message] :
         {std::tuple{"match_display_max_lines", &config.match_display_max_lines,
                     "[video] match_display_max_lines must be 0 (no cap) or 240..8640: {}"},
          std::tuple{"supersample_disable_at_lines", &config.supersample_disable_at_lines,
                     "[video] supersample_disable_at_lines must be 0 or 240..8640: {}"}}) {
        if (!has(key)) continue;
        const int64_t value = toml_int(video, key);
        if (value != 0 && !unsigned_in(value, 240, 8640)) throw std::runtime_error(fmt::format(fmt::runtime(message), value));
        *field = static_cast<uint32_t>(value);
    }
    if (has("window_width")) config.window_width = ranged("window_width", 640, 7680, "[video] window_width out of range (640..7680): {}");
    flag("antialiasing", config.antialiasing);
    if (has("antialiasing_mode")) {
        config.antialiasing_mode = read_word(video, "antialiasing_mode", {{"off", 0}, {"fxaa", 1}, {"fxaa_hq", 2}},
                                             "[video] antialiasing_mode must be \"off\", \"fxaa\" or \"fxaa_hq\": {}");
    }
    if (has("bloom")) {
        const double bloom = toml_number(video, "bloom");
        if (!(bloom >= 0.0 && bloom <= 2.0)) throw std::runtime_error(fmt::format("[video] bloom out of range (0.0..2.0): {}", bloom));
        config.bloom = static_cast<float>(bloom);
    }
    if (has("post_shader")) {
        const std::string shader = toml_string(video, "post_shader");
        config.post_shader = shader.empty() ? std::string() : host_resolve(project_root, shader).string();
    }
    if (has("supersample")) {
        const double factor = toml_number(video, "supersample");
        if (!(factor >= 1.0 && factor <= 4.0)) {
            throw std::runtime_error(fmt::format("[video] supersample out of range (1.0..4.0): {}", factor));
        }
        config.supersample = static_cast<int32_t>(factor * 1000.0 + 0.5);
    }
    if (has("texture_filtering")) {
        config.texture_filtering = read_word(video, "texture_filtering", {{"nearest", 0}, {"bilinear", 1}, {"xbr", 3}},
                                             "[video] texture_filtering must be \"nearest\", \"bilinear\" or \"xbr\": {}");
    }
    if (has("fmv_filter")) {
        const std::string text = toml_string(video, "fmv_filter");
        int code = 0;
        if (!video_fmv_filter_parse(text, code)) {
            throw std::runtime_error(
                fmt::format("[video] fmv_filter must be \"nearest\", \"bilinear\", \"sharp\" or \"bicubic\": {}", text));
        }
        config.fmv_filter = code;
    }
    if (has("renderer")) {
        config.renderer = read_word(video, "renderer", {{"software", 0}, {"opengl", 1}, {"vulkan", 2}},
                                    "[video] renderer must be \"software\", \"opengl\" or \"vulkan\": {}");
    }
    flag("offer_vulkan", config.offer_vulkan);
    flag("geometry_correction", config.geometry_correction);
    flag("perspective_texturing", config.perspective_texturing);
    flag("pgxp_cpu_mode", config.pgxp_cpu_mode);
    if (has("pgxp_tolerance")) {
        config.pgxp_tolerance = toml_number(video, "pgxp_tolerance");
        config.pgxp_tolerance_set = true;
    }
    if (has("pgxp_position_fallback")) {
        config.pgxp_position_fallback = toml_bool(video, "pgxp_position_fallback");
        config.pgxp_position_fallback_set = true;
    }
    flag("pgxp_preserve_projection", config.pgxp_preserve_projection);
    flag("fmv_chroma_smoothing", config.fmv_chroma_smoothing);
    if (has("texture_lod")) {
        config.texture_lod = read_word(video, "texture_lod", {{"off", 0}, {"mipmap", 1}}, "[video] texture_lod must be \"off\" or \"mipmap\": {}");
    }
    if (has("anisotropic_filtering")) {
        const int64_t raw = toml_int(video, "anisotropic_filtering");
        const int32_t level = static_cast<int32_t>(static_cast<uint32_t>(raw));
        if (level < 1 || level > 16) throw std::runtime_error(fmt::format("[video] anisotropic_filtering must be 1..16: {}", raw));
        config.anisotropic_filtering = level;
    }
    flag("accurate_blending", config.accurate_blending);
    if (has("dithering")) {
        config.dithering = read_word(video, "dithering", {{"off", 0}, {"on", 1}, {"scaled", 1}, {"fine", 2}},
                                     "[video] dithering must be \"on\", \"fine\" or \"off\": {}");
    }
    flag("pgxp_depth_buffer", config.pgxp_depth_buffer);
    flag("pgxp_color_correction", config.pgxp_color_correction);
    if (has("pgxp_depth_threshold")) config.pgxp_depth_threshold = toml_number(video, "pgxp_depth_threshold");
    if (has("pgxp_seam")) {
        const std::string text = toml_string(video, "pgxp_seam");
        if (text == "off") config.pgxp_seam = 0;
        else if (text == "fine") config.pgxp_seam = 1;
        else if (text == "wide") config.pgxp_seam = 2;
        else throw std::runtime_error("[video] pgxp_seam must be \"off\", \"fine\" or \"wide\"");
    }
    flag("pgxp_mod_only", config.pgxp_mod_only);
    if (has("crt_filter")) {
        config.crt_filter = read_word(video, "crt_filter", {{"raw", 0}, {"crt", 1}, {"composite", 2}, {"trinitron", 3}},
                                      "[video] crt_filter must be \"raw\"|\"crt\"|\"composite\"|\"trinitron\": {}");
    }
    flag("scanlines", config.scanlines);
    if (has("scanline_strength")) config.scanline_strength = std::clamp(toml_number(video, "scanline_strength"), 0.0, 1.0);
    flag("auto_skip_fmv", config.auto_skip_fmv);
    flag("offer_skip_fmv", config.offer_skip_fmv);
    if (has("fmv_skip_total_table")) config.fmv_skip_total_table = static_cast<uint32_t>(toml_int(video, "fmv_skip_total_table"));
    if (has("fmv_skip_movie_id")) config.fmv_skip_movie_id = static_cast<uint32_t>(toml_int(video, "fmv_skip_movie_id"));
    if (has("fmv_skip_end_total")) config.fmv_skip_end_total = static_cast<uint32_t>(toml_int(video, "fmv_skip_end_total"));
    flag("fmv_skip_no_xa", config.fmv_skip_no_xa);
    if (has("fmv_skip_no_xa_hold")) {
        const uint32_t hold = static_cast<uint32_t>(toml_int(video, "fmv_skip_no_xa_hold"));
        if (hold < 4 || hold > 3600) throw std::runtime_error("[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks");
        config.fmv_skip_no_xa_hold = hold;
    }
    flag("low_latency_input", config.low_latency_input);
    flag("texture_window_batching", config.texture_window_batching);
    flag("render_thread", config.render_thread);
    flag("offer_render_pipeline", config.offer_render_pipeline);
    flag("present_thread", config.present_thread);
    flag("frame_generation", config.frame_generation);
    if (has("frame_generation_method")) {
        config.frame_generation_method = read_word(video, "frame_generation_method", {{"redraw", 0}, {"reprojection", 1}},
                                                   "[video] frame_generation_method must be \"redraw\"|\"reprojection\": {}");
    }
    if (has("vsync")) {
        config.vsync = read_word(video, "vsync", {{"on", 1}, {"vsync", 1}, {"off", 0}, {"immediate", 0}, {"adaptive", -1}, {"vrr", 2}},
                                 "[video] vsync must be \"on\"|\"off\"|\"immediate\"|\"adaptive\"|\"vrr\": {}");
    }
    flag("frame_interpolation", config.frame_interpolation);
    if (has("frame_interpolation_fps")) {
        const int32_t fps = static_cast<int32_t>(static_cast<uint32_t>(toml_int(video, "frame_interpolation_fps")));
        if (fps != 0 && fps < 90) throw std::runtime_error("[video] frame_interpolation_fps must be 0 (display) or >= 90");
        config.frame_interpolation_fps = fps;
    }
    flag("offer_frame_interpolation", config.offer_frame_interpolation);
    if (has("aspect_ratio")) {
        const std::string text = toml_string(video, "aspect_ratio");
        int w = 0;
        int h = 0;
        if (!parse_aspect_ratio(text, w, h)) {
            throw std::runtime_error(fmt::format(
                "[video] aspect_ratio must be \"W:H\", no narrower than 4:3 and no wider than 32:9 (e.g. \"4:3\", "
                "\"16:9\"): {}",
                text));
        }
        config.aspect_ratio_w = w;
        config.aspect_ratio_h = h;
    }
}

}  // namespace PSXZorvV4
