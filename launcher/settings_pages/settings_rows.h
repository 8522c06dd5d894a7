// Settings rows: the label-and-control layout shared by the launcher's settings cards, the width
// rule of their controls, choice combos, cycling buttons, row tooltips and the audio-buffer slider.
#pragma once

#include <string>

#include <cstdint>

#include "launcher/model/settings_ops.h"

struct LauncherModel;
struct LauncherTheme;

// True while the PS1 settings page draws its cards: rows use the compact label-column layout.
// Only that page writes it.
extern bool g_psx_compact_settings;

// One entry of a constant choice table.
struct SettingsChoice {
    int32_t value;
    const char* label;
};

// Draws a row's label (translated, muted) and leaves the cursor where a control of
// `control_width` must start, on the same line. The label's help tooltip needs the untranslated text.
void row_label_right(const char* label, const LauncherTheme* theme, float control_width);
// The width to give a row's control whose widest content measures `content_width`; `with_arrow`
// leaves room for a combo's arrow.
float settings_fit_w(const char* label, const LauncherTheme* theme, float content_width, bool with_arrow);
// A whole row whose control is a combo over `choices`; returns the value clicked this frame, else
// `value` unchanged (a value that no entry has shows an empty preview).
int settings_combo_row(const char* label, const LauncherTheme* theme, const char* combo_id,
                       const SettingsChoice* choices, int count, int value);
// Label sink for `launcher_model_each_cycle_label`: raises the float `user` points to to the width
// of the translated text.
void settings_measure_label(const char* text, void* user);
// A row whose button shows the setting's current label and advances it by one on a click; sized by
// every label the setting can take. Returns true when it was clicked.
bool settings_cycle_row(LauncherModel* model, const LauncherTheme* theme, const char* label, LauncherCycleFn cycle,
                        LauncherLabelFn current);
// The audio-buffer slider (33 positions, 20 to 180 ms) with its reset button below; true when
// `*value_ms` was changed this frame (moved or reset).
bool draw_audio_buffer_slider(const char* id, int* value_ms);
// A tooltip for the last item, shown also while it is disabled; `delayed` waits the normal hover
// delay first; a positive `wrap` wraps the text at that width.
void settings_item_tooltip(const char* text, bool delayed, float wrap = 0.0f);
// `text` translated, and after it `netplay_note` translated, only where the game offers netplay:
// a build without netplay says nothing about it.
std::string settings_netplay_text(const LauncherModel* m, const char* text, const char* netplay_note);

// The rules behind the widgets.
// Help text of a row label (exact, untranslated), or null.
const char* settings_row_help(const char* label);
// The label with a line break after the hyphen of each hyphenated word wider than `width`, which
// wrapping would otherwise cut inside its letters ("Perspective-correc / t textures").
std::string settings_label_with_breaks(const char* label, float width);
// `settings_fit_w`'s rule over measured sizes: available width, the label's text width, the frame
// padding (x), the frame height, the content width and the theme's gap_md.
float settings_fit_width(bool compact, float available, float label_width, float frame_padding_x, float frame_height,
                         float content_width, bool with_arrow, float gap_md);
// The slider position (0..32) of a buffer value and the value of a position.
int audio_buffer_position(int value_ms);
int audio_buffer_value(int position);
// "%d ms - <state>" of a buffer value, at most 95 characters.
void audio_buffer_text(int value_ms, char* out, int size);
