// Memory Card Manager: drafts of the game's two memory cards edited side by side and written back
// only on an explicit Save Card after backups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct LauncherModel;
struct ZorvLauncherCCardService;

namespace card_manager_ui {

// One save of a draft, as the pane lists it.
struct SaveInfo {
    int first_block;  // 1..15; the save's index in commands
    std::string file_name;  // the save's name on the card
    std::string title;      // Shift-JIS bytes as stored
    size_t size;
    size_t blocks;
    size_t icon_frames;
};

// Opens the card image at `path` into side `card` (0 or 1) as an unchanged draft; 1 on success,
// else 0 with the reason in the status text.
int load(int card, const char* path);
// Runs one draft operation: 1 reloads the card from disk, 3 deletes a save; throws
// std::runtime_error with the player's message when it cannot.
void command(int op, int card, int save, int flags, const char* path, bool draft, uint32_t revision);
// Copies a save of one draft into the other; throws std::runtime_error when it does not fit.
void copy_save(int from_card, int save, int to_card);
// Validates the draft, backs up the disk file into both backup folders and writes the draft to the
// target (the card's own path when empty; a Save As target must not exist); 1 on success, else 0
// with the reason in the status text.
int save_now(int card, const char* target);
// Records a card file choice; the frame loop consumes it after presenting.
void pick(int kind, int card, const char* path, std::function<void(const std::string&)> continuation);
// Resumes the pending manager action (1/2 load a card, 3 close the manager, 4 close the launcher),
// or selects the dirty card for the unsaved prompt.
void continue_guard();
// The text shortened with "..." to fit the width of the current GUI font.
std::string fit(const std::string& text, float width);
// Draws one card's draft pane: its path, Save Card and the saves with their actions.
void pane(LauncherModel* model, int card, float width, float height);
// Draws the manager window while it is open (frame loop, no job busy).
void draw(LauncherModel* model);

// The prompts' actions: Save on the Save Card confirmation (refused when the draft changed since
// the prompt opened), Delete on the delete prompt, Discard Changes on the unsaved prompt.
void confirm_save();
void confirm_delete();
void discard_changes();

void open();
bool is_open();
bool dirty(int card);
uint32_t revision(int card);
const std::string& path(int card);
std::vector<SaveInfo> saves(int card);
const std::string& status();
// Sets a backup location (0 primary, 1 secondary); empty unsets it.
void set_backup_folder(int location, const std::string& folder);
// Frame loop step 4: a close request with unsaved drafts is turned into the unsaved prompt; true
// when the close was cancelled.
bool intercept_close();
// Frame loop step 21: a pending card file choice ends here in this build.
void consume_pending_choice();
// True once when closing the launcher was confirmed through the manager.
bool take_quit_request();
// Destroys the service instance and the drafts and resets every piece of manager state.
void shutdown();
// Resets the manager and creates an instance of the game's card service; false (with
// "Cannot create card service" in the status text) when the service gives none.
bool start_service(const ZorvLauncherCCardService* service);

}  // namespace card_manager_ui
