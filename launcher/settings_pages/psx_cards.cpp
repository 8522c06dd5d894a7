// The cards of the PS1 settings page's Display tab.
#include "launcher/settings_pages/psx_cards.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/setup/prep_job.h"
#include "launcher/model/settings_ops.h"
#include "launcher/settings_pages/display_page.h"
#include "launcher/settings_pages/psx_feature_rows.h"
#include "launcher/settings_pages/settings_rows.h"
#include "launcher/window/views/ui_mod_options.h"
#include "launcher/window/ui_widgets.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace {

const char* tr(const char* text) { return launcher_i18n_text(text); }
bool can_edit(const LauncherModel* m) { return launcher_model_can_open_mods(m) != 0; }
void heading(const char* text) { eyebrow_tracked(tr(text)); }

constexpr char kIr[] = "psx.enhancement.internal-resolution";

struct Height {
    const char* scale;
    const char* name;
};
constexpr Height kHeights[] = {{"3x", "720p"}, {"5x", "1080p"}, {"6x", "1440p"},
                               {"9x", "4K"},   {"12x", "5K"},   {"18x", "8K"}};

bool one_of(const char* text, std::initializer_list<const char*> list) {
    for (const char* item : list) {
        if (std::strcmp(text, item) == 0) return true;
    }
    return false;
}

// The row keeps internal resolution switched on (at 1x when it was off) while mods can be edited.
void ir_row(LauncherModel* m, const LauncherTheme* th) {
    const ZorvLauncherCModProvider* p = psx_provider(m);
    ZorvLauncherCModFeature f;
    ZorvLauncherCModOption o;
    if (!psx_find_feature(p, kIr, nullptr, &f)) return;
    psx_ir_switch_on(m, &f);
    if (!psx_find_option(p, f, "resolution", &o)) return;
    if (o.kind != 1 || o.choice_count < 1 || p->feature_choice_get == nullptr) {
        psx_package_option_row(m, th, kIr, "resolution", "Internal resolution");
        return;
    }
    char preview[160];
    std::snprintf(preview, sizeof preview, "%s", o.value);
    float widest = 0.0f;
    for (int i = 0; i < o.choice_count; ++i) {
        ZorvLauncherCModChoice c{};
        if (p->feature_choice_get(p->context, f.package_id, f.id, o.id, i, &c) == 0) continue;
        char text[160];
        psx_ir_choice_text(&c, text, sizeof text);
        if (std::strcmp(c.value, o.value) == 0) std::snprintf(preview, sizeof preview, "%s", text);
        widest = std::max(widest, ImGui::CalcTextSize(tr(text)).x);
    }
    const bool editable = can_edit(m) && o.disabled == 0;
    ImGui::BeginDisabled(!editable);
    const float width = settings_fit_w("Internal resolution", th, widest, true);
    row_label_right("Internal resolution", th, width);
    ImGui::PushID("psx_internal_resolution");
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##choice", tr(preview))) {
        for (int i = 0; i < o.choice_count; ++i) {
            ZorvLauncherCModChoice c{};
            if (p->feature_choice_get(p->context, f.package_id, f.id, o.id, i, &c) == 0) continue;
            if (!psx_ir_choice_listed(c.value, o.value)) continue;
            char text[160];
            psx_ir_choice_text(&c, text, sizeof text);
            const bool current = std::strcmp(c.value, o.value) == 0;
            ImGui::PushID(i);
            if (ImGui::Selectable(tr(text), current) && !current) {
                if (f.enabled == 0) psx_ir_switch_on(m, &f);
                if (f.enabled != 0 && p->feature_set_option != nullptr &&
                    p->feature_set_option(p->context, f.package_id, f.id, o.id, c.value) == 0) {
                    mod_note_error(m);
                }
            }
            if (current) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
    ImGui::EndDisabled();
    settings_item_tooltip("The scale the 3D picture is drawn at before it is fitted to the screen.\nGame default and "
                          "1x draw at the PlayStation's own resolution.\nThe names in brackets are the screen height "
                          "each scale reaches for a 240-line game.\nHardware and memory limits may lower the scale.",
                          true);
}

void display_mode_row(LauncherModel* m, const LauncherTheme* th) {
    static const char* const kLabels[3] = {"Exclusive", "Borderless", "Windowed"};
    static const int kModes[3] = {2, 1, 0};
    float widest = 0.0f;
    for (const char* label : kLabels) widest = std::max(widest, ImGui::CalcTextSize(tr(label)).x);
    const float width = settings_fit_w("Display Mode", th, widest, true);
    row_label_right("Display Mode", th, width);
    ImGui::PushID("psx_display_mode");
    ImGui::SetNextItemWidth(width);
    const int mode = m->settings.fullscreen;
    const char* preview = mode == 1 ? "Borderless" : mode == 2 ? "Exclusive" : "Windowed";
    if (ImGui::BeginCombo("##mode", tr(preview))) {
        for (int i = 0; i < 3; ++i) {
            if (ImGui::Selectable(tr(kLabels[i]), mode == kModes[i])) launcher_model_set_fullscreen(m, kModes[i]);
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
    settings_item_tooltip(tr("How the game fills your screen.\nExclusive: a dedicated full-screen mode, lowest "
                             "latency.\nBorderless: full-screen in a borderless window, fast to alt-tab.\nWindowed: a "
                             "resizable window at the size you choose."),
                          true);
}

void psx_vsync_row(LauncherModel* m, const LauncherTheme* th) {
    float widest = 0.0f;
    for (const SettingsChoice& c : kVsyncChoices) widest = std::max(widest, ImGui::CalcTextSize(tr(c.label)).x);
    const float width = settings_fit_w("VSync", th, widest, true);
    row_label_right("VSync", th, width);
    ImGui::PushID("psx_vsync");
    ImGui::SetNextItemWidth(width);
    const char* current = launcher_model_vsync_label(m);
    if (ImGui::BeginCombo("##vsync", tr(current != nullptr ? current : ""))) {
        for (const SettingsChoice& c : kVsyncChoices) {
            if (ImGui::Selectable(tr(c.label), m->settings.vsync == c.value)) launcher_model_set_vsync(m, c.value);
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
    settings_item_tooltip(tr("On: the swap waits for the panel — no tearing.\nOff: swap immediately — lowest display "
                             "latency, may tear.\nAdaptive: vsync while the game keeps up, immediate when it "
                             "drops.\nVRR: hand pacing to a variable-refresh display."),
                          true);
}

}  // namespace

void psx_display_card(LauncherModel* m, const LauncherTheme* th) {
    const unsigned card = psx_begin_card("Display");
    heading("DISPLAY");
    if (launcher_model_renderer_offered(m) != 0) draw_renderer_row(m, th, false);
    display_mode_row(m, th);
    draw_aspect_row(m, th);
    if (m->game->window_size_offered != 0) {
        ImGui::BeginDisabled(m->settings.fullscreen != 0);
        settings_cycle_row(m, th, "Window size", launcher_model_cycle_window_size, launcher_model_window_size_label);
        ImGui::EndDisabled();
        if (m->settings.fullscreen != 0 && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            ImGui::SetTooltip("%s", tr("Only used in Windowed mode."));
        }
    }
    ir_row(m, th);
    if (m->game->vsync_offered != 0 && !draw_vsync_overridden_row(m, th)) psx_vsync_row(m, th);
    if (ImGui::CollapsingHeader(tr("Advanced"))) {
        if (m->game->frame_interp_offered != 0 && m->settings.renderer_index != 0) {
            row_label_right("Frame interpolation", th, ImGui::GetFrameHeight());
            bool on = m->settings.frame_interp != 0;
            if (ImGui::Checkbox("##fi", &on)) launcher_model_toggle_frame_interp(m);
            if (m->settings.frame_interp != 0) {
                settings_cycle_row(m, th, "Presentation target", launcher_model_cycle_interp_fps,
                                   launcher_model_interp_fps_label);
            }
        }
        if (m->game->skip_fmv_offered != 0) {
            row_label_right("Skip FMVs", th, ImGui::GetFrameHeight());
            bool on = m->settings.skip_fmv != 0;
            if (ImGui::Checkbox("##skipfmv", &on)) launcher_model_toggle_skip_fmv(m);
        }
    }
    end_fit_child(card);
}

// The card keeps image filtering switched on while mods can be edited: it has no switch row.
void psx_image_quality_card(LauncherModel* m, const LauncherTheme*) {
    ZorvLauncherCModFeature f;
    const bool filtering = psx_find_feature(psx_provider(m), "psx.enhancement.image-filtering", nullptr, &f);
    if (filtering && f.enabled == 0 && can_edit(m) && change_mod_feature(m, &f, true)) f.enabled = 1;
    const unsigned card = psx_begin_card("Image Quality");
    heading("IMAGE QUALITY");
    if (filtering) {
        ImGui::PushID(f.package_id);
        ImGui::PushID(f.id);
        ImGui::BeginDisabled(f.enabled == 0 || !can_edit(m));
        psx_option_rows(m, f);
        ImGui::EndDisabled();
        ImGui::PopID();
        ImGui::PopID();
    }
    psx_runtime_rows(m, "display", "Image", false);
    psx_advanced_section(m, "display", "Image");
    end_fit_child(card);
}

void psx_pgxp_card(LauncherModel* m, const LauncherTheme* th) {
    ZorvLauncherCModFeature f;
    if (psx_find_feature(psx_provider(m), kIr, nullptr, &f)) {
        psx_ir_switch_on(m, &f);
        const unsigned card = psx_begin_card("Dynamic resolution");
        heading("DYNAMIC RESOLUTION");
        ImGui::BeginDisabled(!can_edit(m));
        psx_package_option_row(m, th, kIr, "dynamic_resolution", "Dynamic resolution");
        psx_package_option_row(m, th, kIr, "minimum", "Lowest resolution");
        psx_package_option_row(m, th, kIr, "supersample", "Supersample factor");
        ImGui::EndDisabled();
        end_fit_child(card);
        ImGui::Dummy(ImVec2(0.0f, th->gap_md));
    }
    const unsigned card = psx_begin_card("PGXP");
    heading("PGXP");
    psx_runtime_rows(m, "display", "Display", false);
    psx_advanced_section(m, "display", "Display");
    end_fit_child(card);
}

void psx_pgxp_cpu_card(LauncherModel* m, const LauncherTheme* th) {
    psx_feature_card(m, th, "PGXP CPU / CULLING", "psx.enhancement.pgxp");
}

void psx_presentation_card(LauncherModel* m, const LauncherTheme*) {
    const unsigned card = psx_begin_card("Presentation");
    heading("PRESENTATION");
    psx_runtime_rows(m, "display", "Effects", false);
    psx_advanced_section(m, "display", "Effects");
    end_fit_child(card);
}

void psx_crt_card(LauncherModel* m, const LauncherTheme* th) {
    ZorvLauncherCModFeature f;
    if (!psx_find_feature(psx_provider(m), "psx.enhancement.crt-filter", nullptr, &f)) return;
    const unsigned card = psx_begin_card("CRT Filter");
    heading("CRT FILTER");
    psx_feature_rows(m, th, f);
    end_fit_child(card);
}

void psx_ir_choice_text(const ZorvLauncherCModChoice* c, char* out, size_t size) {
    const char* base = c->label[0] != '\0' ? c->label : c->value;
    for (const Height& h : kHeights) {
        if (std::strcmp(c->value, h.scale) == 0) {
            std::snprintf(out, std::min<size_t>(size, 160), "%s (%s)", base, h.name);
            return;
        }
    }
    std::snprintf(out, std::min<size_t>(size, 160), "%s", base);
}

bool psx_ir_choice_listed(const char* value, const char* current) {
    return std::strcmp(value, current) == 0 || !one_of(value, {"native", "720p", "1080p", "1440p", "4k", "5k", "8k"});
}

void psx_ir_switch_on(LauncherModel* m, ZorvLauncherCModFeature* f) {
    const ZorvLauncherCModProvider* p = psx_provider(m);
    if (p == nullptr || f->enabled != 0 || p->feature_set_option == nullptr || !can_edit(m)) return;
    if (p->feature_set_option(p->context, f->package_id, f->id, "resolution", "1x") == 0) {
        mod_note_error(m);
        return;
    }
    if (change_mod_feature(m, f, true)) f->enabled = 1;
}

