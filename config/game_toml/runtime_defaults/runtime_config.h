// The title's runtime defaults of game.toml: the RuntimeConfig record (its reader is in
// config/game_toml/runtime_defaults/runtime_config_read.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace PSXZorvV4 {

struct RuntimeConfig {
    struct LanguageOption {
        std::string code;
        std::string label;
    };
    struct WarmCdRoute {
        uint32_t arm_lba = 0;
        std::vector<uint32_t> lbas;
        uint32_t instant_max_per_frame = 32;
    };
    struct GuestCycleScaleGatePred {
        uint32_t addr = 0;
        uint32_t size = 4;
        uint32_t mask = 0xFFFFFFFFu;
        uint32_t value = 0;
    };

    bool debug_port_set = false;
    uint16_t debug_port = 0;
    std::string language = "en";
    std::vector<LanguageOption> languages;
    bool window_title_set = false;
    std::string window_title;
    bool controller_set = false;
    std::string controller;
    bool memcard_dir_set = false;
    std::string memcard_dir;  // absolute
    bool disc_speed_set = false;
    std::string disc_speed;
    bool instant_max_per_frame_set = false;
    uint32_t instant_max_per_frame = 0;
    std::vector<WarmCdRoute> warm_cd_routes;
    bool fast_boot = false;
    bool openbios = true;
    bool bios_hle = true;
    bool bios_hle_keep_intro = false;
    bool hide_hidden_mod_features = false;
    bool hle_scheduler = true;
    bool overlay_cache = false;
    bool overlay_capture_history = false;
    std::string overlay_capture_persist_dir;  // project-relative, as written
    bool turbo_loads = false;
    bool turbo_loads_set = false;
    bool fast_loading_optout = false;
    bool offer_turbo_loads = false;
    bool offer_turbo_loads_set = false;
    bool turbo_audio_sink = false;
    bool idle_skip = false;
    bool idle_skip_store_counters = false;
    std::vector<uint32_t> idle_skip_store_counter_sites;
    // The two commands are run by a shell: they come from the title's game.toml only. No other
    // route (command-line --set, settings.toml, mods) may set them.
    bool overlay_autocompile_cmd_set = false;
    std::string overlay_autocompile_cmd;
    bool overlay_autocompile_cmd_tcc_set = false;
    std::string overlay_autocompile_cmd_tcc;
    std::string overlay_backend;
    bool overlay_region_floor_set = false;
    uint32_t overlay_region_floor = 0;
    std::vector<uint32_t> overlay_native_block;
    bool tembrel_timing_set = false;
    std::string tembrel_mode = "stock";
    uint32_t extra_early = 0;
    uint32_t extra_late = 0;
    uint32_t supersampling = 1;
    uint32_t depth24_trailing_margin = 8;
    bool depth24_trailing_margin_set = false;
    bool fmv_crop_to_picture = false;
    int32_t internal_resolution = 0;
    bool dynamic_resolution = false;
    int32_t dynamic_resolution_min = 720;
    uint32_t resolution_reference_lines = 240;
    uint32_t match_display_max_lines = 0;
    uint32_t supersample_disable_at_lines = 0;
    uint32_t window_width = 0;
    bool antialiasing = true;
    int32_t antialiasing_mode = 0;
    float bloom = 0.0f;
    std::string post_shader;  // absolute
    int32_t supersample = 1000;  // thousandths
    int32_t texture_filtering = 0;
    int32_t fmv_filter = 0;
    int32_t renderer = 1;
    bool geometry_correction = false;
    bool perspective_texturing = false;
    bool pgxp_cpu_mode = false;
    double pgxp_tolerance = 0.5;
    bool pgxp_tolerance_set = false;
    bool pgxp_position_fallback = true;
    bool pgxp_position_fallback_set = false;
    bool pgxp_preserve_projection = false;
    bool pgxp_depth_buffer = false;
    bool fmv_chroma_smoothing = false;
    int32_t texture_lod = 0;
    int32_t anisotropic_filtering = 1;
    bool accurate_blending = true;
    int32_t dithering = 1;
    bool pgxp_color_correction = false;
    int32_t pgxp_seam = 0;
    double pgxp_depth_threshold = 4096.0;
    bool pgxp_mod_only = false;
    bool offer_vulkan = false;
    bool offer_render_pipeline = true;
    bool quick_controls = false;
    bool texture_window_batching = false;
    bool render_thread = false;
    bool frame_generation = false;
    int32_t frame_generation_method = 0;
    uint32_t guest_cycle_scale = 1;
    bool guest_cycle_scale_gated = false;
    bool guest_cycle_scale_batch = false;
    std::vector<GuestCycleScaleGatePred> guest_cycle_scale_gate;
    bool present_thread = false;
    bool low_latency_input = true;
    int32_t vsync = 1;
    bool frame_interpolation = false;
    int32_t frame_interpolation_fps = 0;
    bool offer_frame_interpolation = true;
    int32_t crt_filter = 0;
    bool scanlines = false;
    double scanline_strength = 0.5;
    bool auto_skip_fmv = false;
    bool offer_skip_fmv = true;
    uint32_t fmv_skip_total_table = 0;
    uint32_t fmv_skip_movie_id = 0;
    uint32_t fmv_skip_end_total = 0;
    bool fmv_skip_no_xa = false;
    uint32_t fmv_skip_no_xa_hold = 4;
    int32_t aspect_ratio_w = 4;
    int32_t aspect_ratio_h = 3;
    uint32_t buffer_ms = 180;
    bool spu_hq = false;
    bool pad_mode_set = false;
    int32_t p1_pad_mode = 1;
    int32_t p2_pad_mode = 1;
    bool p1_device_set = false;
    bool p2_device_set = false;
    std::string p1_device;
    std::string p2_device;
    bool lock_mode = false;
    bool lock_device = false;
    bool deadzone_set = false;
    uint32_t deadzone = 0;
    bool multitap_port_set = false;
    uint32_t multitap_port = 1;
    std::string direct_shortcut;
    std::string direct_shortcut_button;
    bool select_shortcuts = true;
    bool experimental_jogcon_force_feedback = false;
    bool experimental_jogcon_force_feedback_invert = false;
    bool multitap_analog_set = false;
    bool multitap_analog = true;
    bool multitap_set = false;
    bool multitap = true;
    bool legacy_pad_config = false;
    bool anti_deadzone_set = false;
    uint32_t anti_deadzone = 0;
};

// A "W:H" ratio with W and H 1..99, no narrower than 4:3 and no wider than 32:9. On false the
// outputs are untouched.
bool parse_aspect_ratio(const std::string& text, int& width, int& height);

// "nearest", "bilinear", "sharp" or "bicubic" give 0..3; false leaves `code` untouched.
bool video_fmv_filter_parse(const std::string& text, int& code);

}  // namespace PSXZorvV4
