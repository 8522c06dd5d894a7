// Input-source entries, pad-mode choosers and the netplay seat guess of the controller panel.
#pragma once

#include <cstdint>

struct LauncherGamepadInfo;
struct LauncherModel;
struct LauncherTheme;

// One gamepad entry of the source list.
struct PadChoice {
    char guid[40];
    char label[64];
    int32_t instance;  // -1 none
    bool connected;
};

// One pad-mode choice; the label is shown untranslated.
struct PadModeOpt {
    int mode;
    const char* label;
};

// The gamepad entries offered to `player` (at most 32): on "psx" the remembered pads, the player's
// own pad, then every connected pad; elsewhere every connected pad, identical ones numbered " (2)" on.
int pad_source_choices(const LauncherModel* model, int player, const LauncherGamepadInfo* pads, int count,
                       PadChoice* out);
int pad_mode_options(const LauncherModel* model, PadModeOpt* out);
// Form 0 normal, 1 player 1 where a PS1 mouse may be paired, 2 the paired pad seat.
void draw_source_selectables(LauncherModel* model, int player, int form);
void pad_mode_combo(LauncherModel* model, int player, float width, bool enabled, bool show);
void pad_mode_selector(LauncherModel* model, const LauncherTheme* theme, int player, float width);
