// The PS1 picture presets.
#include "launcher/settings_pages/psx_presets.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/setup/prep_job.h"
#include "launcher/model/settings_ops.h"
#include "mods/package_store/selection/launcher_provider.h"

const PsxPresetRow kPsxPreset[15] = {
    {"psx.enhancement.internal-resolution", "internal-resolution", "resolution", "1x", "4x"},
    {"psx.enhancement.image-filtering", "image-filtering", "smoothing", "sharp", "smooth"},
    {"psx.enhancement.image-filtering", "image-filtering", "texture_filtering", "nearest", "bilinear"},
    {"psx.enhancement.image-filtering", "image-filtering", "fmv_filtering", "nearest", "bicubic"},
    {"psx.runtime.settings", "display", "video.geometry_correction", "false", "true"},
    {"psx.runtime.settings", "display", "video.perspective_texturing", "false", "true"},
    {"psx.runtime.settings", "display", "video.antialiasing_mode", "off", "fxaa_hq"},
    {"psx.runtime.settings", "display", "video.dithering", "on", "fine"},
    {"psx.runtime.settings", "display", "video.texture_lod", "off", "mipmap"},
    {"psx.runtime.settings", "display", "video.anisotropic_filtering", "1", "16"},
    {"psx.runtime.settings", "display", "video.fmv_chroma_smoothing", "false", "true"},
    {"psx.runtime.settings", "display", "video.accurate_blending", "true", "true"},
    {"psx.runtime.settings", "display", "video.bloom", "0", "0"},
    {"psx.runtime.settings", "display", "video.post_shader", "", ""},
    {"psx.runtime.settings", "display", "video.supersample", "1", "1"},
};

namespace {

// The four switched features, in the order they are switched, and their state in both presets.
struct PresetFeature {
    const char* package;
    const char* feature;
    bool on;
};
constexpr PresetFeature kFeatures[4] = {
    {"psx.enhancement.internal-resolution", "internal-resolution", true},
    {"psx.enhancement.image-filtering", "image-filtering", true},
    {"psx.enhancement.pgxp", "pgxp", false},
    {"psx.enhancement.crt-filter", "crt-filter", false},
};

constexpr char kFailed[] = "The mod operation failed.";

// The player's own features that the last preset switched off (bit n: kFeatures[n]), said under the
// row while they stay off.
unsigned s_switched_off = 0;

const ZorvLauncherCModProvider* provider_of(const LauncherModel* m) {
    return m != nullptr && m->game != nullptr ? m->game->mod_provider : nullptr;
}

bool find_feature(const ZorvLauncherCModProvider* p, const char* package, const char* feature,
                  ZorvLauncherCModFeature* out) {
    if (p->feature_count == nullptr || p->feature_get == nullptr) return false;
    const int count = p->feature_count(p->context);
    for (int i = 0; i < count; ++i) {
        *out = ZorvLauncherCModFeature{};
        if (p->feature_get(p->context, i, out) != 0 && std::strcmp(out->package_id, package) == 0 &&
            std::strcmp(out->id, feature) == 0) {
            return true;
        }
    }
    return false;
}

bool find_option(const ZorvLauncherCModProvider* p, const ZorvLauncherCModFeature& f, const char* option,
                 ZorvLauncherCModOption* out) {
    for (int i = 0; i < f.option_count; ++i) {
        *out = ZorvLauncherCModOption{};
        if (p->feature_option_get(p->context, f.package_id, f.id, i, out) != 0 && std::strcmp(out->id, option) == 0) {
            return true;
        }
    }
    return false;
}

bool row_usable(const ZorvLauncherCModProvider* p, const PsxPresetRow& row) {
    ZorvLauncherCModFeature f;
    ZorvLauncherCModOption o;
    if (!find_feature(p, row.package, row.feature, &f) || !find_option(p, f, row.option, &o) || o.disabled != 0) {
        return false;
    }
    if (o.kind != 1) return true;
    if (p->feature_choice_get == nullptr || o.choice_count < 1) return false;
    bool faithful = false;
    bool best = false;
    for (int i = 0; i < o.choice_count; ++i) {
        ZorvLauncherCModChoice c{};
        if (p->feature_choice_get(p->context, f.package_id, f.id, o.id, i, &c) == 0) return false;
        faithful = faithful || std::strcmp(c.value, row.faithful) == 0;
        best = best || std::strcmp(c.value, row.best) == 0;
    }
    return faithful && best;
}

void note_error(LauncherModel* m, const ZorvLauncherCModProvider* p) {
    const char* error = p->error != nullptr ? p->error(p->context) : nullptr;
    std::snprintf(m->mod_status, sizeof m->mod_status, "%s", error != nullptr && error[0] != '\0' ? error : kFailed);
}

}  // namespace

bool psx_preset_available(const LauncherModel* m) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    if (p == nullptr || p->feature_option_get == nullptr || p->feature_set_option == nullptr ||
        p->feature_enable == nullptr) {
        return false;
    }
    if (launcher_model_can_open_mods(m) == 0) return false;
    if (m->game->renderer_offered == 0 || m->game->frame_interp_offered == 0) return false;
    for (const PsxPresetRow& row : kPsxPreset) {
        if (!row_usable(p, row)) return false;
    }
    ZorvLauncherCModFeature f;
    for (const PresetFeature& feature : kFeatures) {
        if (!find_feature(p, feature.package, feature.feature, &f)) return false;
    }
    return true;
}

void psx_apply_preset(LauncherModel* m, bool best) {
    if (!psx_preset_available(m)) return;
    const ZorvLauncherCModProvider* p = provider_of(m);
    for (const PsxPresetRow& row : kPsxPreset) {
        if (p->feature_set_option(p->context, row.package, row.feature, row.option, best ? row.best : row.faithful) ==
            0) {
            note_error(m, p);
            return;
        }
    }
    s_switched_off = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const PresetFeature& feature = kFeatures[i];
        ZorvLauncherCModFeature f;
        const bool was_on = find_feature(p, feature.package, feature.feature, &f) && f.enabled != 0;
        if (p->feature_enable(p->context, feature.package, feature.feature, feature.on ? 1 : 0) == 0) {
            note_error(m, p);
            return;
        }
        if (was_on && !feature.on) s_switched_off |= 1u << i;
    }
    launcher_model_set_renderer(m, 1);
    m->settings.aspect = 0;
    m->settings.widescreen = 0;
    m->settings.frame_interp = 0;
    m->settings.smooth_motion = 0;
    const ZorvLauncherCGameInfo* g = m->game;
    if (g->bios_required != 0 && g->bios_verify_ex != nullptr) launcher_model_refresh_bios_status(m);
}

std::string psx_preset_note(const LauncherModel* m) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    if (p == nullptr || s_switched_off == 0) return {};
    // kFeatures[2] and [3], the two a preset switches off, and the tabs that switch them on again.
    static const char* const kNames[4] = {nullptr, nullptr, "PGXP", "the CRT filter"};
    static const char* const kTabs[4] = {nullptr, nullptr, "PGXP", "Presentation"};
    std::vector<unsigned> off;
    for (unsigned i = 2; i < 4; ++i) {
        ZorvLauncherCModFeature f;
        if ((s_switched_off >> i & 1u) != 0 && find_feature(p, kFeatures[i].package, kFeatures[i].feature, &f) &&
            f.enabled == 0) {
            off.push_back(i);
        }
    }
    if (off.empty()) return {};
    if (off.size() == 1) {
        return std::string("The preset switched off ") + kNames[off[0]] +
               ", which you had on: switch it on again on the " + kTabs[off[0]] + " tab.";
    }
    return "The preset switched off PGXP and the CRT filter, which you had on: switch them on again on the PGXP and "
           "Presentation tabs.";
}

PsxPresetState psx_preset_state(const LauncherModel* m) {
    if (!psx_preset_available(m)) return PsxPresetState::Custom;
    const ZorvLauncherCSettings& s = m->settings;
    if (s.renderer_index != 1 || s.aspect != 0 || s.widescreen != 0 || s.frame_interp != 0 || s.smooth_motion != 0) {
        return PsxPresetState::Custom;
    }
    const ZorvLauncherCModProvider* p = provider_of(m);
    bool faithful = true;
    bool best = true;
    for (const PsxPresetRow& row : kPsxPreset) {
        ZorvLauncherCModFeature f;
        ZorvLauncherCModOption o;
        if (!find_feature(p, row.package, row.feature, &f) || !find_option(p, f, row.option, &o)) {
            return PsxPresetState::Custom;
        }
        faithful = faithful && std::strcmp(o.value, row.faithful) == 0;
        best = best && std::strcmp(o.value, row.best) == 0;
    }
    for (const PresetFeature& feature : kFeatures) {
        ZorvLauncherCModFeature f;
        if (!find_feature(p, feature.package, feature.feature, &f) || (f.enabled != 0) != feature.on) {
            return PsxPresetState::Custom;
        }
    }
    return faithful ? PsxPresetState::Faithful : best ? PsxPresetState::Best : PsxPresetState::Custom;
}

void draw_psx_preset_row(LauncherModel* m, const LauncherTheme*) {
    const char* tr_state[3] = {"Custom", "Faithful", "Best"};
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(launcher_i18n_text("Picture preset"));
    ImGui::SameLine();
    ImGui::TextDisabled("%s", launcher_i18n_text(tr_state[static_cast<int>(psx_preset_state(m))]));
    const bool available = psx_preset_available(m);
    ImGui::BeginDisabled(!available);
    if (ImGui::Button(launcher_i18n_text("Faithful"))) psx_apply_preset(m, false);
    ImGui::SameLine();
    if (ImGui::Button(launcher_i18n_text("Best"))) psx_apply_preset(m, true);
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(360.0f);
        ImGui::TextUnformatted(
            "Faithful: native resolution, 4:3, original geometry, nearest filtering and PS1 dithering.\nBest: 4x "
            "resolution, corrected geometry/textures and higher-quality filtering. More GPU work; hardware may limit "
            "resolution.\nBoth use 4:3 and keep original game timing and motion. Audio, bindings, cards and "
            "game-specific tuning are retained. Applies next launch; explicit command-line and environment overrides "
            "still win.");
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    if (const std::string note = psx_preset_note(m); !note.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextWrapped("%s", note.c_str());
        ImGui::PopStyleColor();
    }
    ImGui::Spacing();
}
