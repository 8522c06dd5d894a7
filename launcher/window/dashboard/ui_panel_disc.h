// The disc verdict block of the game panel (headline, checklist, note) and the disc-to-boot combo.
#pragma once

struct LauncherModel;
struct LauncherTheme;
struct ZuzColor;

// Refused discs, refused serials and the setup's refusal.
extern const ZuzColor kRefusalRed;

enum VerdictTone { kToneMuted, kToneSuccess, kToneWarning, kToneRefused };

// The headline, its colour and its icon (0 ok, 1 warn, 2 bad, 3 none) for a verdict.
struct VerdictLook {
    const char* headline;
    VerdictTone tone;
    int icon;
};
VerdictLook verdict_look(bool image_selected, int verdict);

void draw_verdict_block(LauncherModel* model, const LauncherTheme* theme, float width, bool with_selector,
                        bool reveal_note);
void draw_disc_selector(LauncherModel* model, const LauncherTheme* theme, float width, bool boxed);
