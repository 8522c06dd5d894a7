// Picker requests and the built-in file browser: running a request, the browser's state, listing,
// filter, actions and its drawing.
#include "launcher/window/ui_browser.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "launcher/window/file_pickers.h"
#include "launcher/model/launcher_discs.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "runtime/env_switch.h"

namespace fs = std::filesystem;

BuiltinPickerState g_builtin_picker;
bool native_picker_failed = false;

namespace {

// The dialogs' answer buffer.
char s_answer[512];

bool is_file(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

bool is_folder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string file_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void set_text(char* field, size_t size, const std::string& text) { std::snprintf(field, size, "%s", text.c_str()); }

void set_message(const char* text) { set_text(g_builtin_picker.message, sizeof g_builtin_picker.message, text); }

std::string current_folder() {
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    return ec ? std::string() : here.string();
}

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void finish(const char* path, bool close_popup) {
    if (close_popup) ImGui::CloseCurrentPopup();
    builtin_picker_finish(path);
}

}  // namespace

PickRequest rom_pick_request(const LauncherModel* m, const char* title, const char* const* patterns, int count,
                             const char* description, bool in_wizard) {
    PickRequest r;
    r.kind = 0;
    r.title = title != nullptr && title[0] != '\0' ? title : "Select game file";
    for (int i = 0; patterns != nullptr && i < count; ++i) {
        if (patterns[i] != nullptr) r.patterns.emplace_back(patterns[i]);
    }
    if (description != nullptr) r.description = description;
    const char* hint = env_switch_value("ZORV_DISC_HINT");
    if (m != nullptr && is_file(m->image_path)) {
        r.start_path = m->image_path;
    } else if (hint != nullptr && is_file(hint)) {
        r.start_path = hint;
    }
    r.in_wizard = in_wizard;
    return r;
}

void request_rom_picker(LauncherModel* m, const char* title, const char* const* patterns, int count,
                        const char* description, bool in_wizard) {
    PickRequest r = rom_pick_request(m, title, patterns, count, description, in_wizard);
    r.on_pick = [m](const char* path) {
        if (path != nullptr) launcher_model_set_rom(m, path);
    };
    ui_pick(m, std::move(r));
}

std::function<void(const char*)> disc_slot_pick_completion(LauncherModel* m, int slot) {
    return [m, slot](const char* path) {
        if (path != nullptr) launcher_model_set_disc_path(m, slot, path);
    };
}

void ui_pick(LauncherModel* m, PickRequest r) {
    // Without a desktop dialog service no dialog can appear; the browser takes the request.
    int result = -1;
    if (launcher_native_file_picker_available() != 0) {
        std::vector<const char*> list;
        for (const std::string& p : r.patterns) list.push_back(p.c_str());
        const char* title = r.title.empty() ? nullptr : r.title.c_str();
        const char* description = r.description.empty() ? nullptr : r.description.c_str();
        const int count = static_cast<int>(list.size());
        if (r.kind == 2) {
            result = launcher_try_pick_folder_in(title, r.start_path.empty() ? nullptr : r.start_path.c_str(), s_answer,
                                                 sizeof s_answer);
        } else if (r.kind == 1 && r.start_path.empty()) {
            result = launcher_try_pick_save_file(title, list.data(), count, description, s_answer, sizeof s_answer);
        } else if (r.kind == 1) {
            // A save request may offer a file name: the dialog opens on it.
            result = launcher_try_pick_save_file_in(title, list.data(), count, description, r.start_path.c_str(),
                                                    s_answer, sizeof s_answer);
        } else if (r.kind == 0) {
            result = launcher_try_pick_file(title, list.data(), count, description, s_answer, sizeof s_answer);
        }
    }
    if (result == 1) {
        if (r.on_pick) r.on_pick(s_answer);
    } else if (result == 0) {
        if (r.on_pick) r.on_pick(nullptr);
    } else {
        native_picker_failed = true;
        open_builtin_picker(m, std::move(r));
    }
}

void ui_pick_file(LauncherModel* m, const char* title, std::vector<std::string> patterns, const char* description,
                  std::function<void(const char*)> on_pick) {
    PickRequest r;
    if (title != nullptr) r.title = title;
    r.patterns = std::move(patterns);
    if (description != nullptr) r.description = description;
    r.on_pick = std::move(on_pick);
    ui_pick(m, std::move(r));
}

void open_builtin_picker(const LauncherModel* m, PickRequest r) {
    BuiltinPickerState& s = g_builtin_picker;
    s = BuiltinPickerState();
    s.open = true;
    s.kind = r.kind;
    s.in_wizard = r.in_wizard;
    s.patterns = std::move(r.patterns);
    s.description = std::move(r.description);
    s.on_pick = std::move(r.on_pick);
    const char* fallback = r.kind == 2 ? "Select folder" : r.kind == 1 ? "Save file" : "Select file";
    set_text(s.title, sizeof s.title, r.title.empty() ? fallback : r.title);

    std::string start;
    const char* appimage = env_switch_value("ZORV_APPIMAGE_PATH");
    const char* home = env_switch_value("HOME");
    const fs::path offered(r.start_path);
    if (is_file(r.start_path) || is_folder(r.start_path)) {
        start = r.start_path;
    } else if (r.kind == 1 && offered.has_filename() && is_folder(offered.parent_path().string())) {
        start = offered.parent_path().string();  // a new file's name, offered in its folder
        set_text(s.name, sizeof s.name, r.start_path);
    } else if (m != nullptr && is_file(m->image_path)) {
        start = m->image_path;
    } else if (appimage != nullptr && is_folder(fs::path(appimage).parent_path().string())) {
        start = fs::path(appimage).parent_path().string();
    } else if (home != nullptr && home[0] != '\0') {
        start = home;
    } else {
        start = current_folder();
    }
    if (is_file(start)) {
        if (s.kind == 0 || s.kind == 1) set_text(s.name, sizeof s.name, start);
        start = fs::path(start).parent_path().string();
    }
    if (!is_folder(start)) start = current_folder();
    set_text(s.directory, sizeof s.directory, start);
    s.focus_name = true;
}

bool builtin_picker_matches(const char* path) {
    const std::vector<std::string>& patterns = g_builtin_picker.patterns;
    if (patterns.empty()) return true;
    const std::string name = lower(file_name(path != nullptr ? path : ""));
    for (const std::string& raw : patterns) {
        const std::string p = lower(raw);
        if (p.empty() || p == "*" || p == "*.*") return true;
        if (p[0] == '*' && p.size() > 1) {
            const std::string tail = p.substr(1);
            if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) return true;
        } else if (name == p) {
            return true;
        }
    }
    return false;
}

void builtin_picker_finish(const char* path) {
    std::function<void(const char*)> done = std::move(g_builtin_picker.on_pick);
    g_builtin_picker = BuiltinPickerState();
    if (done) done(path);
}

std::vector<PickerEntry> builtin_picker_listing() {
    BuiltinPickerState& s = g_builtin_picker;
    std::vector<PickerEntry> rows;
    std::error_code ec;
    // Not skip_permission_denied: that turns a folder closed to us into an empty one, silently.
    fs::directory_iterator it(s.directory, ec);
    // increment(ec), not ++: a read that fails part-way must not throw out of the frame.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code type_error;
        const fs::file_status status = it->status(type_error);
        if (type_error) continue;
        const bool dir = fs::is_directory(status);
        const std::string path = it->path().string();
        if (s.kind == 2 ? !dir : !dir && !builtin_picker_matches(path.c_str())) continue;
        rows.push_back({path, dir});
    }
    if (ec) {
        if (s.message[0] == '\0') set_message("Unable to open this folder.");
        rows.clear();
        return rows;
    }
    std::sort(rows.begin(), rows.end(), [](const PickerEntry& a, const PickerEntry& b) {
        if (a.is_dir != b.is_dir) return a.is_dir;
        return lower(file_name(a.path)) < lower(file_name(b.path));
    });
    return rows;
}

void builtin_picker_enter_directory() {
    if (is_folder(g_builtin_picker.directory)) {
        g_builtin_picker.message[0] = '\0';
    } else {
        set_message("That folder does not exist or cannot be opened.");
    }
}

void builtin_picker_up() {
    BuiltinPickerState& s = g_builtin_picker;
    if (s.directory[0] != '\0') set_text(s.directory, sizeof s.directory, fs::path(s.directory).parent_path().string());
    s.name[0] = s.message[0] = '\0';
}

void builtin_picker_home() {
    BuiltinPickerState& s = g_builtin_picker;
    const char* home = env_switch_value("HOME");
    if (home != nullptr) set_text(s.directory, sizeof s.directory, home);
    s.name[0] = s.message[0] = '\0';
}

void builtin_picker_click(const PickerEntry& entry) {
    BuiltinPickerState& s = g_builtin_picker;
    if (entry.is_dir) {
        set_text(s.directory, sizeof s.directory, entry.path);
        s.name[0] = '\0';
    } else {
        set_text(s.name, sizeof s.name, entry.path);
    }
    s.message[0] = '\0';
}

const char* builtin_picker_confirm_label() {
    const BuiltinPickerState& s = g_builtin_picker;
    if (s.kind == 2) return "Use this folder";
    if (s.kind == 1) return s.overwrite_armed ? "Overwrite" : "Save here";
    return "Use selected file";
}

bool builtin_picker_confirm(bool close_popup) {
    BuiltinPickerState& s = g_builtin_picker;
    if (s.kind == 2) {
        if (!is_folder(s.directory)) {
            set_message("Open an existing folder first.");
            return false;
        }
        const std::string chosen = s.directory;
        finish(chosen.c_str(), close_popup);
        return true;
    }
    if (s.kind == 1) {
        const fs::path typed(s.name);
        if (s.name[0] == '\0' || typed.filename().empty()) {
            set_message("Type a file name to save as.");
            return false;
        }
        const fs::path target = typed.has_root_directory() ? typed : fs::path(s.directory) / typed;
        const std::string parent = target.parent_path().empty() ? std::string(s.directory) : target.parent_path().string();
        if (!is_folder(parent)) {
            set_message("That folder does not exist.");
            return false;
        }
        std::error_code ec;
        if (!fs::exists(target, ec) || s.overwrite_armed) {
            const std::string chosen = target.string();
            finish(chosen.c_str(), close_popup);
            return true;
        }
        s.overwrite_armed = true;
        set_message("That file already exists. Press Overwrite to replace it.");
        return false;
    }
    if (is_file(s.name) && builtin_picker_matches(s.name)) {
        const std::string chosen = s.name;
        finish(chosen.c_str(), close_popup);
        return true;
    }
    if (!s.description.empty()) {
        char text[256];
        std::snprintf(text, sizeof text, "Select an existing file matching: %s", s.description.c_str());
        set_message(text);
    } else {
        set_message("Select an existing file of the right type.");
    }
    return false;
}

void draw_builtin_rom_picker_contents(const LauncherModel*, const LauncherTheme* th, bool close_popup) {
    BuiltinPickerState& s = g_builtin_picker;
    if (!s.open || th == nullptr) return;
    ImGui::TextColored(vec(th->accent), "%s", s.title);
    ImGui::TextColored(vec(th->text_muted), "Built-in browser (no desktop file-picker service required)");
    if (!s.description.empty()) ImGui::TextColored(vec(th->text_muted), "Showing: %s", s.description.c_str());
    ImGui::Dummy(ImVec2(0.0f, 6.0f));

    ImGui::TextUnformatted(launcher_i18n_text("Folder"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(500.0f);
    if (ImGui::InputText("##builtin_picker_directory", s.directory, sizeof s.directory,
                         ImGuiInputTextFlags_EnterReturnsTrue)) {
        builtin_picker_enter_directory();
    }
    if (ImGui::Button("Up", ImVec2(82.0f, 30.0f))) builtin_picker_up();
    ImGui::SameLine();
    if (ImGui::Button("Home", ImVec2(82.0f, 30.0f))) builtin_picker_home();

    const std::vector<PickerEntry> rows = builtin_picker_listing();
    ImGui::BeginChild("##builtin_picker_entries", ImVec2(0.0f, 300.0f), true);
    const PickerEntry* clicked = nullptr;
    for (const PickerEntry& row : rows) {
        const std::string label =
            (row.is_dir ? "[Folder] " : "") + file_name(row.path) + "##" + row.path;
        const bool selected = !row.is_dir && row.path == s.name;
        if (ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick)) clicked = &row;
    }
    ImGui::EndChild();
    if (clicked != nullptr) builtin_picker_click(*clicked);

    if (s.kind == 0 || s.kind == 1) {
        ImGui::TextUnformatted(s.kind == 1 ? "Save as" : "File");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-1.0f);
        if (s.focus_name) {
            ImGui::SetKeyboardFocusHere();
            s.focus_name = false;
        }
        if (ImGui::InputText("##builtin_picker_selected", s.name, sizeof s.name)) s.overwrite_armed = false;
    }
    if (s.message[0] != '\0') ImGui::TextColored(vec(th->warn), "%s", s.message);
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    if (ImGui::Button(builtin_picker_confirm_label(), ImVec2(180.0f, 34.0f))) {
        builtin_picker_confirm(close_popup);
        return;
    }
    ImGui::SameLine();
    if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(110.0f, 34.0f))) finish(nullptr, close_popup);
}
