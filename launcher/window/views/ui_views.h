// The bodies of the Settings, Controller, Mods, Assist Tools, Credits and Lobby views.
#pragma once

struct LauncherGamepadInfo;
struct LauncherModel;
struct LauncherTheme;

// How a host-shortcut binding table looks: the assist page's fixed columns and 170-wide buttons,
// or the controller card's stretching columns and full-width buttons.
struct AssistBindsLook {
    const char* table_id;
    bool fixed;
    const char* key_listen;  // the key button's text while it captures
    const char* pad_listen;
};

// Draws the body of views 1, 2, 4, 5, 6 and 7; other views draw nothing here.
void draw_view_body(LauncherModel* model, const LauncherTheme* theme);
// Whether the assist page shows the fast-forward slider: a scale of at most 1 and minimum < maximum.
bool assist_fast_forward_shown(int scale, int minimum, int maximum);
// The pad column of the shortcut table: every profile but "psx"; there only for a connected gamepad.
bool assist_pad_column_shown(const char* profile_id, bool player1_gamepad, bool connected);
// Player 1's gamepad is among the polled pads: the same non-zero id, or the same non-empty identity.
bool assist_player1_pad_connected(const LauncherModel* model, const LauncherGamepadInfo* pads, int count);
// The host-shortcut binding table of the game's assist actions with its notes below: the pad
// column, when shown, binds player 1's gamepad; every button starts an assist capture.
void draw_assist_binds(LauncherModel* model, const LauncherTheme* theme, const AssistBindsLook& look);
// The text of an assist pad binding: "select + " before single buttons (1..999) on "psx".
void assist_pad_text(const char* profile_id, int code, char* out, int size);

// Services of the settings, mods and lobby pages.
void draw_mods(LauncherModel* model, const LauncherTheme* theme);
void draw_lobby(LauncherModel* model, const LauncherTheme* theme);
// The text of a pad binding code: a button, an axis with its sign ("lefty+"), a chord of buttons
// joined by " + ", "(unbound)" for none; at most 95 characters.
void settings_pad_label(int code, char* out, int size);
// The short name of an SDL gamepad button ("select", "l1", ... ; "button" when SDL has none).
const char* settings_pad_button_label(int button);

