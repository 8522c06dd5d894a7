// The DISPLAY card: compact and full layouts, pipeline rows, fullscreen, aspect and vsync note rows.
#include "launcher/settings_pages/display_page.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "launcher/model/cartridge_features.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/model/settings_ops.h"
#include "launcher/settings_pages/shader_row.h"
#include "launcher/window/ui_browser.h"
#include "launcher/window/ui_widgets.h"

const SettingsChoice kScaleChoices[6] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}, {5, "5x"}, {6, "6x"}};
const SettingsChoice kRunAheadChoices[5] = {
    {0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};
const SettingsChoice kVsyncChoices[4] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}, {4, "VRR"}};

namespace {

using GameFlag = int32_t ZorvLauncherCGameInfo::*;

bool offered(const LauncherModel* m, GameFlag flag) { return m->game != nullptr && m->game->*flag != 0; }

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
const char* tr(const char* text) { return launcher_i18n_text(text); }

bool aspect_row_shown(const LauncherModel* m) {
    const ZorvLauncherCGameInfo* g = m->game;
    return g != nullptr && ((g->aspect_labels != nullptr && g->aspect_label_count > 0) || g->aspect_choices != 0);
}

// A checkbox row: label, then the checkbox bound to `value`; the model operation runs on a change.
bool checkbox_row(LauncherModel* m, const LauncherTheme* th, const char* label, const char* id, int32_t value,
                  void (*toggle)(LauncherModel*)) {
    row_label_right(label, th, ImGui::GetFrameHeight());
    bool on = value != 0;
    if (!ImGui::Checkbox(id, &on)) return false;
    toggle(m);
    return true;
}

// A checkbox row that writes a 0/1 setting directly.
void direct_checkbox_row(const LauncherTheme* th, const char* label, const char* id, int32_t* field,
                         const char* tip) {
    row_label_right(label, th, ImGui::GetFrameHeight());
    bool on = *field != 0;
    if (ImGui::Checkbox(id, &on)) *field = on ? 1 : 0;
    settings_item_tooltip(tr(tip), true);
}

void scale_row(LauncherModel* m, const LauncherTheme* th) {
    ImGui::BeginDisabled(m->settings.fullscreen != 0);
    const int shown = m->settings.window_scale < 2 ? 1 : m->settings.window_scale;
    const int chosen = settings_combo_row("Window scale", th, "##window_scale", kScaleChoices, 6, shown);
    if (chosen != shown) launcher_model_set_scale(m, chosen);
    ImGui::EndDisabled();
}

void screen_layout_row(LauncherModel* m, const LauncherTheme* th) {
    if (m->game == nullptr || m->game->display_layout_count <= 0) return;
    ImGui::PushID("screen_layout");
    settings_cycle_row(m, th, "Screen layout", launcher_model_cycle_display_layout,
                       launcher_model_display_layout_label);
    ImGui::PopID();
}

void integer_scale_row(LauncherModel* m, const LauncherTheme* th) {
    if (offered(m, &ZorvLauncherCGameInfo::integer_scale_offered)) {
        checkbox_row(m, th, "Integer scaling", "##intscale", m->settings.integer_scale,
                     launcher_model_toggle_integer_scale);
    }
}

void linear_filter_row(LauncherModel* m, const LauncherTheme* th) {
    checkbox_row(m, th, "Linear filtering", "##filter", m->settings.linear_filtering, launcher_model_toggle_filter);
}

void affine_row(LauncherModel* m, const LauncherTheme* th) {
    if (offered(m, &ZorvLauncherCGameInfo::affine_filter_offered)) {
        checkbox_row(m, th, "Affine background smoothing", "##affine_filter", m->settings.affine_filter,
                     launcher_model_toggle_affine_filter);
    }
}

void frame_blend_row(LauncherModel* m, const LauncherTheme* th) {
    if (!offered(m, &ZorvLauncherCGameInfo::frame_blend_offered)) return;
    checkbox_row(m, th, "Frame blending", "##frame_blend", m->settings.frame_blend, launcher_model_toggle_frame_blend);
    settings_item_tooltip(tr("Average each frame with the previous one.\nSteadies alternate-frame flicker "
                             "transparency\n(thrusters, explosions) as a CRT would; costs a\nlittle motion ghosting."),
                          true);
}

void run_ahead_row(LauncherModel* m, const LauncherTheme* th) {
    if (!offered(m, &ZorvLauncherCGameInfo::run_ahead_offered)) return;
    const int chosen = settings_combo_row("Run-ahead", th, "##run_ahead", kRunAheadChoices, 5, m->settings.run_ahead);
    settings_item_tooltip(settings_netplay_text(m, "Emulate ahead and show a frame from the future, so\nthe game's own "
                                                   "input lag is hidden. Each frame of depth\ncosts one extra emulated "
                                                   "frame -- start at 1.",
                                                "\n\nLocal only: the runtime turns it off during netplay,\nwhere a "
                                                "peer's input cannot be predicted.")
                              .c_str(),
                          true);
    if (chosen != m->settings.run_ahead) launcher_model_set_run_ahead(m, chosen);
}

constexpr const char* kVsyncTip =
    "On: the swap waits for the panel — no tearing.\nOff: swap immediately — lowest display latency, may tear.\n\n"
    "The runtime still paces frames to the console's own rate either way, so Off does not run the game fast.";

float vsync_content_width(const LauncherModel* m) {
    float widest = 0.0f;
    for (int i = 0; i < display_vsync_choice_count(m); ++i) {
        widest = std::max(widest, ImGui::CalcTextSize(tr(kVsyncChoices[i].label)).x);
    }
    return widest;
}

void hd_row_compact(LauncherModel* m, const LauncherTheme* th) {
    bool on = m->settings.hdpack != 0;
    if (ImGui::Checkbox(tr("HD texture pack"), &on)) launcher_model_toggle_hdpack(m);
    ImGui::SameLine(0.0f, 14.0f);
    const float room = std::max(ImGui::GetContentRegionAvail().x - 78.0f - th->gap_sm, 50.0f);
    char shown[512];
    elide_left(m->settings.hdpack_dir[0] != '\0' ? m->settings.hdpack_dir : "(not set)", room, shown, sizeof shown);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(vec(th->text_muted), "%s", shown);
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 78.0f));
    if (ImGui::Button("Browse##hdpack", ImVec2(78.0f, 30.0f))) {
        PickRequest request;
        request.kind = 2;
        request.title = "Select HD pack folder (contains hires.txt)";
        request.start_path = m->settings.hdpack_dir;
        request.on_pick = [m](const char* path) {
            if (path != nullptr) launcher_model_set_hdpack_dir(m, path);
        };
        ui_pick(m, std::move(request));
    }
}

void hd_row_full(LauncherModel* m, const LauncherTheme* th) {
    bool on = m->settings.hdpack != 0;
    if (ImGui::Checkbox(tr("HD textures"), &on)) launcher_model_toggle_hdpack(m);
    ImGui::SameLine(0.0f, 14.0f);
    char shown[512];
    elide_left(display_hd_folder_name(m->settings.hdpack_dir), ImGui::GetContentRegionAvail().x, shown, sizeof shown);
    ImGui::TextColored(vec(th->text_muted), "%s", shown);
    if (m->settings.hdpack_dir[0] != '\0' && ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s", m->settings.hdpack_dir);
    }
}

void compact_layout(LauncherModel* m, const LauncherTheme* th) {
    scale_row(m, th);
    draw_render_pipeline_controls(m, th);
    row_fullscreen(m, th);
    screen_layout_row(m, th);
    draw_aspect_row(m, th);
    integer_scale_row(m, th);
    if (offered(m, &ZorvLauncherCGameInfo::scaling_filter_offered)) {
        settings_cycle_row(m, th, "Scaling filter", launcher_model_cycle_scaling_filter,
                           launcher_model_scaling_filter_label);
    } else if (!offered(m, &ZorvLauncherCGameInfo::hide_linear_filter)) {
        linear_filter_row(m, th);
    }
    affine_row(m, th);
    frame_blend_row(m, th);
    run_ahead_row(m, th);
    if (offered(m, &ZorvLauncherCGameInfo::vsync_offered) && !draw_vsync_overridden_row(m, th)) {
        checkbox_row(m, th, "VSync", "##vsync", m->settings.vsync != 2 ? 1 : 0, launcher_model_toggle_vsync);
        settings_item_tooltip(tr(kVsyncTip), true);
    }
    draw_shader_row(m, th);
    if (offered(m, &ZorvLauncherCGameInfo::hdpack_offered)) hd_row_compact(m, th);
}

}  // namespace

void draw_renderer_row(LauncherModel* m, const LauncherTheme* th, bool with_tooltip) {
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
    if (with_tooltip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr(current != nullptr ? current : ""));
    const char* note = launcher_model_renderer_note(m);
    if (note != nullptr && note[0] != '\0') ImGui::TextColored(vec(th->text_muted), "%s", tr(note));
}

namespace {

void internal_resolution_row(LauncherModel* m, const LauncherTheme* th) {
    const int count = launcher_model_internal_resolution_count(m);
    float widest = 0.0f;
    for (int i = 0; i < count; ++i) {
        const char* label = launcher_model_internal_resolution_label_at(m, i);
        if (label != nullptr && label[0] != '\0') widest = std::max(widest, ImGui::CalcTextSize(tr(label)).x);
    }
    const float width = settings_fit_w("Internal resolution", th, widest, true);
    row_label_right("Internal resolution", th, width);
    ImGui::SetNextItemWidth(width);
    const char* current = launcher_model_internal_resolution_label(m);
    const int index = launcher_model_internal_resolution_index(m);
    if (ImGui::BeginCombo("##internal_resolution", tr(current != nullptr ? current : ""))) {
        for (int i = 0; i < count; ++i) {
            const char* label = launcher_model_internal_resolution_label_at(m, i);
            if (label == nullptr || label[0] == '\0') continue;
            ImGui::PushID(i);
            if (ImGui::Selectable(tr(label), i == index)) launcher_model_set_internal_resolution(m, i);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    settings_item_tooltip(settings_netplay_text(m, "Renders the game at this height, not an upscale.\nCost grows with "
                                                   "the square of the scale.\nMatch display uses your monitor's full "
                                                   "resolution.\nApplies when the game starts.\nAuto renders at your "
                                                   "monitor's resolution and steps down\nwhen the game would miss "
                                                   "frames, then back up.",
                                                "\nNetplay: your view only; other players are unaffected.")
                              .c_str(),
                          true);
    const char* note = launcher_model_internal_resolution_note(m);
    if (note != nullptr && note[0] != '\0') {
        ImGui::PushStyleColor(ImGuiCol_Text, vec(th->text_muted));
        ImGui::TextWrapped("%s", note);
        ImGui::PopStyleColor();
    }
}

const char* nearest_label(const LauncherModel*) { return "Nearest"; }

// Without antialiasing the movies are shown with hard pixels, whatever filter is stored.
void fmv_filter_row(LauncherModel* m, const LauncherTheme* th) {
    const bool hard = offered(m, &ZorvLauncherCGameInfo::antialiasing_offered) && m->settings.msaa == 0;
    ImGui::PushID("fmv_filter");
    ImGui::BeginDisabled(hard);
    settings_cycle_row(m, th, "FMV filtering", launcher_model_cycle_fmv_filter,
                       hard ? nearest_label : launcher_model_fmv_filter_label);
    ImGui::EndDisabled();
    if (hard && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", tr("Antialiasing is off, so video is presented with hard pixels."));
    }
    ImGui::PopID();
}

void scanline_rows(LauncherModel* m, const LauncherTheme* th) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(vec(th->text_muted), "%s", tr("Scanlines"));
    ImGui::SameLine(0.0f, th->gap_md);
    bool on = m->settings.scanlines != 0;
    if (ImGui::Checkbox("##scanlines", &on)) launcher_model_toggle_scanlines(m);
    settings_item_tooltip(tr("Darkens the gaps between display lines for a CRT look.\nApplied at the console's own "
                             "scanline pitch; cleanest when the\nwindow is at least twice the console's line count "
                             "tall."),
                          true);
    if (m->settings.scanlines == 0) return;
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(vec(th->text_muted), "%s", tr("Scanline strength"));
    ImGui::SameLine(0.0f, th->gap_md);
    ImGui::PushID("scanline_strength");
    int pct = launcher_model_scanline_strength_pct(m);
    ImGui::SetNextItemWidth(150.0f);
    if (ImGui::SliderInt("##scanline_strength", &pct, 1, 100, "%d%%")) launcher_model_set_scanline_strength_pct(m, pct);
    ImGui::PopID();
}

void vsync_combo_row(LauncherModel* m, const LauncherTheme* th) {
    const float width = settings_fit_w("VSync", th, vsync_content_width(m), true);
    row_label_right("VSync", th, width);
    ImGui::SetNextItemWidth(width);
    const char* current = launcher_model_vsync_label(m);
    if (ImGui::BeginCombo("##vsync_mode", tr(current != nullptr ? current : ""))) {
        for (int i = 0; i < display_vsync_choice_count(m); ++i) {
            const SettingsChoice& c = kVsyncChoices[i];
            if (ImGui::Selectable(tr(c.label), c.value == m->settings.vsync)) launcher_model_set_vsync(m, c.value);
        }
        ImGui::EndCombo();
    }
    settings_item_tooltip(
        tr("VRR: software-paced presentation for variable-refresh displays.\nOn: the swap waits for the panel — no "
           "tearing.\nOff: swap immediately — lowest display latency, may tear.\nAdaptive: vsync while the game keeps "
           "up, immediate when it drops below the refresh rate.\n\nThe runtime still paces frames to the console's own "
           "rate either way, so Off does not run the game fast."),
        true);
}

void rewind_rows(LauncherModel* m, const LauncherTheme* th) {
    checkbox_row(m, th, "Rewind", "##rewind_enabled", m->settings.rewind_enabled, launcher_model_toggle_rewind_enabled);
    settings_item_tooltip(tr("Preview earlier moments and continue from one (F8, or Select+R3).\nTurning rewind off "
                             "clears the stored history."),
                          true);
    // Read after the checkbox so that this frame's click already counts.
    ImGui::BeginDisabled(m->settings.rewind_enabled == 0);
    settings_cycle_row(m, th, "Rewind buffer", launcher_model_cycle_rewind_depth, launcher_model_rewind_depth_label);
    settings_item_tooltip(tr("How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nKeeping more history "
                             "uses more memory.\nTakes effect on the next launch."),
                          true);
    settings_cycle_row(m, th, "Rewind interval", launcher_model_cycle_rewind_interval,
                       launcher_model_rewind_interval_label);
    settings_item_tooltip(tr("Frames between rewind snapshots (1 / 4 / 8 / 12 / 15 / 30).\nSmaller intervals give "
                             "finer control when choosing a moment.\nTakes effect on the next launch."),
                          true);
    ImGui::EndDisabled();
}

void full_layout(LauncherModel* m, const LauncherTheme* th) {
    if (offered(m, &ZorvLauncherCGameInfo::window_size_offered)) {
        settings_cycle_row(m, th, "Window size", launcher_model_cycle_window_size, launcher_model_window_size_label);
    } else {
        scale_row(m, th);
    }
    integer_scale_row(m, th);
    if (launcher_model_renderer_offered(m) != 0) draw_renderer_row(m, th, true);
    draw_render_pipeline_controls(m, th);
    if (offered(m, &ZorvLauncherCGameInfo::automatic_quality_offered)) {
        checkbox_row(m, th, "Automatic quality", "##automatic_quality", m->settings.automatic_quality,
                     launcher_model_toggle_automatic_quality);
        ImGui::PushStyleColor(ImGuiCol_Text, vec(th->text_muted));
        ImGui::TextWrapped("%s", tr("When enabled, resolution and SSAA are targets. The game may lower them to keep "
                                    "up. Gameplay Graphics settings show the current quality."));
        ImGui::PopStyleColor();
    }
    if (launcher_model_internal_resolution_offered(m) != 0) {
        internal_resolution_row(m, th);
    } else if (offered(m, &ZorvLauncherCGameInfo::supersampling_offered)) {
        ImGui::PushID("supersampling");
        settings_cycle_row(m, th, "Supersampling", launcher_model_cycle_supersampling,
                           launcher_model_supersampling_label);
        settings_item_tooltip(settings_netplay_text(m, "Internal-resolution SSAA.\nOffline: full software/GL "
                                                       "supersampling.",
                                                    "\nNetplay (OpenGL): present quality via GPU FBO;\nCPU VRAM "
                                                    "authority stays at 1x for snaps/digests.")
                                  .c_str(),
                              true);
        ImGui::PopID();
    }
    row_fullscreen(m, th);
    screen_layout_row(m, th);
    draw_aspect_row(m, th);
    if (offered(m, &ZorvLauncherCGameInfo::scaling_filter_offered)) {
        settings_cycle_row(m, th, "Scaling filter", launcher_model_cycle_scaling_filter,
                           launcher_model_scaling_filter_label);
    } else if (offered(m, &ZorvLauncherCGameInfo::texture_filter_offered)) {
        settings_cycle_row(m, th, "Texture filtering", launcher_model_toggle_texture_filter,
                           launcher_model_texture_filter_label);
    } else if (!offered(m, &ZorvLauncherCGameInfo::hide_linear_filter)) {
        linear_filter_row(m, th);
    }
    frame_blend_row(m, th);
    if (offered(m, &ZorvLauncherCGameInfo::antialiasing_offered)) {
        ImGui::PushID("antialiasing");
        settings_cycle_row(m, th, "Antialiasing", launcher_model_cycle_aa, launcher_model_aa_label);
        ImGui::PopID();
    }
    if (offered(m, &ZorvLauncherCGameInfo::fmv_filter_offered)) fmv_filter_row(m, th);
    affine_row(m, th);
    draw_shader_row(m, th);
    if (offered(m, &ZorvLauncherCGameInfo::screen_kind_offered)) {
        settings_cycle_row(m, th, "Screen model", launcher_model_cycle_screen_kind, launcher_model_screen_kind_label);
    }
    if (offered(m, &ZorvLauncherCGameInfo::scanlines_offered)) scanline_rows(m, th);
    if (offered(m, &ZorvLauncherCGameInfo::frame_interp_offered) && m->settings.renderer_index != 0) {
        checkbox_row(m, th, "Frame interpolation", "##fi", m->settings.frame_interp,
                     launcher_model_toggle_frame_interp);
        if (m->settings.frame_interp != 0) {
            settings_cycle_row(m, th, "Presentation target", launcher_model_cycle_interp_fps,
                               launcher_model_interp_fps_label);
        }
    }
    if (offered(m, &ZorvLauncherCGameInfo::vsync_offered) && !draw_vsync_overridden_row(m, th)) {
        vsync_combo_row(m, th);
    }
    if (offered(m, &ZorvLauncherCGameInfo::skip_fmv_offered)) {
        checkbox_row(m, th, "Skip FMVs", "##skipfmv", m->settings.skip_fmv, launcher_model_toggle_skip_fmv);
    }
    if (offered(m, &ZorvLauncherCGameInfo::rewind_offered)) rewind_rows(m, th);
    run_ahead_row(m, th);
    if (offered(m, &ZorvLauncherCGameInfo::hdpack_offered)) hd_row_full(m, th);
}

}  // namespace

int display_vsync_choice_count(const LauncherModel* m) {
    return offered(m, &ZorvLauncherCGameInfo::vrr_offered) ? 4 : 3;
}

const char* display_hd_folder_name(const char* folder) {
    if (folder == nullptr || folder[0] == '\0') return "(none selected)";
    const char* name = folder;
    for (const char* p = folder; *p != '\0'; ++p) {
        // A separator counts only when more text follows it.
        if ((*p == '/' || *p == '\\') && p[1] != '\0') name = p + 1;
    }
    return name;
}

bool display_card_full_layout(const LauncherModel* m) {
    if (m == nullptr || m->game == nullptr) return false;
    const ZorvLauncherCGameInfo* g = m->game;
    return g->window_size_offered != 0 || launcher_model_renderer_offered(m) != 0 || g->supersampling_offered != 0 ||
           g->automatic_quality_offered != 0 || g->antialiasing_offered != 0 || g->texture_filter_offered != 0 ||
           g->screen_kind_offered != 0 || g->scanlines_offered != 0 || g->fmv_filter_offered != 0 ||
           g->frame_interp_offered != 0 || g->skip_fmv_offered != 0 || g->rewind_offered != 0;
}

bool video_card_grows(const LauncherModel* m) {
    if (m == nullptr || m->game == nullptr) return false;
    const ZorvLauncherCGameInfo* g = m->game;
    return display_card_full_layout(m) || (g->aspect_labels != nullptr && g->aspect_label_count > 0) ||
           g->aspect_choices != 0 || g->shader_offered != 0 || g->scaling_filter_offered != 0 ||
           g->affine_filter_offered != 0 || g->frame_blend_offered != 0 || g->vsync_offered != 0 ||
           g->run_ahead_offered != 0 || g->display_layout_count > 0 || g->integer_scale_offered != 0 ||
           g->hdpack_offered != 0;
}

void draw_display_controls(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    eyebrow_tracked(tr("DISPLAY"));
    if (display_card_full_layout(m)) {
        full_layout(m, th);
    } else {
        compact_layout(m, th);
    }
}

void row_fullscreen(LauncherModel* m, const LauncherTheme* th) {
    static const char* const kModes[3] = {"Off", "Borderless", "Exclusive"};
    float widest = 0.0f;
    for (const char* mode : kModes) widest = std::max(widest, ImGui::CalcTextSize(tr(mode)).x);
    const float width = settings_fit_w("Fullscreen", th, widest, true);
    row_label_right("Fullscreen", th, width);
    ImGui::SetNextItemWidth(width);
    const char* current = launcher_model_fullscreen_label(m);
    if (ImGui::BeginCombo("##fullscreen", tr(current != nullptr ? current : ""))) {
        for (int i = 0; i < 3; ++i) {
            if (ImGui::Selectable(tr(kModes[i]), m->settings.fullscreen == i)) launcher_model_set_fullscreen(m, i);
        }
        ImGui::EndCombo();
    }
}

void draw_render_pipeline_controls(LauncherModel* m, const LauncherTheme* th) {
    if (launcher_model_render_pipeline_offered(m) == 0) return;
    direct_checkbox_row(th, "Render thread", "##render_thread", &m->settings.render_thread,
                        "Draws on a separate thread so the game keeps running while a frame renders.\nTurn off if you "
                        "see stutter or glitches. Applies at next launch.");
    ImGui::BeginDisabled(launcher_model_render_pipeline_children_enabled(m) == 0);
    direct_checkbox_row(th, "Present thread", "##present_thread", &m->settings.present_thread,
                        "Shows finished frames from another thread so waiting for the display never stalls "
                        "drawing.\nNeeds Render thread. Applies at next launch.");
    if (!offered(m, &ZorvLauncherCGameInfo::hide_smooth_motion)) {
        direct_checkbox_row(th, "Smooth motion", "##frame_generation", &m->settings.smooth_motion,
                            "Adds extra in-between frames up to your display's refresh rate, made from the "
                            "camera.\nAdds up to one frame of delay. Needs Render thread. Applies at next launch.");
    }
    ImGui::EndDisabled();
}

void draw_aspect_row(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || !aspect_row_shown(m)) return;
    const ZorvLauncherCGameInfo* g = m->game;
    const char* label = g->aspect_row_label != nullptr && g->aspect_row_label[0] != '\0' ? g->aspect_row_label
                                                                                          : "Aspect ratio";
    float widest = 0.0f;
    launcher_model_each_cycle_label(m, launcher_model_cycle_aspect, launcher_model_aspect_label, settings_measure_label,
                                    &widest);
    const float w = settings_fit_w(label, th, widest, false);
    const bool experimental = g->aspect_experimental != 0;
    row_label_right(label, th, experimental ? w + ImGui::CalcTextSize("EXPERIMENTAL").x + 8.0f : w);
    ImGui::PushID("aspect_ratio");
    const char* current = launcher_model_aspect_label(m);
    if (ImGui::Button((std::string(current != nullptr ? current : "") + "##aspect").c_str(), ImVec2(w, 30.0f))) {
        launcher_model_cycle_aspect(m);
    }
    ImGui::PopID();
    if (experimental) {
        ImGui::SameLine(0.0f, 8.0f);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(vec(th->warn), "%s", "EXPERIMENTAL");
    }
    if (g->aspect_row_tooltip != nullptr && g->aspect_row_tooltip[0] != '\0' && ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s", g->aspect_row_tooltip);
    }
}

bool draw_vsync_overridden_row(LauncherModel* m, const LauncherTheme* th) {
    const char* by = launcher_model_vsync_forced_off_by(m);
    if (by == nullptr) return false;
    const float width = settings_fit_w("VSync", th, vsync_content_width(m), true);
    row_label_right("VSync", th, width);
    ImGui::SetNextItemWidth(width);
    ImGui::BeginDisabled();
    if (ImGui::BeginCombo("##vsync_overridden", tr("Off"))) ImGui::EndCombo();
    ImGui::EndDisabled();
    ImGui::PushStyleColor(ImGuiCol_Text, vec(th->text_muted));
    ImGui::TextWrapped("%s %s", tr("Off while this mod is on:"), by);
    ImGui::PopStyleColor();
    return true;
}
