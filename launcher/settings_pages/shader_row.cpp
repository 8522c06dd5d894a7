// The shader row: the preset scan of assets/shaders, the preset combo, Browse, Folder and Clear.
#include "launcher/settings_pages/shader_row.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/model/settings_ops.h"
#include "launcher/mods_page/mod_links.h"
#include "launcher/window/ui_assets.h"
#include "launcher/window/ui_browser.h"

namespace fs = std::filesystem;

namespace {

std::vector<ShaderPresetEntry> s_presets;
std::string s_folder;  // resolved once
bool s_folder_resolved = false;
// What the last scan saw: the modification time of the folder and of every folder under it, and
// the frame the row was last drawn.
std::vector<std::pair<fs::path, fs::file_time_type>> s_scanned_times;
bool s_scanned_present = false;
int s_last_drawn_frame = -2;

const char* tr(const char* text) { return launcher_i18n_text(text); }
ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

const std::string& folder() {
    if (!s_folder_resolved) {
        s_folder = asset("assets/shaders");
        s_folder_resolved = true;
    }
    return s_folder;
}

bool hidden_component(const fs::path& relative) {
    for (const fs::path& part : relative) {
        const std::string text = part.string();
        if (!text.empty() && (text[0] == '.' || text[0] == '_')) return true;
    }
    return false;
}

// A file added, removed or renamed in the folder or in a folder under it changes that folder's time
// stamp; a new folder changes its parent's.
bool folder_changed() {
    std::error_code ec;
    const bool present = fs::is_directory(folder(), ec);
    if (present != s_scanned_present) return true;
    for (const auto& [path, time] : s_scanned_times) {
        std::error_code time_ec;
        if (fs::last_write_time(path, time_ec) != time || time_ec) return true;
    }
    return false;
}

// A file URL of an absolute path; bytes outside the unreserved set and "/" are percent-encoded.
std::string shader_folder_url(const std::string& path) {
    std::string url = "file://";
    for (const unsigned char c : path) launcher_url_append_byte(url, c);
    return url;
}

void store_preset(LauncherModel* m, const ShaderPresetEntry& preset) {
    std::error_code ec;
    const bool snes = m->game != nullptr && m->game->system_name != nullptr &&
                      std::string(m->game->system_name) == "SUPER NINTENDO";
    fs::path stored;
    if (snes) {
        const fs::path relative = fs::relative(preset.path, fs::absolute(folder(), ec), ec);
        if (!ec && !relative.empty()) stored = fs::path("assets/shaders") / relative;
    } else {
        const fs::path relative = fs::relative(preset.path, fs::current_path(ec), ec);
        if (!ec && !relative.empty()) stored = relative;
    }
    launcher_model_set_shader_path(m, stored.empty() ? preset.path.c_str() : stored.string().c_str());
}

}  // namespace

void shader_presets_set_folder(const char* path) {
    s_folder = path != nullptr ? path : "";
    s_folder_resolved = path != nullptr && path[0] != '\0';
    s_presets.clear();
    s_scanned_present = false;
    s_scanned_times.clear();
    s_last_drawn_frame = -2;
}

const std::vector<ShaderPresetEntry>& shader_presets() { return s_presets; }

std::string shader_preset_name(const std::string& relative) {
    std::string name = fs::path(relative).replace_extension().generic_string();
    bool word_start = true;
    for (char& c : name) {
        if (c == '-' || c == '/' || c == '_') c = ' ';
        if (word_start) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        word_start = std::isspace(static_cast<unsigned char>(c)) != 0;
    }
    return name;
}

void refresh_shader_presets() {
    s_presets.clear();
    std::error_code ec;
    const fs::path base = folder();
    s_scanned_times.clear();
    s_scanned_present = fs::is_directory(base, ec);
    if (!s_scanned_present) return;
    s_scanned_times.emplace_back(base, fs::last_write_time(base, ec));
    fs::recursive_directory_iterator it(base, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code file_ec;
        if (it->is_directory(file_ec) && !it->is_symlink(file_ec)) {
            s_scanned_times.emplace_back(it->path(), fs::last_write_time(it->path(), file_ec));
            continue;
        }
        if (!it->is_regular_file(file_ec)) continue;
        std::string ext = it->path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".glsl" && ext != ".glslp") continue;
        const fs::path relative = fs::relative(it->path(), base, file_ec);
        if (file_ec || relative.empty() || hidden_component(relative)) continue;
        s_presets.push_back({shader_preset_name(relative.generic_string()), it->path().string()});
    }
    std::sort(s_presets.begin(), s_presets.end(),
              [](const ShaderPresetEntry& a, const ShaderPresetEntry& b) { return a.name < b.name; });
}

bool shader_path_matches(const char* preset_path, const char* stored_path) {
    if (preset_path == nullptr || stored_path == nullptr || stored_path[0] == '\0') return false;
    std::error_code ec;
    if (fs::equivalent(preset_path, stored_path, ec) && !ec) return true;
    ec.clear();
    return fs::equivalent(preset_path, asset(stored_path), ec) && !ec;
}

void draw_shader_row(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || m->game == nullptr || m->game->shader_offered == 0) return;
    // The folder is walked when the row comes into view or a folder of it changes, not every frame.
    const int frame = ImGui::GetFrameCount();
    if (s_last_drawn_frame != frame - 1 || folder_changed()) refresh_shader_presets();
    s_last_drawn_frame = frame;

    const char* stored = m->settings.shader_path;
    const bool has_path = stored[0] != '\0';
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(vec(th->text_muted), "%s", tr("Shader"));
    ImGui::SameLine(0.0f, th->gap_md);
    const float width = std::max(ImGui::GetContentRegionAvail().x - 78.0f - 72.0f - 64.0f - 3.0f * th->gap_sm, 120.0f);
    const char* custom = tr("Custom");
    std::string preview = has_path ? custom : tr("None");
    for (const ShaderPresetEntry& p : s_presets) {
        if (shader_path_matches(p.path.c_str(), stored)) preview = p.name;
    }
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##shader_preset", preview.c_str())) {
        if (ImGui::IsWindowAppearing()) refresh_shader_presets();
        if (ImGui::Selectable(tr("None"), !has_path)) launcher_model_clear_shader_path(m);
        for (size_t i = 0; i < s_presets.size(); ++i) {
            const ShaderPresetEntry preset = s_presets[i];  // a click may rescan
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(preset.name.c_str(), shader_path_matches(preset.path.c_str(), stored))) {
                store_preset(m, preset);
            }
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", preset.path.c_str());
            ImGui::PopID();
        }
        if (has_path && preview == custom) {
            ImGui::Selectable(custom, true, ImGuiSelectableFlags_Disabled);
        }
        ImGui::EndCombo();
    }
    if (has_path && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", stored);
    ImGui::SameLine(0.0f, th->gap_sm);
    if (ImGui::Button("Browse##shader", ImVec2(78.0f, 30.0f))) {
        ui_pick_file(m, "Select GLSL shader", {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)",
                     [m](const char* path) {
                         if (path != nullptr) launcher_model_set_shader_path(m, path);
                     });
    }
    ImGui::SameLine(0.0f, th->gap_sm);
    if (ImGui::Button("Folder##shader", ImVec2(72.0f, 30.0f))) {
        std::error_code ec;
        fs::create_directories(folder(), ec);
        const fs::path absolute = fs::absolute(folder(), ec);
        if (!ec) SDL_OpenURL(shader_folder_url(absolute.string()).c_str());
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Open assets/shaders to add presets."));
    ImGui::SameLine(0.0f, th->gap_sm);
    ImGui::BeginDisabled(!has_path);
    if (ImGui::Button("Clear##shader", ImVec2(64.0f, 30.0f))) launcher_model_clear_shader_path(m);
    ImGui::EndDisabled();
}
