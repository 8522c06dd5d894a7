// The PS1 settings page: General and Display tabs of cards over the mod provider.
#include "launcher/settings_pages/psx_page.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/controller_ops.h"
#include "launcher/cartridge_features.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/prep_job.h"
#include "launcher/settings_ops.h"
#include "launcher/settings_pages/audio_page.h"
#include "launcher/settings_pages/display_page.h"
#include "launcher/settings_pages/psx_presets.h"
#include "launcher/settings_pages/settings_rows.h"
#include "launcher/settings_pages/system_page.h"
#include "launcher/ui_hotkeys.h"
#include "launcher/ui_mod_options.h"
#include "launcher/ui_widgets.h"
#include "mods/launcher_provider.h"

namespace {

constexpr char kRuntime[] = "psx.runtime.settings";
constexpr char kIr[] = "psx.enhancement.internal-resolution";

struct Height {
    const char* scale;
    const char* name;
};
constexpr Height kHeights[] = {{"3x", "720p"}, {"5x", "1080p"}, {"6x", "1440p"},
                               {"9x", "4K"},   {"12x", "5K"},   {"18x", "8K"}};

int s_last_display_tab_frame = -2;

const char* tr(const char* text) { return launcher_i18n_text(text); }
ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

const ZorvLauncherCModProvider* provider_of(const LauncherModel* m) {
    return m != nullptr && m->game != nullptr ? m->game->mod_provider : nullptr;
}

bool can_edit(const LauncherModel* m) { return launcher_model_can_open_mods(m) != 0; }

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool one_of(const char* text, std::initializer_list<const char*> list) {
    for (const char* item : list) {
        if (std::strcmp(text, item) == 0) return true;
    }
    return false;
}

// The first feature of a package, or with `feature` given, that exact feature.
bool find_feature(const ZorvLauncherCModProvider* p, const char* package, const char* feature,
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

bool find_option(const ZorvLauncherCModProvider* p, const ZorvLauncherCModFeature& f, const char* id,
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

void heading(const char* text) { eyebrow_tracked(tr(text)); }

void option_rows(LauncherModel* m, const ZorvLauncherCModFeature& f) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    if (p->feature_option_get == nullptr) return;
    for (int i = 0; i < f.option_count; ++i) {
        ZorvLauncherCModOption o{};
        if (p->feature_option_get(p->context, f.package_id, f.id, i, &o) != 0) draw_mod_feature_option(m, &f, &o);
    }
}

void switch_row(LauncherModel* m, const LauncherTheme* th, const char* label, const ZorvLauncherCModFeature& f) {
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

// A bordered child that grows to its content (measured the frame before).
unsigned begin_card(const char* id) { return begin_fit_child(id, 0.0f, true, 0); }

void runtime_rows(LauncherModel* m, const char* feature_id, const char* group, bool advanced) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    ZorvLauncherCModFeature f;
    if (!find_feature(p, kRuntime, feature_id, &f) || p->feature_option_get == nullptr) return;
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

void advanced_section(LauncherModel* m, const char* feature_id, const char* group) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    ZorvLauncherCModFeature f;
    if (!find_feature(p, kRuntime, feature_id, &f) || p->feature_option_get == nullptr) return;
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
    if (ImGui::CollapsingHeader(tr("Advanced"))) runtime_rows(m, feature_id, group, true);
    ImGui::PopID();
}

void feature_card(LauncherModel* m, const LauncherTheme* th, const char* title, const char* package) {
    ZorvLauncherCModFeature f;
    if (!find_feature(provider_of(m), package, nullptr, &f)) return;
    const unsigned card = begin_card(package);
    heading(title);
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.id);
    ImGui::BeginDisabled(!can_edit(m));
    switch_row(m, th, "Enabled", f);
    ImGui::BeginDisabled(f.enabled == 0);
    option_rows(m, f);
    ImGui::EndDisabled();
    ImGui::EndDisabled();
    ImGui::PopID();
    ImGui::PopID();
    if (f.note[0] != '\0') ImGui::TextColored(vec(th->text_muted), "%s", f.note);
    end_fit_child(card);
}

void package_option_row(LauncherModel* m, const LauncherTheme* th, const char* package, const char* option_id,
                        const char* row_label) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    ZorvLauncherCModFeature f;
    ZorvLauncherCModOption o;
    if (!find_feature(p, package, nullptr, &f) || !find_option(p, f, option_id, &o)) return;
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
                    p->feature_set_option != nullptr &&
                    p->feature_set_option(p->context, f.package_id, f.id, o.id, c.value) == 0) {
                    mod_note_error(m);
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

void card_row(LauncherModel* m, const LauncherTheme* th, const char* id,
              void (*left)(LauncherModel*, const LauncherTheme*), void (*right)(LauncherModel*, const LauncherTheme*)) {
    const float available = ImGui::GetContentRegionAvail().x;
    const float gap = th->gap_md;
    if (available < 760.0f) {
        left(m, th);
        ImGui::Dummy(ImVec2(0.0f, gap));
        right(m, th);
        return;
    }
    const float half = (available - gap) / 2.0f;
    char name[64];
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    std::snprintf(name, sizeof name, "%s_l", id);
    unsigned key = begin_fit_child(name, half, false, 0);
    left(m, th);
    end_fit_child(key);
    ImGui::SameLine(0.0f, gap);
    std::snprintf(name, sizeof name, "%s_r", id);
    key = begin_fit_child(name, half, false, 0);
    right(m, th);
    end_fit_child(key);
    ImGui::PopStyleColor();
}

// Picking a resolution while the feature is off switches it on first: looking at the row never does.
void ir_row(LauncherModel* m, const LauncherTheme* th) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    ZorvLauncherCModFeature f;
    ZorvLauncherCModOption o;
    if (!find_feature(p, kIr, nullptr, &f) || !find_option(p, f, "resolution", &o)) return;
    if (o.kind != 1 || o.choice_count < 1 || p->feature_choice_get == nullptr) {
        package_option_row(m, th, kIr, "resolution", "Internal resolution");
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

void display_card(LauncherModel* m, const LauncherTheme* th) {
    const unsigned card = begin_card("Display");
    heading("DISPLAY");
    if (launcher_model_renderer_offered(m) != 0) {
        const int count = launcher_model_renderer_count(m);
        float widest = 0.0f;
        for (int i = 0; i < count; ++i) {
            const char* label = launcher_model_renderer_label_at(m, i);
            if (label != nullptr && label[0] != '\0') widest = std::max(widest, ImGui::CalcTextSize(tr(label)).x);
        }
        const float width = settings_fit_w("Renderer", th, widest, true);
        row_label_right("Renderer", th, width);
        ImGui::SetNextItemWidth(width);
        const char* current = launcher_model_renderer_label(m);
        if (ImGui::BeginCombo("##renderer", tr(current != nullptr ? current : ""))) {
            for (int i = 0; i < count; ++i) {
                const char* label = launcher_model_renderer_label_at(m, i);
                if (label == nullptr || label[0] == '\0') continue;
                ImGui::PushID(i);
                if (ImGui::Selectable(tr(label), i == m->settings.renderer_index)) launcher_model_set_renderer(m, i);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        const char* note = launcher_model_renderer_note(m);
        if (note != nullptr && note[0] != '\0') ImGui::TextColored(vec(th->text_muted), "%s", tr(note));
    }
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

// Image filtering stays as the player left it: the card offers its switch rather than turning it on.
void image_quality_card(LauncherModel* m, const LauncherTheme* th) {
    const unsigned card = begin_card("Image Quality");
    heading("IMAGE QUALITY");
    ZorvLauncherCModFeature f;
    if (find_feature(provider_of(m), "psx.enhancement.image-filtering", nullptr, &f)) {
        ImGui::PushID(f.package_id);
        ImGui::PushID(f.id);
        ImGui::BeginDisabled(!can_edit(m));
        switch_row(m, th, "Enabled", f);
        ImGui::BeginDisabled(f.enabled == 0);
        option_rows(m, f);
        ImGui::EndDisabled();
        ImGui::EndDisabled();
        ImGui::PopID();
        ImGui::PopID();
    }
    runtime_rows(m, "display", "Image", false);
    advanced_section(m, "display", "Image");
    end_fit_child(card);
}

void pgxp_card(LauncherModel* m, const LauncherTheme* th) {
    ZorvLauncherCModFeature f;
    if (find_feature(provider_of(m), kIr, nullptr, &f)) {
        const unsigned card = begin_card("Dynamic resolution");
        heading("DYNAMIC RESOLUTION");
        ImGui::BeginDisabled(!can_edit(m));
        package_option_row(m, th, kIr, "dynamic_resolution", "Dynamic resolution");
        package_option_row(m, th, kIr, "minimum", "Lowest resolution");
        package_option_row(m, th, kIr, "supersample", "Supersample factor");
        ImGui::EndDisabled();
        end_fit_child(card);
        ImGui::Dummy(ImVec2(0.0f, th->gap_md));
    }
    const unsigned card = begin_card("PGXP");
    heading("PGXP");
    runtime_rows(m, "display", "Display", false);
    advanced_section(m, "display", "Display");
    end_fit_child(card);
}

void pgxp_cpu_card(LauncherModel* m, const LauncherTheme* th) {
    feature_card(m, th, "PGXP CPU / CULLING", "psx.enhancement.pgxp");
}

void presentation_card(LauncherModel* m, const LauncherTheme*) {
    const unsigned card = begin_card("Presentation");
    heading("PRESENTATION");
    runtime_rows(m, "display", "Effects", false);
    advanced_section(m, "display", "Effects");
    end_fit_child(card);
}

void crt_card(LauncherModel* m, const LauncherTheme* th) {
    ZorvLauncherCModFeature f;
    if (!find_feature(provider_of(m), "psx.enhancement.crt-filter", nullptr, &f)) return;
    const unsigned card = begin_card("CRT Filter");
    heading("CRT FILTER");
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.id);
    ImGui::BeginDisabled(!can_edit(m));
    switch_row(m, th, "Enabled", f);
    ImGui::BeginDisabled(f.enabled == 0);
    option_rows(m, f);
    ImGui::EndDisabled();
    ImGui::EndDisabled();
    ImGui::PopID();
    ImGui::PopID();
    end_fit_child(card);
}

bool input_card_shown(const LauncherModel* m) {
    return launcher_model_multitap_available(m) != 0 || launcher_model_multitap_analog_available(m) != 0 ||
           launcher_model_virtual_stylus_available(m) != 0;
}

void general_tab(LauncherModel* m, const LauncherTheme* th) {
    const bool input = input_card_shown(m);
    const int columns = psx_general_columns(ImGui::GetContentRegionAvail().x, input);
    g_psx_compact_settings = true;
    if (ImGui::BeginTable("psx_general_groups", columns, ImGuiTableFlags_SizingStretchSame)) {
        ImGui::TableNextColumn();
        unsigned card = begin_card("System");
        draw_system_controls(m, th);
        runtime_rows(m, "general", "System", false);
        advanced_section(m, "general", "System");
        end_fit_child(card);

        ImGui::TableNextColumn();
        card = begin_card("Audio");
        draw_audio_controls(m, th);
        runtime_rows(m, "general", "Audio", false);
        const ZorvLauncherCModProvider* p = provider_of(m);
        ZorvLauncherCModFeature f;
        if (p != nullptr && p->feature_enable != nullptr &&
            find_feature(p, "psx.enhancement.enhanced-audio", nullptr, &f)) {
            ImGui::PushID(f.package_id);
            ImGui::PushID(f.id);
            ImGui::BeginDisabled(!can_edit(m));
            switch_row(m, th, "Enhanced Audio", f);
            ImGui::EndDisabled();
            ImGui::PopID();
            ImGui::PopID();
        }
        advanced_section(m, "general", "Audio");
        end_fit_child(card);

        ImGui::TableNextColumn();
        feature_card(m, th, "REWIND", "psx.feature.rewind");
        if (input) {
            ImGui::TableNextColumn();
            card = begin_card("Input card");
            draw_input_controls(m, th);
            end_fit_child(card);
        }
        ImGui::EndTable();
    }
    g_psx_compact_settings = false;
}

void display_tab(LauncherModel* m, const LauncherTheme* th) {
    draw_psx_preset_row(m, th);
    ImGui::Spacing();
    const int frame = ImGui::GetFrameCount();
    const bool returning = s_last_display_tab_frame != frame - 1;
    s_last_display_tab_frame = frame;
    g_psx_compact_settings = true;
    if (ImGui::BeginTabBar("PSX display tabs")) {
        if (ImGui::BeginTabItem(tr("Display"), nullptr, returning ? ImGuiTabItemFlags_SetSelected : 0)) {
            card_row(m, th, "psxdisp", display_card, image_quality_card);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem(tr("PGXP"))) {
            card_row(m, th, "psxpgxp", pgxp_card, pgxp_cpu_card);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem(tr("Presentation"))) {
            card_row(m, th, "psxpres", presentation_card, crt_card);
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    g_psx_compact_settings = false;
}

}  // namespace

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
    const ZorvLauncherCModProvider* p = provider_of(m);
    if (p == nullptr || f->enabled != 0 || p->feature_set_option == nullptr || !can_edit(m)) return;
    if (p->feature_set_option(p->context, f->package_id, f->id, "resolution", "1x") == 0) {
        mod_note_error(m);
        return;
    }
    if (change_mod_feature(m, f, true)) f->enabled = 1;
}

int psx_general_columns(float width, bool input_card) {
    if (width < 760.0f) return 1;
    if (width < 1180.0f) return 2;
    return input_card ? 4 : 3;
}

void draw_psx_settings_page(LauncherModel* m, const LauncherTheme* th, int tab) {
    if (m == nullptr || m->game == nullptr || th == nullptr) return;
    if (tab == 0) {
        general_tab(m, th);
    } else if (tab == 1) {
        display_tab(m, th);
    } else {
        panel_hotkeys_draw(m, th);
    }
}
