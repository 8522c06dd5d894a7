// The player's values of the game settings laid over the title's run values before a game run.
#include "config/settings/player_settings_apply.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "config/settings/player_settings.h"
#include "gpu/gp0/gp0_intake.h"

namespace {

PlayerSettingsRunValues s_values;

int32_t choice_index(const PSXZorvV4::PlayerSettingSpec& spec, const std::string& text) {
    std::istringstream list(spec.choices);
    std::string item;
    for (int32_t index = 0; std::getline(list, item, ','); ++index) {
        if (item == text) return index;
    }
    return 0;
}

// Integer texts are plain decimal (validation refuses other forms), so this reads the validated value.
int32_t integer(const std::string& text) { return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)); }
float real(const std::string& text) { return std::strtof(text.c_str(), nullptr); }
bool boolean(const std::string& text) { return text == "true"; }

}  // namespace

PlayerSettingsRunValues& player_settings_run_values() { return s_values; }
void player_settings_run_values_reset() { s_values = PlayerSettingsRunValues{}; }

void apply_extra_player_settings(const PSXZorvV4::UserSettings& settings, bool& keep_intro, int32_t& audio_buffer_ms) {
    PlayerSettingsRunValues& v = s_values;
    for (const PSXZorvV4::PlayerSettingSpec& spec : PSXZorvV4::kExtraPlayerSettings) {
        const std::string id = PSXZorvV4::player_setting_id(spec);
        const auto found = settings.player_setting_values.find(id);
        if (found == settings.player_setting_values.end() || !PSXZorvV4::player_setting_valid(spec, found->second)) continue;
        const std::string& t = found->second;
        if (id == "video.antialiasing_mode") v.post_aa_mode = choice_index(spec, t);
        else if (id == "video.bloom") v.bloom = real(t);
        else if (id == "video.post_shader") v.post_shader = t;
        else if (id == "video.supersample") v.supersample_milli = static_cast<int32_t>(std::strtod(t.c_str(), nullptr) * 1000 + 0.5);
        else if (id == "video.pgxp_tolerance") v.pgxp_tolerance = real(t), v.pgxp_tolerance_from_player = true;
        else if (id == "video.pgxp_position_fallback") v.pgxp_position_fallback = boolean(t), v.pgxp_position_fallback_from_player = true;
        else if (id == "video.pgxp_preserve_projection") v.pgxp_preserve_projection = boolean(t);
        else if (id == "video.pgxp_depth_buffer") v.pgxp_depth_buffer = boolean(t);
        else if (id == "video.fmv_chroma_smoothing") v.fmv_chroma_smoothing = boolean(t);
        else if (id == "video.fmv_crop_to_picture") v.fmv_crop_to_picture = boolean(t);
        else if (id == "video.texture_lod") v.texture_lod = choice_index(spec, t);
        else if (id == "video.anisotropic_filtering") v.anisotropic_filtering = integer(t);
        else if (id == "video.accurate_blending") v.accurate_blending = boolean(t);
        else if (id == "video.dithering") v.dithering = choice_index(spec, t);
        else if (id == "video.pgxp_color_correction") v.pgxp_color_correction = boolean(t);
        else if (id == "video.pgxp_seam") v.pgxp_seam = choice_index(spec, t);
        else if (id == "video.pgxp_depth_threshold") v.pgxp_depth_threshold = real(t);
        else if (id == "video.texture_window_batching") v.texture_window_batching = boolean(t);
        else if (id == "video.frame_generation_method") v.frame_generation_method = choice_index(spec, t);
        else if (id == "video.dynamic_resolution_min") PSXZorvV4::player_setting_resolution_code(t, &v.dynamic_resolution_min);
        else if (id == "video.match_display_max_lines") v.match_display_max_lines = integer(t);
        else if (id == "video.supersample_disable_at_lines") v.supersample_disable_at_lines = integer(t);
        else if (id == "video.geometry_correction") v.geometry_correction = boolean(t), v.geometry_correction_from_player = true;
        else if (id == "video.perspective_texturing") v.perspective_texturing = boolean(t), v.perspective_texturing_from_player = true;
        else if (id == "runtime.bios_hle_keep_intro") keep_intro = boolean(t);
        else if (id == "audio.buffer_ms") audio_buffer_ms = integer(t);
        else if (id == "controller.anti_deadzone") v.anti_deadzone = integer(t);
        else if (id == "controller.experimental_jogcon_force_feedback_invert") v.jogcon_force_feedback_invert = boolean(t);
        else if (id == "controller.select_shortcuts") v.select_shortcuts = v.select_shortcuts_gate && boolean(t);
        else if (id == "runtime.gpu_draw_timing") gpu_set_draw_timing(boolean(t) ? 1 : 0);
    }
}
