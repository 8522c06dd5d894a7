// Memory Card Manager: the two PS1 memory cards edited side by side as drafts held by the game's card
// service; nothing reaches a card file until Save Card, which the service writes after backups.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct LauncherModel;
struct ZorvLauncherCCardService;

namespace cardview {

struct Save {
    std::string file_name, title, region, game_id, raw_title;
    uint64_t size = 0;
    std::vector<uint32_t> blocks;  // one entry per block; only its length is used
    std::vector<std::vector<uint8_t>> icon_frames;  // 1,024-byte RGBA frames
};

struct Card {
    std::vector<Save> saves;
    std::vector<std::string> messages;
    bool blocks_used[15] = {};
    int32_t free_blocks = 0;
    bool valid = false;
    bool structure_ok = false;
};

struct View {
    std::string path;
    bool read_only = false;
    Card card;
    std::string unavailable;
    int32_t selected = -1;
    uint64_t revision = 0;
    bool loaded = false;
    bool dirty = false;
    bool writable = false;
};

// The drag-and-drop payload of a save.
struct Drag {
    int32_t card;
    uint64_t save_index;
    uint64_t revision;
};

}  // namespace cardview

namespace cardpicker {
enum Kind { OpenCard = 0, SaveCardAs = 1, ImportSave = 2, ExportSave = 3 };
}

namespace card_manager_ui {

enum Next { Open = 1, Refresh = 2 };

struct Picker {
    bool pending = false;
    cardpicker::Kind kind = cardpicker::OpenCard;
    std::string initial;
    std::function<void(const std::string&)> completion;
};

struct Guard {
    int action = 0;  // 1 open another file, 2 refresh, 3 close the manager, 4 close the launcher
    int card = -1;
    std::string path;
    std::function<void()> then;
    bool dialog_shown = false;
};

struct SavePrompt {
    bool open = false;
    bool dialog_shown = false;
    int card = 0;
    uint64_t revision = 0;
    std::string path;  // empty: the card's own file
};

struct DeletePrompt {
    bool open = false;
    bool dialog_shown = false;
    int card = -1;
    uint64_t save_index = 0;
    uint64_t revision = 0;
    std::string title;
    std::string file_name;
};

struct State {
    const ZorvLauncherCCardService* service = nullptr;
    void* instance = nullptr;
    cardview::View views[2];
    bool open = false;
    bool leave_requested = false;
    std::string status;
    bool details_open = false;
    int details_card = 0;
    Picker picker;
    Guard guard;
    SavePrompt save;
    DeletePrompt remove;
};

State& state();

constexpr uint64_t kCurrentRevision = UINT64_MAX;

// Sends one request to the service and refreshes both views; throws std::runtime_error with the
// service's message ("No card service" without an instance). kCurrentRevision stands for the
// card's stored revision.
void command(uint32_t op, int card, uint64_t save_index, int target, const std::string& path, int confirmed,
             uint64_t revision = kCurrentRevision);
// Opens the file into the card's draft and clears its selection; false with the reason in the
// status line (and as the pane's unavailable text when nothing was loaded there).
bool load(int card, const std::string& path);
// The shell's entry: resets the manager, creates the service instance ("Cannot create card service"
// when it gives none, the window stays closed), loads both cards and opens the window.
bool open_manager(const ZorvLauncherCCardService* service, const char* path0, const char* path1);
// Destroys the instance and resets every record (views with selection -1, prompts, guard, picker).
void shutdown();
bool is_open();

// The text, shortened with "..." to the width in the current font.
std::string fit(const std::string& text, float width);
// Queues one card file dialog; throws when one is already pending.
void pick(cardpicker::Kind kind, const std::string& initial, std::function<void(const std::string&)> completion);
// The shell, after presenting: runs the queued dialog; a completion's error becomes the status line.
void consume_pending_choice(LauncherModel* model);

void request_open(int card, std::function<void()> then);
void request_replace(int card, int next, const std::string& path, std::function<void()> then);
void continue_guard();
void request_save(int card, bool save_as);
bool save_now(int card, const std::string& path);
void request_export(int card);
void request_import(int card);
void request_delete(int card);
void copy_entry(const cardview::Drag& drag, int target);
void copy_selected(int card);
void set_backup_folder(int which, const std::string& folder);
std::string backup_folder(int which);

// The dialogs' buttons.
void confirm_save();
void confirm_delete();
void keep_editing();
void discard_changes();
void save_and_continue();
void save_as_and_continue();

// The shell: a close request with unsaved drafts turns into the guard (true: the close is
// withdrawn); take_quit_request is true once when that guard ended with leave_requested.
bool intercept_close();
bool take_quit_request();

void pane(LauncherModel* model, int card, float width, float height);
void dialogs();
void draw(LauncherModel* model);

}  // namespace card_manager_ui
