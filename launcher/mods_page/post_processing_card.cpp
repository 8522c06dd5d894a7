// Mods page: the post-processing card's lines of the Presentation settings in effect.
#include "launcher/mods_page/post_processing_card.h"

#include <imgui.h>

#include <cstring>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/settings_pages/psx_feature_rows.h"
#include "launcher/window/launcher_theme.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace {

constexpr char kPackage[] = "psx.enhancement.post-processing";
// The settings the frame loop takes while the package is off, in the settings page's order.
constexpr const char* kSettings[] = {"video.antialiasing_mode", "video.bloom", "video.post_shader"};

// The value as the settings page shows it: a choice by its label; an unset value leaves the
// game's own, and an unset post-effect chain is none.
std::string shown_value(const ZorvLauncherCModProvider* p, const ZorvLauncherCModFeature& f,
                        const ZorvLauncherCModOption& o) {
    if (o.value[0] == '\0') return std::strcmp(o.id, "video.post_shader") == 0 ? "None" : "Game default";
    if (o.kind != 1 || p->feature_choice_get == nullptr) return o.value;
    for (int i = 0; i < o.choice_count; ++i) {
        ZorvLauncherCModChoice c{};
        if (p->feature_choice_get(p->context, f.package_id, f.id, o.id, i, &c) != 0 && std::strcmp(c.value, o.value) == 0) {
            return c.label[0] != '\0' ? c.label : c.value;
        }
    }
    return o.value;
}

}  // namespace

bool post_processing_settings_apply(const ZorvLauncherCModFeature& f) {
    return f.enabled == 0 && std::strcmp(f.package_id, kPackage) == 0;
}

std::vector<std::string> post_processing_settings_lines(const ZorvLauncherCModProvider* p) {
    std::vector<std::string> lines;
    ZorvLauncherCModFeature display{};
    if (!psx_find_feature(p, "psx.runtime.settings", "display", &display)) return lines;
    for (const char* id : kSettings) {
        ZorvLauncherCModOption o{};
        if (psx_find_option(p, display, id, &o)) lines.push_back(std::string(o.label) + ": " + shown_value(p, display, o));
    }
    return lines;
}

void draw_post_processing_settings(const LauncherModel* m, const LauncherTheme* th) {
    const ZuzColor& muted = th->text_muted;
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::TextWrapped("%s", launcher_i18n_text("Off: the Presentation settings apply. Turn it on to use the values "
                                                "of this package instead."));
    const std::vector<std::string> lines = post_processing_settings_lines(psx_provider(m));
    for (const std::string& line : lines) ImGui::TextColored(ImVec4(muted.r, muted.g, muted.b, muted.a), "%s", line.c_str());
}
