// The keyboard-profile row of the PlayStation keyboard table and its three dialogs.
#include "launcher/window/views/ui_kb_profile_row.h"

#include <imgui.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/bindings/kb_profiles.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace {

constexpr int kNames = 64;
constexpr double kMessageSeconds = 3.0;
constexpr char kSaveDialog[] = "Save keyboard profile";
constexpr char kRenameDialog[] = "Rename keyboard profile";
constexpr char kDeleteDialog[] = "Delete keyboard profile?";

struct KbProfileRowState {
    int player = -1;
    uint32_t fingerprint = 0;
    bool stale = true;
    char names[kNames][kKbProfileNameSlot] = {};
    int name_count = 0;
    char selected[kKbProfileNameSlot] = "Default";
    char in_use[kKbProfileNameSlot] = "";
    char edit[kKbProfileNameSlot] = "";
    bool save_open = false;
    bool rename_open = false;
    bool delete_open = false;
    char message[200] = "";
    bool message_failure = false;
    double message_until = -1.0;
};

KbProfileRowState s_row;

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

bool same_folded(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    }
    return *a == *b;
}

void copy_name(char* out, const char* name) { std::snprintf(out, kKbProfileNameSlot, "%s", name); }

// The listed name equal to `name`, else the first equal in any letter case; null when none.
const char* listed(const char* name) {
    for (int i = 0; i < s_row.name_count; ++i) {
        if (std::strcmp(s_row.names[i], name) == 0) return s_row.names[i];
    }
    for (int i = 0; i < s_row.name_count; ++i) {
        if (same_folded(s_row.names[i], name)) return s_row.names[i];
    }
    return nullptr;
}

void kb_profile_read(LauncherModel* m, int player) {
    s_row.name_count = launcher_binds_psx_kb_profile_list(m, &s_row.names[0][0], kNames);
    launcher_binds_psx_kb_profile_in_use(m, player + 1, s_row.in_use, sizeof s_row.in_use);
    const char* kept = player == s_row.player && s_row.name_count > 0 ? listed(s_row.selected) : nullptr;
    if (kept != nullptr) {
        copy_name(s_row.selected, kept);
    } else {
        copy_name(s_row.selected, s_row.in_use[0] != '\0' ? s_row.in_use : "Default");
    }
    s_row.player = player;
    s_row.fingerprint = kb_profile_fingerprint(m, player);
    s_row.stale = false;
}

void set_message(int status, const char* done, const char* name) {
    static const char* const kFailures[] = {
        "",
        "Not a profile name.",
        "Default is built in. It cannot be replaced, renamed or deleted.",
        "A profile of that name exists.",
        "That profile is no longer in the folder.",
        "That file holds no keys; keys unchanged.",
    };
    if (status == kKbProfileDone) {
        std::snprintf(s_row.message, sizeof s_row.message, "%s: %s", done, name);
    } else {
        std::snprintf(s_row.message, sizeof s_row.message, "%s",
                      status > 0 && status < kKbProfileFailed ? kFailures[status] : "The profile could not be read or written.");
    }
    s_row.message_failure = status != kKbProfileDone;
    s_row.message_until = ImGui::GetTime() + kMessageSeconds;
    s_row.stale = true;
}

void muted_line(const LauncherTheme* th, bool warn, const char* text) {
    ImGui::TextColored(vec(warn ? th->warn : th->text_muted), "%s", text);
}

// The name field of a dialog and the line under it; true when the dialog's action may run with `name`.
bool kb_profile_name_box(const LauncherTheme* th, const char* field, char* name, const char* clash_message,
                         bool allow_existing) {
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(320.0f);
    ImGui::InputText(field, s_row.edit, sizeof s_row.edit);
    std::string trimmed = s_row.edit;
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    copy_name(name, trimmed.c_str());
    const int rule = vui_psx_kb_profile_check_name(name);
    const char* twin = listed(name);
    const bool clash = twin != nullptr && !same_folded(twin, allow_existing ? "" : s_row.selected);
    if (name[0] == '\0') {
        muted_line(th, true, " ");
        return false;
    }
    if (rule == kKbProfileReserved) {
        muted_line(th, true, "Default is built in and cannot be replaced.");
        return false;
    }
    if (rule != kKbProfileDone) {
        muted_line(th, true, "Use letters, digits, spaces and - _ . ( ) +  (32 at most).");
        return false;
    }
    if (clash) {
        muted_line(th, !allow_existing, clash_message);
        return allow_existing;
    }
    muted_line(th, false, " ");
    return true;
}

// Opens the modal while its flag is set; false when it is not showing this frame.
bool begin_dialog(const char* id, bool* open) {
    if (!*open) return false;
    if (!ImGui::IsPopupOpen(id)) {
        ImGui::OpenPopup(id);
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    }
    return ImGui::BeginPopupModal(id, open, ImGuiWindowFlags_AlwaysAutoResize);
}

void end_dialog(bool open) {
    if (!open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void save_dialog(LauncherModel* m, const LauncherTheme* th, int player) {
    if (!begin_dialog(kSaveDialog, &s_row.save_open)) return;
    ImGui::Text("Save Player %d's keys as a profile. Every game lists it.", player + 1);
    char name[kKbProfileNameSlot];
    const bool valid = kb_profile_name_box(th, "##kb_profile_save", name,
                                           "A profile of that name exists. Saving replaces its keys.", true);
    const char* existing = valid ? listed(name) : nullptr;
    ImGui::Spacing();
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) s_row.save_open = false;
    ImGui::SameLine();
    ImGui::BeginDisabled(!valid);
    if (ImGui::Button(existing != nullptr ? "Replace" : "Save", ImVec2(120.0f, 0.0f))) {
        const int status = launcher_binds_psx_kb_profile_save_as(m, player + 1, name, existing != nullptr ? 1 : 0);
        if (status == kKbProfileDone) copy_name(s_row.selected, existing != nullptr ? existing : name);
        set_message(status, "Profile saved", s_row.selected);
        s_row.save_open = false;
    }
    ImGui::EndDisabled();
    end_dialog(s_row.save_open);
}

void rename_dialog(LauncherModel* m, const LauncherTheme* th) {
    if (!begin_dialog(kRenameDialog, &s_row.rename_open)) return;
    ImGui::Text("New name for the profile \"%s\":", s_row.selected);
    char name[kKbProfileNameSlot];
    const bool valid = kb_profile_name_box(th, "##kb_profile_rename", name, "A profile of that name exists.", false);
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) s_row.rename_open = false;
    ImGui::SameLine();
    ImGui::BeginDisabled(!valid);
    if (ImGui::Button("Rename", ImVec2(120.0f, 0.0f))) {
        const int status = launcher_binds_psx_kb_profile_rename(m, s_row.selected, name);
        if (status == kKbProfileDone) copy_name(s_row.selected, name);
        set_message(status, "Profile renamed", name);
        s_row.rename_open = false;
    }
    ImGui::EndDisabled();
    end_dialog(s_row.rename_open);
}

void delete_dialog(LauncherModel* m, const LauncherTheme* th) {
    if (!begin_dialog(kDeleteDialog, &s_row.delete_open)) return;
    ImGui::Text("Delete the profile \"%s\"? Every game loses it.", s_row.selected);
    muted_line(th, false, "The keys in use do not change.");
    ImGui::Spacing();
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) s_row.delete_open = false;
    ImGui::SameLine();
    if (ImGui::Button("Delete", ImVec2(120.0f, 0.0f))) {
        char name[kKbProfileNameSlot];
        copy_name(name, s_row.selected);
        set_message(launcher_binds_psx_kb_profile_delete(m, name), "Profile deleted", name);
        s_row.delete_open = false;
    }
    end_dialog(s_row.delete_open);
}

float button_width(const char* label) { return ImGui::CalcTextSize(label).x + 2.0f * ImGui::GetStyle().FramePadding.x; }

}  // namespace

uint32_t kb_profile_fingerprint(const LauncherModel* m, int player) {
    if (player < 0 || player > 7) return 0;
    uint32_t h = 2166136261u;
    const auto mix = [&h](unsigned char byte) { h = (h ^ byte) * 16777619u; };
    for (int b = 0; b < 24; ++b) {
        for (const char* c = m->bind_labels[player][b][0]; *c != '\0'; ++c) mix(static_cast<unsigned char>(*c));
        mix(0xFF);
        for (const char* c = m->bind_labels[player][b][2]; *c != '\0'; ++c) mix(static_cast<unsigned char>(*c));
        mix(0xFE);
    }
    return h;
}

const char* kb_profile_row_message(bool* failure) {
    if (s_row.message[0] == '\0' || ImGui::GetTime() >= s_row.message_until) return nullptr;
    if (failure != nullptr) *failure = s_row.message_failure;
    return s_row.message;
}

void kb_profile_row_reset() { s_row = KbProfileRowState{}; }

void draw_psx_kb_profile_row(LauncherModel* m, const LauncherTheme* th, int player) {
    if (s_row.stale || player != s_row.player || kb_profile_fingerprint(m, player) != s_row.fingerprint) kb_profile_read(m, player);
    const bool default_selected = same_folded(s_row.selected, "Default");
    const ImGuiStyle& style = ImGui::GetStyle();
    const float row = ImGui::CalcTextSize("Profile").x + 220.0f + 5.0f * style.ItemSpacing.x + button_width("Load") +
                      button_width("Save as...") + button_width("Rename") + button_width("Delete");
    ImGui::SameLine(0.0f, 18.0f);
    if (ImGui::GetContentRegionAvail().x < row) ImGui::NewLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(vec(th->text_muted), "%s", "Profile");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(220.0f);
    if (ImGui::BeginCombo("##kb_profile", s_row.selected)) {
        if (ImGui::IsWindowAppearing()) kb_profile_read(m, player);
        for (int i = 0; i < s_row.name_count; ++i) {
            const bool chosen = std::strcmp(s_row.names[i], s_row.selected) == 0;
            if (ImGui::Selectable(s_row.names[i], chosen)) copy_name(s_row.selected, s_row.names[i]);
            if (chosen) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    if (ImGui::Button("Load")) {
        set_message(launcher_binds_psx_kb_profile_load(m, player + 1, s_row.selected), "Profile loaded", s_row.selected);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Put the keys of \"%s\" on Player %d.", s_row.selected, player + 1);
    ImGui::SameLine();
    if (ImGui::Button("Save as...")) {
        copy_name(s_row.edit, default_selected ? "" : s_row.selected);
        s_row.save_open = true;
    }
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("Save Player %d's keys under a name. Every game lists it.\n%s", player + 1,
                          launcher_binds_psx_kb_profiles_dir());
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(default_selected);
    if (ImGui::Button("Rename")) {
        copy_name(s_row.edit, s_row.selected);
        s_row.rename_open = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Delete")) s_row.delete_open = true;
    ImGui::EndDisabled();
    if (default_selected && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", "Default is built in. It cannot be renamed or deleted.");
    }
    char note[96];
    if (s_row.in_use[0] != '\0') {
        std::snprintf(note, sizeof note, "Keys in use: %s", s_row.in_use);
    } else {
        std::snprintf(note, sizeof note, "%s", "Keys in use: not saved as a profile");
    }
    ImGui::SameLine(0.0f, 18.0f);
    if (ImGui::CalcTextSize(note).x > ImGui::GetContentRegionAvail().x) ImGui::NewLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(vec(th->text_muted), "%s", note);
    save_dialog(m, th, player);
    rename_dialog(m, th);
    delete_dialog(m, th);
}
