// The disc verdict block: icon and headline, the checklist of what verification found, the note
// under it, and the combo that picks which disc of a set boots.
#include "launcher/window/dashboard/ui_panel_disc.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "launcher/model/launcher_discs.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/setup/prep_job.h"
#include "launcher/model/system_profiles.h"
#include "launcher/window/ui_assets.h"
#include "launcher/window/ui_screen.h"
#include "launcher/window/ui_widgets.h"

const ZuzColor kRefusalRed = {0.945f, 0.322f, 0.322f, 1.0f};

namespace {

constexpr const char* kDash = "\xE2\x80\x94";

ImVec4 v4(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

const ZuzColor& tone_colour(const LauncherTheme* th, VerdictTone tone) {
    switch (tone) {
        case kToneSuccess: return th->good;
        case kToneWarning: return th->warn;
        case kToneRefused: return kRefusalRed;
        default: return th->text_muted;
    }
}

bool netplay_available(const LauncherModel* m) {
    return m->game != nullptr && m->game->netplay_enabled != 0 && m->game->netplay != nullptr;
}

void checklist(LauncherModel* m, const LauncherTheme* th, bool image) {
    const float key_width = std::max(ImGui::CalcTextSize(launcher_i18n_text("ISO header")).x + 18.0f, 96.0f);
    if (!ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp)) return;
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, key_width);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28.0f);
    const ZorvLauncherCDiscVerify& d = m->disc;
    const char* region = image && d.region[0] != '\0' ? d.region : kDash;
    const bool by_image = m->profile != nullptr && m->profile->flag_disc_console != 0;
    if (by_image) {
        kv_row("Region", region, th, image, d.region[0] != '\0', nullptr);
        kv_row("Disc image", image ? (d.serial_found != 0 ? "Matches" : "Mismatch") : kDash, th, image,
               d.serial_found != 0, nullptr);
    } else {
        if (image) {
            kv_row("Serial", d.serial[0] != '\0' ? d.serial : kDash, th, true, launcher_model_disc_serial_ok(m) != 0,
                   launcher_model_disc_serial_refused(m) != 0 ? &kRefusalRed : nullptr);
            kv_row("Region", region, th, true, d.region[0] != '\0', nullptr);
        } else {
            kv_row("Serial", kDash, th, false, false, nullptr);
            kv_row("Region", kDash, th, false, false, nullptr);
        }
        kv_row("ISO header", image ? (d.serial_found != 0 ? "OK" : "Mismatch") : kDash, th, image, d.serial_found != 0,
               nullptr);
        if (launcher_model_disc_refused_by_setup(m) != 0) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextColored(v4(th->text_muted), "%s", launcher_i18n_text("Disc image"));
            ImGui::TableNextColumn();
            ImGui::TextWrapped("%s", launcher_i18n_text("Not the image this kit was made from"));
            ImGui::TableNextColumn();
            state_mark(false, th, &kRefusalRed);
        }
    }
    if (netplay_available(m) && image && (d.track_count >= 1 || d.message[0] != '\0')) {
        char count[16];
        std::snprintf(count, sizeof count, "%d", d.track_count);
        kv_row("Tracks", d.track_count >= 1 ? count : kDash, th, true, d.tracks_ok != 0, nullptr);
    }
    ImGui::EndTable();
}

}  // namespace

VerdictLook verdict_look(bool image_selected, int verdict) {
    if (!image_selected) return {"No disc selected", kToneMuted, 3};
    switch (verdict) {
        case 1: return {"Disc verified", kToneSuccess, 0};
        case 2: return {"Disc verified (warnings)", kToneWarning, 1};
        case 3: return {"Disc verification failed", kToneRefused, 2};
        default: return {"Disc not recognized", kToneWarning, 3};
    }
}

void draw_verdict_block(LauncherModel* m, const LauncherTheme* th, float width, bool with_selector, bool reveal_note) {
    const bool image = m->image_path[0] != '\0';
    const VerdictLook look = verdict_look(image, m->disc.verdict);
    const char* headline = launcher_i18n_text(look.headline);
    const LauncherTexture& icon = g_shell_textures.verdicts[look.icon];
    const float ih = 1.35f * ImGui::GetTextLineHeight();
    const float iw = texture_present(icon) ? ih * static_cast<float>(icon.width) / static_cast<float>(icon.height) : ih;
    const float row = iw + 6.0f + ImGui::CalcTextSize(headline).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - row) / 2.0f);
    if (texture_present(icon)) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(icon.id)), at,
                                             ImVec2(at.x + iw, at.y + ih), ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE);
        ImGui::Dummy(ImVec2(iw, ih));
    } else if (image) {
        state_mark(m->disc.verdict == 1, th, nullptr);
    } else {
        ImGui::Dummy(ImVec2(iw, ih));
    }
    ImGui::SameLine(0.0f, 6.0f);
    ImGui::TextColored(v4(tone_colour(th, look.tone)), "%s", headline);
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    if (with_selector) draw_disc_selector(m, th, width, false);

    checklist(m, th, image);

    char note[256];
    int error = 0;
    launcher_model_disc_note(m, note, sizeof note, &error);
    const bool reveal = reveal_note && launcher_model_disc_note_reveal(m) != 0;
    if (note[0] != '\0') {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, v4(error != 0 ? kRefusalRed : th->warn));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
        ImGui::TextUnformatted(note);
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        if (reveal) launcher_request_scroll(ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().y);
    }
}

void draw_disc_selector(LauncherModel* m, const LauncherTheme* th, float width, bool boxed) {
    if (m->disc_selection_locked) return;
    const int count = launcher_model_disc_count(m);
    if (count < 2) return;
    const int s = launcher_model_disc_selected(m);
    float combo_width = width;
    ImVec2 box{};
    const float frame = ImGui::GetFrameHeight();
    if (boxed) {
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
        box = ImGui::GetCursorPos();
        const ImVec2 lo = ImGui::GetCursorScreenPos();
        const ImVec2 hi(lo.x + width, lo.y + frame + 16.0f);
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const float rounding = ImGui::GetStyle().ChildRounding;
        draw->AddRectFilled(lo, hi, vui_packed(th->panel_hover), rounding);
        draw->AddRect(lo, hi, vui_packed(th->border), rounding, 0, 1.0f);
        ImGui::SetCursorPos(ImVec2(box.x + 12.0f, box.y + 8.0f));
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(v4(th->text_muted), "%s", launcher_i18n_text("Disc to boot"));
        ImGui::SameLine(0.0f, 12.0f);
        combo_width = (box.x + width - 12.0f) - ImGui::GetCursorPosX();
    } else {
        ImGui::TextColored(v4(th->text_muted), "%s", launcher_i18n_text("Disc Selection"));
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
    }
    ImGui::SetNextItemWidth(combo_width);
    if (ImGui::BeginCombo("##disc_selection", s >= 0 ? launcher_model_disc_label(m, s) : "")) {
        for (int i = 0; i < count; ++i) {
            if (ImGui::Selectable(launcher_model_disc_label(m, i), i == s)) launcher_model_select_disc(m, i);
            if (i == launcher_model_disc_selected(m)) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    if (boxed) {
        ImGui::SetCursorPos(ImVec2(box.x, box.y + frame + 16.0f));
        ImGui::Dummy(ImVec2(width, 0.0f));
    } else {
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
    }
}
