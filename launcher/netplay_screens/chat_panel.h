// The chat panel of the netplay screens, the player menu on a name, and country flags.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/model/launcher_records.h"

struct LauncherModel;
struct LauncherTheme;
struct ImGuiInputTextCallbackData;

extern "C" {
// One chat line as `get` fills it (zeroed first).
struct ZorvLauncherCNetplayChatLine {
    char sender[64];
    char message_id[40];
    char account_id[40];
    char text[256];
    int32_t own;
    int32_t system;
    uint32_t serial;  // changes when new lines arrive
};
static_assert(sizeof(ZorvLauncherCNetplayChatLine) == 412);
static_assert(offsetof(ZorvLauncherCNetplayChatLine, message_id) == 64);
static_assert(offsetof(ZorvLauncherCNetplayChatLine, account_id) == 104);
static_assert(offsetof(ZorvLauncherCNetplayChatLine, text) == 144);
static_assert(offsetof(ZorvLauncherCNetplayChatLine, own) == 400);
static_assert(offsetof(ZorvLauncherCNetplayChatLine, system) == 404);
static_assert(offsetof(ZorvLauncherCNetplayChatLine, serial) == 408);
}

// The chat a panel shows.
struct ChatPanelIo {
    void* user;
    int32_t (*send)(void* user, const char* text);  // 0 when sent
    int32_t (*count)(void* user);
    int32_t (*get)(void* user, int32_t index, ZorvLauncherCNetplayChatLine* line);
};

void draw_chat_panel(LauncherModel* model, const LauncherTheme* theme, const ChatPanelIo& io, const char* id,
                     const char* title, const char* empty_hint, const char* input_hint, const char* failure,
                     char* input, uint32_t* last_serial, bool* refocus);
// The player menu on the item drawn just before (Online view only).
void np_player_menu(LauncherModel* model, const LauncherTheme* theme, const char* account_id, const char* name,
                    const char* message_id);
// A two-letter code as a flag (or "[XX]" without one), then a 6-pixel gap on the same line.
void np_draw_country_flag(const LauncherTheme* theme, const char* code);
// The chat input's edit callback: keeps emoji as their sprites while the player types.
int emoji_input_callback(ImGuiInputTextCallbackData* data);
// The display text with each sprite code point turned back into its emoji text (1,024 bytes).
void emoji_restore(const char* text, char out[1024]);
