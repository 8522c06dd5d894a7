// The PS1 settings page's rows over the mod provider.
#include "launcher/settings_pages/psx_feature_rows.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/setup/prep_job.h"
#include "launcher/settings_pages/settings_rows.h"
#include "launcher/window/views/ui_mod_options.h"
#include "launcher/window/ui_widgets.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace {

const char* tr(const char* text) { return launcher_i18n_text(text); }
ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
bool can_edit(const LauncherModel* m) { return launcher_model_can_open_mods(m) != 0; }
void heading(const char* text) { eyebrow_tracked(tr(text)); }

constexpr char kRuntime[] = "psx.runtime.settings";

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool one_of(const char* text, std::initializer_list<const char*> list) {
    for (const char* item : list) {
        if (std::strcmp(text, item) == 0) return true;
    }
    return false;
}

}  // namespace

const ZorvLauncherCModProvider* psx_provider(const LauncherModel* m) {
    return m != nullptr && m->game != nullptr ? m->game->mod_provider : nullptr;
}

bool psx_find_feature(const ZorvLauncherCModProvider* p, const char* package, const char* feature,
                  ZorvLauncherCModFeature* out) {
    if (p == nullptr || p->feature_count == nullptr || p->feature_get == nullptr) return false;
    const int count = p->feature_count(p->context);
    for (int i = 0; i < count; ++i) {
        *out = ZorvLauncherCModFeature{};
        if (p->feature_get(p->context, i, out) == 0 || std::strcmp(out->package_id, package) != 0) continue;
        if (feature == nullptr || std::strcmp(out->id, feature) == 0) return true;
    }
    return false;
}

bool psx_find_option(const ZorvLauncherCModProvider* p, const ZorvLauncherCModFeature& f, const char* id,
                 ZorvLauncherCModOption* out) {
    if (p->feature_option_get == nullptr) return false;
    for (int i = 0; i < f.option_count; ++i) {
        *out = ZorvLauncherCModOption{};
        if (p->feature_option_get(p->context, f.package_id, f.id, i, out) != 0 && std::strcmp(out->id, id) == 0) {
            return true;
        }
    }
    return false;
}

void psx_option_rows(LauncherModel* m, const ZorvLauncherCModFeature& f) {
    const ZorvLauncherCModProvider* p = psx_provider(m);
    if (p->feature_option_get == nullptr) return;
    for (int i = 0; i < f.option_count; ++i) {
        ZorvLauncherCModOption o{};
        if (p->feature_option_get(p->context, f.package_id, f.id, i, &o) != 0) draw_mod_feature_option(m, &f, &o);
    }
}

void psx_switch_row(LauncherModel* m, const LauncherTheme* th, const char* label,
                    const ZorvLauncherCModFeature& f) {
    row_label_right(label, th, ImGui::GetFrameHeight());
    if (g_psx_compact_settings) {
        const float right = ImGui::GetWindowContentRegionMax().x;
        if (right > ImGui::GetFrameHeight()) ImGui::SetCursorPosX(right - ImGui::GetFrameHeight());
    }
    bool on = f.enabled != 0;
    if (ImGui::Checkbox("##switch", &on)) change_mod_feature(m, &f, on);
    if (f.note[0] != '\0' && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", f.note);
    }
}

unsigned psx_begin_card(const char* id) { return begin_fit_child(id, 0.0f, true, 0); }

void psx_runtime_rows(LauncherModel* m, const char* feature_id, const char* group, bool advanced) {
    const ZorvLauncherCModProvider* p = psx_provider(m);
    ZorvLauncherCModFeature f;
    if (!psx_find_feature(p, kRuntime, feature_id, &f) || p->feature_option_get == nullptr) return;
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.id);
    ImGui::BeginDisabled(!can_edit(m));
    for (int i = 0; i < f.option_count; ++i) {
        ZorvLauncherCModOption o{};
        if (p->feature_option_get(p->context, f.package_id, f.id, i, &o) == 0) continue;
        if (std::strcmp(psx_option_group(o.id), group) != 0 || psx_option_advanced(o.id) != advanced) continue;
        if (std::strcmp(o.id, "video.fast_boot") == 0) std::snprintf(o.label, sizeof o.label, "%s", "Skip BIOS");
        draw_mod_feature_option(m, &f, &o);
    }
    ImGui::EndDisabled();
    ImGui::PopID();
    ImGui::PopID();
}

void psx_advanced_section(LauncherModel* m, const char* feature_id, const char* group) {
    const ZorvLauncherCModProvider* p = psx_provider(m);
    ZorvLauncherCModFeature f;
    if (!psx_find_feature(p, kRuntime, feature_id, &f) || p->feature_option_get == nullptr) return;
    int count = 0;
    for (int i = 0; i < f.option_count; ++i) {
        ZorvLauncherCModOption o{};
        if (p->feature_option_get(p->context, f.package_id, f.id, i, &o) != 0 &&
            std::strcmp(psx_option_group(o.id), group) == 0 && psx_option_advanced(o.id)) {
            ++count;
        }
    }
    if (count == 0) return;
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    ImGui::PushID(group);
    if (ImGui::CollapsingHeader(tr("Advanced"))) psx_runtime_rows(m, feature_id, group, true);
    ImGui::PopID();
}

void psx_feature_rows(LauncherModel* m, const LauncherTheme* th, const ZorvLauncherCModFeature& f) {
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.id);
    ImGui::BeginDisabled(!can_edit(m));
    psx_switch_row(m, th, "Enabled", f);
    ImGui::BeginDisabled(f.enabled == 0);
    psx_option_rows(m, f);
    ImGui::EndDisabled();
    ImGui::EndDisabled();
    ImGui::PopID();
    ImGui::PopID();
}

void psx_feature_card(LauncherModel* m, const LauncherTheme* th, const char* title, const char* package) {
    ZorvLauncherCModFeature f;
    if (!psx_find_feature(psx_provider(m), package, nullptr, &f)) return;
    const unsigned card = psx_begin_card(package);
    heading(title);
    psx_feature_rows(m, th, f);
    if (f.note[0] != '\0') ImGui::TextColored(vec(th->text_muted), "%s", f.note);
    end_fit_child(card);
}

void psx_package_option_row(LauncherModel* m, const LauncherTheme* th, const char* package, const char* option_id,
                        const char* row_label) {
    const ZorvLauncherCModProvider* p = psx_provider(m);
    ZorvLauncherCModFeature f;
    ZorvLauncherCModOption o;
    if (!psx_find_feature(p, package, nullptr, &f) || !psx_find_option(p, f, option_id, &o)) return;
    const bool editable = o.disabled == 0 && f.enabled != 0;
    ImGui::BeginDisabled(!editable);
    if (o.kind == 1 && p->feature_choice_get != nullptr && o.choice_count > 0) {
        char preview[128];
        std::snprintf(preview, sizeof preview, "%s", o.value);
        float widest = 0.0f;
        for (int i = 0; i < o.choice_count; ++i) {
            ZorvLauncherCModChoice c{};
            if (p->feature_choice_get(p->context, f.package_id, f.id, o.id, i, &c) == 0) continue;
            const char* text = c.label[0] != '\0' ? c.label : c.value;
            if (std::strcmp(c.value, o.value) == 0) std::snprintf(preview, sizeof preview, "%s", text);
            widest = std::max(widest, ImGui::CalcTextSize(tr(text)).x);
        }
        const float width = settings_fit_w(row_label, th, widest, true);
        row_label_right(row_label, th, width);
        ImGui::PushID(o.id);
        ImGui::SetNextItemWidth(width);
        if (ImGui::BeginCombo("##choice", tr(preview))) {
            for (int i = 0; i < o.choice_count; ++i) {
                ZorvLauncherCModChoice c{};
                if (p->feature_choice_get(p->context, f.package_id, f.id, o.id, i, &c) == 0) continue;
                const bool current = std::strcmp(c.value, o.value) == 0;
                ImGui::PushID(i);
                if (ImGui::Selectable(tr(c.label[0] != '\0' ? c.label : c.value), current) && !current && editable &&
                    p->feature_set_option != nullptr) {
                    if (p->feature_set_option(p->context, f.package_id, f.id, o.id, c.value) != 0) {
                        mod_note_saved(m);
                    } else {
                        mod_note_error(m);
                    }
                }
                if (current) ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
    } else {
        if (row_label != nullptr) std::snprintf(o.label, sizeof o.label, "%s", row_label);
        draw_mod_feature_option(m, &f, &o);
    }
    ImGui::EndDisabled();
}

const char* psx_option_group(const char* id) {
    if (id == nullptr) return "Effects";
    if (starts_with(id, "audio.")) return "Audio";
    if (starts_with(id, "controller.")) return "Input";
    if (one_of(id, {"video.geometry_correction", "video.perspective_texturing"})) return "Picture";
    if (starts_with(id, "video.pgxp_")) return "Display";
    if (one_of(id, {"video.fast_boot", "video.bios_hle", "video.low_latency_input"}) || starts_with(id, "runtime.") ||
        starts_with(id, "memcard.")) {
        return "System";
    }
    if (one_of(id, {"video.fov_scale", "video.texture_lod", "video.anisotropic_filtering", "video.fmv_chroma_smoothing",
                    "video.accurate_blending", "video.dithering"})) {
        return "Image";
    }
    return "Effects";
}

bool psx_option_advanced(const char* id) {
    return id != nullptr && one_of(id, {"video.bios_hle", "runtime.bios_hle_keep_intro", "video.low_latency_input",
                                        "video.fov_scale", "video.texture_lod", "video.anisotropic_filtering",
                                        "video.fmv_chroma_smoothing", "video.accurate_blending"});
}

