// The AUDIO card.
#include "launcher/settings_pages/audio_page.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/model/cartridge_features.h"
#include "launcher/setup/mod_listing.h"
#include "launcher/setup/prep_job.h"
#include "launcher/model/settings_ops.h"
#include "launcher/settings_pages/settings_rows.h"
#include "launcher/model/system_profiles.h"
#include "launcher/window/ui_browser.h"
#include "launcher/window/views/ui_mod_options.h"
#include "launcher/window/ui_widgets.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace {

constexpr float kGlyphButton = 32.0f;
constexpr float kGlyphGap = 6.0f;
constexpr float kMinimumBox = 58.0f;

const char* tr(const char* text) { return launcher_i18n_text(text); }
ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// A 32 x 30 button with a glyph drawn centred over it, snapped down to whole pixels.
bool glyph_button(const char* scope, const char* glyph, const LauncherTheme* th) {
    ImGui::PushID(scope);
    const bool clicked = ImGui::Button("##glyph", ImVec2(kGlyphButton, 30.0f));
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 size = ImGui::GetItemRectSize();
    const ImVec2 text = ImGui::CalcTextSize(glyph);
    const ImVec2 at(std::floor(lo.x + (size.x - text.x) * 0.5f), std::floor(lo.y + (size.y - text.y) * 0.5f));
    ImGui::GetWindowDrawList()->AddText(at, ImGui::ColorConvertFloat4ToU32(vec(th->text)), glyph);
    ImGui::PopID();
    return clicked;
}

void volume_row(LauncherModel* m, const LauncherTheme* th, float control_width) {
    const float box = audio_volume_box_width(control_width);
    // In the full layout the control reserves its own width: two buttons, two gaps and the box.
    row_label_right("Volume", th, g_psx_compact_settings ? control_width : 2.0f * (kGlyphButton + kGlyphGap) + box);
    ImGui::PushID("vol");
    const bool minus = glyph_button("minus", "-", th);
    ImGui::SameLine(0.0f, kGlyphGap);
    char value[16];
    std::snprintf(value, sizeof value, "%d%s", m->settings.volume, "%");
    const float x = ImGui::GetCursorPosX();
    const float text_w = ImGui::CalcTextSize(value).x;
    ImGui::SetCursorPosX(x + std::max(0.0f, (box - text_w) * 0.5f));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(value);
    ImGui::SameLine(x + box + kGlyphGap);
    const bool plus = glyph_button("plus", "+", th);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Adjust the game's output volume."));
    ImGui::PopID();
    if (plus) launcher_model_volume_delta(m, 5);
    if (minus) launcher_model_volume_delta(m, -5);
}

void device_row(LauncherModel* m, const LauncherTheme* th) {
    const ZorvLauncherCGameInfo* g = m->game;
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(vec(th->text_muted), "%s", tr("Output device"));
    ImGui::SameLine(0.0f, th->gap_md);
    ImGui::SetNextItemWidth(-1.0f);
    const char* current = launcher_model_audio_device_label(m);
    if (ImGui::BeginCombo("##audiodev", tr(current != nullptr ? current : ""))) {
        if (ImGui::Selectable(tr("(system default)"), m->settings.audio_device[0] == '\0')) {
            launcher_model_set_audio_device(m, nullptr);
        }
        for (int i = 0; i < g->audio_list_count; ++i) {
            const char* name = g->audio_list[i];
            if (name == nullptr || name[0] == '\0') continue;
            ImGui::PushID(i);
            if (ImGui::Selectable(name, std::strcmp(name, m->settings.audio_device) == 0)) {
                launcher_model_set_audio_device(m, name);
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
}

void msu1_row(LauncherModel* m, const LauncherTheme* th) {
    bool on = m->settings.msu1_enabled != 0;
    if (ImGui::Checkbox(tr("Enable MSU-1 music"), &on)) launcher_model_toggle_msu1(m);
    ImGui::SameLine(0.0f, 14.0f);
    const float room = std::max(ImGui::GetContentRegionAvail().x - 78.0f - th->gap_sm, 50.0f);
    char shown[512];
    elide_left(m->settings.msu1_dir[0] != '\0' ? m->settings.msu1_dir : "(not set)", room, shown, sizeof shown);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(vec(th->text_muted), "%s", shown);
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 78.0f));
    if (ImGui::Button("Browse##msu1", ImVec2(78.0f, 30.0f))) {
        PickRequest request;
        request.kind = 2;
        request.title = "Select MSU-1 music folder";
        request.start_path = m->settings.msu1_dir;
        request.on_pick = [m](const char* path) {
            if (path != nullptr) launcher_model_set_msu1_dir(m, path);
        };
        ui_pick(m, std::move(request));
    }
}

void buffer_rows(LauncherModel* m, const LauncherTheme* th) {
    const ZorvLauncherCModProvider* p = m->game != nullptr ? m->game->mod_provider : nullptr;
    if (p == nullptr || p->feature_count == nullptr || p->feature_get == nullptr || p->feature_option_get == nullptr ||
        p->feature_set_option == nullptr) {
        return;
    }
    ZorvLauncherCModFeature f{};
    bool found = false;
    const int count = p->feature_count(p->context);
    for (int i = 0; i < count && !found; ++i) {
        ZorvLauncherCModFeature candidate{};
        if (p->feature_get(p->context, i, &candidate) == 0) continue;
        if (std::strcmp(candidate.package_id, "psx.audio.low-latency") == 0 &&
            std::strcmp(candidate.id, "low-latency-audio") == 0 && launcher_mod_feature_listed(p, &candidate) != 0) {
            f = candidate;
            found = true;
        }
    }
    if (!found) return;
    ImGui::PushID("audio_buffer_settings");
    ImGui::BeginDisabled(f.enabled == 0 || !launcher_model_can_open_mods(m));
    for (int i = 0; i < f.option_count; ++i) {
        ZorvLauncherCModOption o{};
        if (p->feature_option_get(p->context, f.package_id, f.id, i, &o) == 0) continue;
        if (audio_buffer_option(o)) {
            const bool disabled = o.disabled != 0;
            ImGui::BeginDisabled(disabled);
            row_label_right("Audio Buffer", th, 150.0f);
            ImGui::SetNextItemWidth(150.0f);
            int value = std::atoi(o.value);
            if (draw_audio_buffer_slider("##buffer", &value) && !disabled) {
                char text[16];
                std::snprintf(text, sizeof text, "%d", value);
                if (p->feature_set_option(p->context, f.package_id, f.id, "target_ms", text) == 0) mod_note_error(m);
            }
            ImGui::EndDisabled();
        } else if (std::strcmp(o.id, "diagnostics") == 0) {
            draw_mod_feature_option(m, &f, &o);
        }
    }
    ImGui::TextDisabled("%s", "Applies at next game start.");
    ImGui::EndDisabled();
    ImGui::PopID();
}

}  // namespace

bool audio_buffer_option(const ZorvLauncherCModOption& o) {
    return std::strcmp(o.id, "target_ms") == 0 && o.minimum == 20 && o.maximum == 180 && o.step == 5;
}

float audio_volume_box_width(float control_width) {
    return control_width > 0.0f && control_width - 76.0f > kMinimumBox ? control_width - 76.0f : kMinimumBox;
}

void draw_audio_controls(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    eyebrow_tracked(tr("AUDIO"));
    const float control = g_psx_compact_settings ? settings_fit_w("Volume", th, 0.0f, true) : 0.0f;
    const bool rate_hidden = m->profile != nullptr && m->profile->fixed_sample_rate != 0;
    if (!rate_hidden) {
        settings_cycle_row(m, th, "Sample rate", launcher_model_cycle_freq, launcher_model_freq_label);
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%s",
                              tr("Choose the host audio output sample rate. Game and music speed stay unchanged."));
        }
    }
    volume_row(m, th, control);
    const ZorvLauncherCGameInfo* g = m->game;
    if (g != nullptr && g->audio_list != nullptr && g->audio_list_count > 0) device_row(m, th);
    if (g != nullptr && g->spu_hq_offered != 0) {
        row_label_right("High-quality SPU", th, ImGui::GetFrameHeight());
        bool on = m->settings.spu_hq != 0;
        if (ImGui::Checkbox("##spuhq", &on)) launcher_model_toggle_spu_hq(m);
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%s", tr("Enhance supported SPU voices after verification. CD/XA movie audio "
                                       "immediately uses the full original mix; other unsupported mixes fall back "
                                       "after verification. No extra delay is added."));
        }
    }
    if (g != nullptr && g->msu1_offered != 0) msu1_row(m, th);
    if (g != nullptr && g->languages != nullptr && g->language_count > 0) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        eyebrow_tracked(tr("LOCALIZATION"));
        settings_cycle_row(m, th, "Language", launcher_model_cycle_language, launcher_model_language_label);
    }
    buffer_rows(m, th);
}
