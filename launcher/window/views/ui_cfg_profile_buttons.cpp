// The source card's gamepad profile buttons and their rename dialogs, by the profile's platform:
// save, rename and delete on the SNES and the N64, rename and delete on the PlayStation.
#include "launcher/window/views/ui_cfg_profile_buttons.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/sibling_binds.h"
#include "launcher/bindings/snes_gamepad_map.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/system_profiles.h"
#include "launcher/window/launcher_theme.h"

namespace {

constexpr int kGamepadSource = 2;
constexpr double kSavedNoticeSeconds = 2.5;

// One rename dialog: its title, prompt and field, whether its texts are translated, the rename it
// confirms, and its state.
struct RenameDialog {
    const char* title;
    const char* prompt;
    const char* field;
    bool translated;
    void (*rename)(LauncherModel* model, int player, const char* name);
    bool open;
    char name[64];
};

RenameDialog s_snes = {"Rename Controller", "Display name for this controller:", "##snes_rename_pad", false,
                       launcher_binds_rename_snes_gamepad, false, {}};
RenameDialog s_n64 = {"Rename Gamepad", "Display name for this gamepad:", "##n64_rename_pad", true,
                      launcher_binds_rename_n64_gamepad, false, {}};
RenameDialog s_psx = {"Rename Gamepad", "Display name for this gamepad:", "##rename_pad", true,
                      launcher_binds_rename_psx_gamepad, false, {}};
double s_n64_saved_until = -1.0;

bool platform_is(const LauncherModel* m, const char* id) {
    return m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, id) == 0;
}

bool gamepad_chosen(const LauncherModel* m, int player) {
    return m->settings.source[player] == kGamepadSource && m->settings.gamepad_guid[player][0] != '\0';
}

const char* text_of(const RenameDialog& d, const char* text) { return d.translated ? launcher_i18n_text(text) : text; }

void open_rename(RenameDialog* d, const LauncherModel* m, int player) {
    std::snprintf(d->name, sizeof d->name, "%s", m->gamepad_name[player]);
    d->open = true;
}

void draw_rename(RenameDialog* d, LauncherModel* m, int player) {
    if (!d->open) return;
    const char* id = text_of(*d, d->title);
    if (!ImGui::IsPopupOpen(id)) {
        ImGui::OpenPopup(id);
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    }
    if (!ImGui::BeginPopupModal(id, &d->open, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted(text_of(*d, d->prompt));
    ImGui::SetNextItemWidth(320.0f);
    const bool enter = ImGui::InputText(d->field, d->name, sizeof d->name, ImGuiInputTextFlags_EnterReturnsTrue);
    if (ImGui::Button(text_of(*d, "Cancel"), ImVec2(120.0f, 0.0f))) d->open = false;
    ImGui::SameLine();
    const bool empty = d->name[0] == '\0';
    ImGui::BeginDisabled(empty);
    const bool ok = ImGui::Button("OK", ImVec2(120.0f, 0.0f));
    ImGui::EndDisabled();
    if ((ok || enter) && !empty) {
        d->rename(m, player + 1, d->name);
        d->open = false;
    }
    if (!d->open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void tooltip_when_enabled(bool enabled, const char* text) {
    if (enabled && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

// Save, rename and delete on the line of the combo; the delete button 130 wide at the content
// region's right edge when there is room, else right after the rename button.
struct SiblingButtons {
    const char* save;
    const char* rename;
    const char* remove;
    const char* remove_tip;
    void (*save_profile)(LauncherModel* model, int player);
    void (*delete_profile)(LauncherModel* model, int player);
    RenameDialog* dialog;
};

// True when the save button was pressed.
bool sibling_buttons(LauncherModel* m, int player, const SiblingButtons& b) {
    const bool usable = gamepad_chosen(m, player);
    const float right = ImGui::GetWindowContentRegionMax().x;
    ImGui::BeginDisabled(!usable);
    ImGui::SameLine();
    const bool saved = ImGui::Button(b.save);
    if (saved) b.save_profile(m, player + 1);
    tooltip_when_enabled(usable, "Store this controller's mapping, name and deadzone so it comes back next time it is "
                                 "selected");
    ImGui::SameLine();
    if (ImGui::Button(b.rename)) open_rename(b.dialog, m, player);
    ImGui::SameLine();
    if (right - 130.0f > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right - 130.0f);
    if (ImGui::Button(b.remove, ImVec2(130.0f, 0.0f))) b.delete_profile(m, player + 1);
    tooltip_when_enabled(usable, b.remove_tip);
    ImGui::EndDisabled();
    return saved;
}

// "Rename Gamepad" above "Delete Gamepad", 150 x 30 each, at the content region's right edge.
void psx_buttons(LauncherModel* m, int player) {
    const float right = ImGui::GetWindowContentRegionMax().x;
    ImGui::SameLine();
    const float x = std::fmax(ImGui::GetCursorPosX(), right - 150.0f);
    ImGui::SetCursorPosX(x);
    const float top = ImGui::GetCursorPosY();
    const bool usable = gamepad_chosen(m, player);
    const char* why = launcher_i18n_text("Choose a gamepad as the input source first.");
    ImGui::BeginDisabled(!usable);
    if (ImGui::Button(launcher_i18n_text("Rename Gamepad"), ImVec2(150.0f, 30.0f))) open_rename(&s_psx, m, player);
    if (!usable && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", why);
    ImGui::SetCursorPos(ImVec2(x, top + 30.0f + ImGui::GetStyle().ItemSpacing.y));
    if (ImGui::Button(launcher_i18n_text("Delete Gamepad"), ImVec2(150.0f, 30.0f))) {
        launcher_binds_delete_psx_gamepad(m, player + 1);
    }
    if (!usable && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", why);
    ImGui::EndDisabled();
}

const char* const kSnesLabels[3] = {"Save Profile", "Rename", "Delete Profile"};
const char* const kN64Labels[3] = {"Save Profile", "Rename Gamepad", "Delete Gamepad"};

}  // namespace

float cfg_gamepad_profile_buttons_width(const LauncherModel* m) {
    const bool snes = m != nullptr && platform_is(m, "snes");
    if (m == nullptr || (!snes && !platform_is(m, "n64"))) return 150.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    float width = 130.0f + 2.0f * style.ItemSpacing.x;
    for (int i = 0; i < 2; ++i) {
        const char* text = snes ? kSnesLabels[i] : launcher_i18n_text(kN64Labels[i]);
        width += ImGui::CalcTextSize(text).x + 2.0f * style.FramePadding.x;
    }
    return width;
}

void cfg_gamepad_profile_buttons_reset(void) {
    for (RenameDialog* d : {&s_snes, &s_n64, &s_psx}) {
        d->open = false;
        d->name[0] = '\0';
    }
    s_n64_saved_until = -1.0;
}

void cfg_gamepad_profile_buttons(LauncherModel* m, const LauncherTheme* th, int player) {
    if (m == nullptr || th == nullptr || player < 0 || player > 7) return;
    if (platform_is(m, "snes")) {
        const SiblingButtons b = {kSnesLabels[0],
                                  kSnesLabels[1],
                                  kSnesLabels[2],
                                  "Forget this controller's saved profile. The mapping in use is not changed.",
                                  launcher_binds_save_snes_gamepad,
                                  launcher_binds_delete_snes_gamepad,
                                  &s_snes};
        sibling_buttons(m, player, b);
        draw_rename(&s_snes, m, player);
    } else if (platform_is(m, "n64")) {
        const SiblingButtons b = {launcher_i18n_text(kN64Labels[0]),
                                  launcher_i18n_text(kN64Labels[1]),
                                  launcher_i18n_text(kN64Labels[2]),
                                  "Forget this controller's saved mapping, name and deadzone.",
                                  launcher_binds_save_n64_gamepad,
                                  launcher_binds_delete_n64_gamepad,
                                  &s_n64};
        if (sibling_buttons(m, player, b)) s_n64_saved_until = ImGui::GetTime() + kSavedNoticeSeconds;
        if (ImGui::GetTime() < s_n64_saved_until) {
            const ZuzColor& c = th->highlight;
            ImGui::TextColored(ImVec4(c.r, c.g, c.b, c.a), "%s", "Input Profile Saved!");
        }
        draw_rename(&s_n64, m, player);
    } else if (platform_is(m, "psx")) {
        psx_buttons(m, player);
        draw_rename(&s_psx, m, player);
    }
}
