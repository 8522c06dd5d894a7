// Picker requests and the built-in file browser: one request record, run through the desktop
// dialog or drawn inside the launcher window.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;

// One file or folder request; moved, never copied.
struct PickRequest {
    int kind = 0;  // 0 open a file, 1 a file name to save, 2 a folder
    std::string title;
    std::vector<std::string> patterns;
    std::string description;
    std::string start_path;
    bool in_wizard = false;
    std::function<void(const char*)> on_pick;  // the chosen path, or null when cancelled

    PickRequest() = default;
    PickRequest(PickRequest&&) = default;
    PickRequest& operator=(PickRequest&&) = default;
    PickRequest(const PickRequest&) = delete;
    PickRequest& operator=(const PickRequest&) = delete;
};

// The built-in browser's state while it is shown (one per process).
struct BuiltinPickerState {
    bool open = false;
    bool in_wizard = false;
    bool focus_name = false;
    int kind = 0;
    char title[96] = "Select file";
    char directory[1024] = {};
    char name[1024] = {};
    char message[256] = {};
    bool overwrite_armed = false;
    std::vector<std::string> patterns;
    std::string description;
    std::function<void(const char*)> on_pick;
};

// One row of the listing.
struct PickerEntry {
    std::string path;
    bool is_dir = false;
};

extern BuiltinPickerState g_builtin_picker;
// Set when a request fell back from the desktop dialog to the built-in browser; never cleared.
extern bool native_picker_failed;

// An open-file request starting at the current game (or ZORV_DISC_HINT) when that is a file.
PickRequest rom_pick_request(const LauncherModel* model, const char* title, const char* const* patterns, int count,
                             const char* description, bool in_wizard);
// Runs rom_pick_request with a completion that selects the chosen image.
void request_rom_picker(LauncherModel* model, const char* title, const char* const* patterns, int count,
                        const char* description, bool in_wizard);
// The completion of a disc slot's Browse button.
std::function<void(const char*)> disc_slot_pick_completion(LauncherModel* model, int slot);
// Runs a request through the desktop dialog; without one, through the built-in browser.
void ui_pick(LauncherModel* model, PickRequest request);
void ui_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns, const char* description,
                  std::function<void(const char*)> on_pick);
void open_builtin_picker(const LauncherModel* model, PickRequest request);
// Draws the browser for one frame in the current window; close_popup also closes that popup on finish.
void draw_builtin_rom_picker_contents(const LauncherModel* model, const LauncherTheme* theme, bool close_popup);
bool builtin_picker_matches(const char* path);
// Resets the browser and then calls the completion with the path (or null).
void builtin_picker_finish(const char* path);

// The browser's actions, as its controls run them.
std::vector<PickerEntry> builtin_picker_listing();
void builtin_picker_enter_directory();  // Enter in the folder field
void builtin_picker_up();
void builtin_picker_home();
void builtin_picker_click(const PickerEntry& entry);
const char* builtin_picker_confirm_label();
// The confirm button: finishes, or leaves a message and keeps the browser open. True when finished.
bool builtin_picker_confirm(bool close_popup);
