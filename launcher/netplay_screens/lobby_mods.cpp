#include "launcher/netplay_screens/lobby_mods.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/mods_page/mod_resources.h"
#include "launcher/netplay_screens/lobby_snapshot.h"
#include "launcher/netplay_screens/netplay_table.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "launcher/setup/mod_listing.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/window/ui_browser.h"
#include "launcher/window/views/ui_mod_options.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace {

enum {
    NP_SLOT_CANCEL_DOWNLOADS = 50,
    NP_SLOT_DOWNLOAD_PROGRESS = 51,
    NP_SLOT_TRANSFER_ERROR = 52,
    NP_SLOT_MODS_CHANGED = 56,
    NP_SLOT_MISSING_MOD_COUNT = 59,
    NP_SLOT_DOWNLOAD_ALL_MODS = 60,
    NP_SLOT_CAN_DOWNLOAD_MODS = 61,
    NP_SLOT_DOWNLOAD_MOD = 62,
    NP_SLOT_MOD_DOWNLOAD_PROGRESS = 63,
};

constexpr float kWrap = 520.0f;

bool s_files_open = false;
std::string s_files_key;

using netplay_table::slot;
using netplay_table::user;
using netplay_table::ask;

ImVec4 vec(const ZuzColor& c, float alpha = 1.0f) { return ImVec4(c.r, c.g, c.b, c.a * alpha); }

void wrapped(const ZuzColor& c, const char* text) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWrap);
    ImGui::TextColored(vec(c), "%s", text);
    ImGui::PopTextWrapPos();
}

void set_status(LauncherModel* m, const char* text) { std::snprintf(m->mod_status, sizeof m->mod_status, "%s", text); }

void host_list(LauncherModel* m, const LauncherTheme* th, const ZorvLauncherCNetplayCallbacks* t) {
    const ZorvLauncherCModProvider* p = m->game->mod_provider;
    ImGui::BeginChild("##lobby_mod_list", ImVec2(520.0f, 300.0f), true);
    bool any = false;
    const int count = p->feature_count != nullptr && p->feature_get != nullptr ? p->feature_count(p->context) : 0;
    for (int i = 0; i < count; ++i) {
        ZorvLauncherCModFeature f;
        std::memset(&f, 0, sizeof f);
        if (p->feature_get(p->context, i, &f) == 0 || launcher_mod_feature_listed(p, &f) == 0) continue;
        any = true;
        ImGui::PushID(f.package_id);
        ImGui::PushID(f.id);
        bool on = f.enabled != 0;
        if (ImGui::Checkbox("##en", &on) && p->feature_enable != nullptr) {
            if (p->feature_enable(p->context, f.package_id, f.id, on ? 1 : 0) == 0) {
                mod_note_error(m);
            } else {
                if (const auto changed = slot<void (*)(void*)>(t, NP_SLOT_MODS_CHANGED)) changed(user(t));
                if (on) prompt_missing_mod_resources(m, f.package_id, f.id, 0);
                f.enabled = on ? 1 : 0;
            }
        }
        if (f.has_note != 0) {
            ImGui::SameLine();
            ImGui::TextColored(vec(th->warn), "!");
            if (f.note[0] != '\0' && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", f.note);
        }
        ImGui::SameLine();
        ImGui::TextUnformatted(f.name);
        if (f.package_name[0] != '\0' || f.package_version[0] != '\0') {
            ImGui::SameLine();
            ImGui::TextColored(vec(th->text_muted), "(%s %s)", f.package_name[0] != '\0' ? f.package_name : f.package_id,
                               f.package_version);
        }
        if (f.enabled != 0 && f.option_count > 0 && p->feature_option_get != nullptr) {
            ImGui::Indent(24.0f);
            for (int o = 0; o < f.option_count; ++o) {
                ZorvLauncherCModOption option;
                std::memset(&option, 0, sizeof option);
                if (p->feature_option_get(p->context, f.package_id, f.id, o, &option) == 0) continue;
                ImGui::PushID(o);
                draw_mod_feature_option(m, &f, &option);
                ImGui::PopID();
            }
            ImGui::Unindent(24.0f);
        }
        ImGui::Separator();
        ImGui::PopID();
        ImGui::PopID();
    }
    if (!any) {
        ImGui::TextColored(vec(th->text_muted), "%s",
                           launcher_mod_listed_feature_count(p) > 0 ? "No mods enabled \u2014 vanilla match."
                                                                    : "No mod features installed.");
    }
    ImGui::EndChild();
}

// The download arrow over a tray in the square at `at` of side `s`.
void download_glyph(const LauncherTheme* th, ImVec2 at, float s, bool possible, bool hovered) {
    ImDrawList* d = ImGui::GetWindowDrawList();
    const ImVec4 c = !possible ? vec(th->text_muted, 0.45f) : hovered ? vec(th->accent) : vec(th->text);
    if (hovered && possible) {
        d->AddRectFilled(at, ImVec2(at.x + s, at.y + s), ImGui::GetColorU32(ImVec4(c.x, c.y, c.z, 0.14f)), 0.2f * s);
    }
    const ImU32 col = ImGui::GetColorU32(c);
    const float thick = std::max(1.0f, 0.09f * s);
    const ImVec2 mid(at.x + s / 2.0f, at.y + s / 2.0f);
    const float a = 0.3f * s;
    const float b = 0.24f * s;
    d->AddLine(ImVec2(mid.x, mid.y - a), ImVec2(mid.x, mid.y + 0.35f * a), col, thick);
    d->AddTriangleFilled(ImVec2(mid.x - b, mid.y + 0.05f * a), ImVec2(mid.x + b, mid.y + 0.05f * a),
                         ImVec2(mid.x, mid.y + 0.62f * a), col);
    const float tray = mid.y + 0.8f * a;
    d->AddLine(ImVec2(mid.x - 1.35f * b, tray), ImVec2(mid.x + 1.35f * b, tray), col, thick);
    d->AddLine(ImVec2(mid.x - 1.35f * b, tray), ImVec2(mid.x - 1.35f * b, mid.y + 0.42f * a), col, thick);
    d->AddLine(ImVec2(mid.x + 1.35f * b, tray), ImVec2(mid.x + 1.35f * b, mid.y + 0.42f * a), col, thick);
}

void plan_row(LauncherModel* m, const LauncherTheme* th, const ZorvLauncherCNetplayCallbacks* t, int index,
              const ZorvLauncherCNetplayLobbyMod& mod, bool downloadable) {
    const auto row_progress = slot<int (*)(void*, int)>(t, NP_SLOT_MOD_DOWNLOAD_PROGRESS);
    const int progress = row_progress != nullptr ? row_progress(user(t), index) : -1;
    ImGui::PushID(index);
    if (mod.installed != 0) {
        ImGui::TextColored(vec(th->good), "OK");
    } else {
        ImGui::TextColored(vec(th->warn), "--");
    }
    ImGui::SameLine();
    ImGui::TextUnformatted(mod.title);
    const char* status = progress == -2 ? "download failed"
                         : mod.note[0] != '\0' ? mod.note
                         : mod.installed == 0  ? "not installed"
                                               : "";
    ImGui::SameLine();
    ImGui::TextColored(vec(th->text_muted), "%s%s%s%s", mod.version, status[0] != '\0' ? "  \u2014 " : "", status,
                       mod.builtin != 0 ? "  [built-in]" : "");
    const float side = ImGui::GetTextLineHeight() + 4.0f;
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - side);
    if (progress >= 0 && progress <= 99) {
        ImGui::ProgressBar(float(progress) / 100.0f, ImVec2(side, side), "");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Downloading\u2026 %d%%", progress);
    } else {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        bool pressed = false;
        if (downloadable) {
            pressed = ImGui::InvisibleButton("##get", ImVec2(side, side));
        } else {
            ImGui::Dummy(ImVec2(side, side));
        }
        const bool hovered = ImGui::IsItemHovered();
        download_glyph(th, at, side, downloadable, hovered);
        if (hovered) {
            char tip[224];
            if (!downloadable) {
                std::snprintf(tip, sizeof tip, "%s %s cannot be downloaded from the host in this build", mod.title,
                              mod.version);
            } else if (mod.installed == 0) {
                std::snprintf(tip, sizeof tip, "Download %s %s from the host", mod.title, mod.version);
            } else {
                std::snprintf(tip, sizeof tip,
                              "Get %s %s from the host again (replaces your copy \u2014 use this if the mod is not "
                              "working)",
                              mod.title, mod.version);
            }
            ImGui::SetTooltip("%s", tip);
        }
        if (pressed) {
            const auto download = slot<int (*)(void*, int)>(t, NP_SLOT_DOWNLOAD_MOD);
            set_status(m, lobby_mod_download_message(download != nullptr ? download(user(t), index) : -1, mod.title)
                              .c_str());
        }
    }
    if (mod.host_runs[0] != '\0') {
        ImGui::Indent(24.0f);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f);
        const char* line = mod.host_runs;
        const char* end = mod.host_runs + strnlen(mod.host_runs, sizeof mod.host_runs);
        while (line < end) {
            const char* nl = std::find(line, end, '\n');
            ImGui::TextColored(vec(th->text_muted), "host runs: %.*s", int(nl - line), line);
            line = nl + 1;
        }
        ImGui::PopTextWrapPos();
        ImGui::Unindent(24.0f);
    }
    ImGui::Separator();
    ImGui::PopID();
}

void guest_plan(LauncherModel* m, const LauncherTheme* th, const ZorvLauncherCNetplayCallbacks* t) {
    const ZorvLauncherCModProvider* p = m->game->mod_provider;
    const int mods = ask(t, NP_SLOT_LOBBY_MOD_COUNT, 0);
    const int missing = ask(t, NP_SLOT_MISSING_MOD_COUNT, 0);
    const int overall = ask(t, NP_SLOT_DOWNLOAD_PROGRESS, -1);
    const bool downloadable = ask(t, NP_SLOT_CAN_DOWNLOAD_MODS, 1) != 0;
    bool other_image = false;
    ImGui::BeginChild("##lobby_plan_list", ImVec2(520.0f, 260.0f), true);
    if (mods == 0) {
        ImGui::TextColored(vec(th->text_muted), "The host has not enabled any mods \u2014 vanilla match.");
    }
    const auto get = slot<int (*)(void*, int, ZorvLauncherCNetplayLobbyMod*)>(t, NP_SLOT_LOBBY_MOD_GET);
    for (int i = 0; i < mods && get != nullptr; ++i) {
        ZorvLauncherCNetplayLobbyMod mod;
        std::memset(&mod, 0, sizeof mod);
        if (get(user(t), i, &mod) == 0) continue;
        lobby_mod_terminate(&mod);
        if (mod.installed != 0 && launcher_mod_package_listed(p, mod.package_id) == 0) continue;
        if (mod.installed == 0 && std::strstr(mod.note, "image") != nullptr) other_image = true;
        plan_row(m, th, t, i, mod, downloadable);
    }
    ImGui::EndChild();
    if (missing == 0 && mods > 0) {
        ImGui::Spacing();
        wrapped(th->good, "You have every mod this lobby needs.");
    } else if (missing > 0) {
        ImGui::Spacing();
        char text[320];
        std::snprintf(text, sizeof text, "%d mod(s) unavailable. The match cannot start until they are.", missing);
        wrapped(th->warn, text);
        if (other_image) {
            wrapped(th->warn, "One or more mods target a different dump of this game than yours. Downloading will not "
                              "help \u2014 the host and you need the same disc image.");
        }
        if (!downloadable) {
            wrapped(th->text_muted, "This build cannot download mods from the host yet. Install them yourself to "
                                    "play. You can stay in the lobby \u2014 the match simply will not start until "
                                    "every player has them.");
        } else {
            std::snprintf(text, sizeof text,
                          "Download All fetches the %d missing mod(s) one after another; the arrow beside a row "
                          "fetches just that one. Downloading runs the host's code on your machine \u2014 only accept "
                          "mods from a host you trust.",
                          missing);
            wrapped(th->text_muted, text);
            if (overall >= 0 && overall <= 99) {
                ImGui::ProgressBar(float(overall) / 100.0f, ImVec2(320.0f, 0.0f));
                ImGui::SameLine();
                if (ImGui::Button("Cancel", ImVec2(100.0f, 0.0f))) {
                    if (const auto cancel = slot<void (*)(void*)>(t, NP_SLOT_CANCEL_DOWNLOADS)) cancel(user(t));
                }
            } else if (ImGui::Button(missing == 1 ? "Download" : "Download All", ImVec2(200.0f, 0.0f))) {
                const auto all = slot<int (*)(void*)>(t, NP_SLOT_DOWNLOAD_ALL_MODS);
                if (all == nullptr || all(user(t)) != 0) {
                    set_status(m, "The download did not start. Leave and re-join to be offered these mods, or install "
                                  "them yourself.");
                } else {
                    set_status(m, "");
                }
            }
        }
    }
    char error[256] = {};
    const auto transfer = slot<int (*)(void*, char*, int)>(t, NP_SLOT_TRANSFER_ERROR);
    if (transfer != nullptr && transfer(user(t), error, sizeof error) != 0) {
        error[sizeof error - 1] = '\0';
        if (error[0] != '\0') {
            char text[300];
            std::snprintf(text, sizeof text, "Transfer failed: %s", error);
            wrapped(th->warn, text);
        }
    }
}

}  // namespace

std::string lobby_mod_download_message(int result, const char* title) {
    char text[256];
    if (result == 0) return "";
    if (result == -2) {
        std::snprintf(text, sizeof text, "Already downloading \u2014 let it finish, then get %s.", title);
    } else {
        std::snprintf(text, sizeof text, "Could not start the download for %s.", title);
    }
    return text;
}

void lobby_mods_dialog(LauncherModel* m, const LauncherTheme* th, const ZorvLauncherCNetplayCallbacks* t, bool host) {
    if (m->game == nullptr || m->game->mod_provider == nullptr) return;
    NetplayScreenState& st = g_netplay_screen;
    if (st.lobby_mods_open && !g_builtin_picker.open && !ImGui::IsPopupOpen("Lobby Mods")) ImGui::OpenPopup("Lobby Mods");
    if (!ImGui::BeginPopupModal("Lobby Mods", &st.lobby_mods_open, ImGuiWindowFlags_AlwaysAutoResize)) return;
    wrapped(th->text_muted, host ? "Everyone in this lobby runs the mods you pick here."
                                 : "The host picks this lobby's mods. You will run this set when the match starts.");
    ImGui::Spacing();
    if (host) {
        host_list(m, th, t);
    } else {
        guest_plan(m, th, t);
    }
    if (m->mod_status[0] != '\0') wrapped(th->warn, m->mod_status);
    ImGui::Spacing();
    if (ImGui::Button("Close", ImVec2(120.0f, 0.0f))) {
        st.lobby_mods_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

std::string lobby_mod_files_key(const std::vector<LobbyMissingFile>& files) {
    std::string key;
    for (const LobbyMissingFile& f : files) key += f.package + "/" + f.feature + "/" + f.resource.id + ";";
    return key;
}

void lobby_mod_files_reset(void) {
    s_files_open = false;
    s_files_key.clear();
}

void lobby_mod_files_dialog(LauncherModel* m, const LauncherTheme* th, const ZorvLauncherCNetplayCallbacks* t,
                            bool host, bool skip) {
    if (skip) return;
    const std::vector<LobbyMissingFile> files = lobby_local_missing_files(m, t);
    const std::string key = lobby_mod_files_key(files);
    if (key != s_files_key) {
        if (key.size() > s_files_key.size()) s_files_open = true;
        s_files_key = key;
    }
    if (files.empty()) s_files_open = false;
    if (s_files_open && !g_builtin_picker.open && !ImGui::IsPopupOpen("Mod files needed")) {
        ImGui::OpenPopup("Mod files needed");
    }
    if (!ImGui::BeginPopupModal("Mod files needed", &s_files_open, ImGuiWindowFlags_AlwaysAutoResize)) return;
    wrapped(th->text, host ? "Mods enabled for this lobby use files from your own copy of other games. Select them "
                             "before you start the match."
                           : "The host enabled mods that use files from your own copy of other games. Select them so "
                             "the match can start.");
    ImGui::Spacing();
    for (const LobbyMissingFile& f : files) {
        const std::string id = f.package + "/" + f.feature + "/" + f.resource.id + ";";
        ImGui::PushID(id.c_str());
        ImGui::Separator();
        ImGui::TextUnformatted(f.resource.label);
        ImGui::SameLine();
        ImGui::TextColored(vec(th->text_muted), "(%s)", f.title.c_str());
        if (f.resource.description[0] != '\0') wrapped(th->text_muted, f.resource.description);
        wrapped(th->warn, f.resource.status[0] != '\0' ? f.resource.status : "Not selected");
        if (ImGui::Button(f.resource.path[0] != '\0' ? "Change file" : "Select file")) {
            pick_mod_feature_resource(m, f.package.c_str(), f.feature.c_str(), &f.resource, nullptr);
        }
        ImGui::PopID();
    }
    ImGui::Separator();
    ImGui::Spacing();
    if (ImGui::Button("Later", ImVec2(120.0f, 0.0f))) {
        s_files_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
