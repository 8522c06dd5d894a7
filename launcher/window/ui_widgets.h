// The dashboard's shared immediate-mode widgets: tab strips with status dots, segmented buttons,
// dots and marks, key/value rows, captions, the left ellipsis and a field's shown end, image
// placers, the corner button and the box-art hero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/window/launcher_platform.h"

struct LauncherTheme;
struct ZuzColor;

struct VuiPlayerTabsLook {
    uint32_t bg;
    uint32_t bg_hover;
    uint32_t bg_active;
    uint32_t border_active;
    uint32_t text;
    uint32_t text_active;
    uint32_t underline;
    uint32_t dot_on;
    uint32_t dot_off;
    float height;
    float gap;
    float rounding;
};

// The arrangement of a tab strip: tabs shown, the selection after the step, columns and tab width.
struct VuiTabGrid {
    int count;
    int selected;
    int columns;
    float tab_width;
};
VuiTabGrid vui_tab_grid(int count, int selected, int step, float widest_tab, float width, float gap,
                        int max_columns);
// A packed colour of a theme colour with the style's alpha.
uint32_t vui_packed(const ZuzColor& colour);

VuiPlayerTabsLook dash_tabs_look(const LauncherTheme* theme);
int vui_tab_rows(const char* id, int count, int selected, const char* const* labels, const bool* dots, float width,
                 const VuiPlayerTabsLook& look, int max_columns, int step);
int vui_player_tabs(int count, int selected, const bool* dots, float width, const VuiPlayerTabsLook& look,
                    const char* prefix);
bool segment_button(const char* id, const char* label, float width, float height, bool selected, bool enabled,
                    const LauncherTheme* theme);
// A button of the given size with its text centred (clipped to the button); the id keeps it the
// same item while the text changes.
bool centered_button(const char* id, const char* text, float width, float height);
// The width of a button whose label is drawn whole: the label and the frame padding on both sides,
// never less than `minimum`.
float vui_fit_width(const char* label, float minimum);
void draw_dot(bool on, uint32_t on_colour, uint32_t off_colour);
void state_mark(bool ok, const LauncherTheme* theme, const ZuzColor* cross);
void kv_row(const char* key, const char* value, const LauncherTheme* theme, bool with_mark, bool ok,
            const ZuzColor* cross);
void eyebrow_tracked(const char* text);
char* elide_left(const char* text, float width, char* out, size_t out_size);
// Called right after the text field that shows `text`: while the field is not being edited and the
// text is too long for it, the field shows the text's end behind "…" (a folder's last parts), and
// the whole text on hover.
void field_show_end(const char* text);
// The longest leading part of a text with "…" that fits the room, whole characters only; "…" alone
// when nothing does.
void cut_right_to_fit(const char* text, float room, char* out, int size);
void image_fit_centered(const LauncherTexture& texture, float max_width, float max_height, float available_width);
bool corner_button(const char* id, float size, bool enabled, int glyph, const LauncherTheme* theme);
void hero_boxart_centered(const LauncherTexture& texture, float height, float width);

bool texture_present(const LauncherTexture& texture);
// The drawn size of the box art: a picture keeps its aspect inside height x width.
void hero_boxart_size(const LauncherTexture& texture, float height, float width, float* drawn_width,
                      float* drawn_height);

// A child window whose height follows its content (measured the frame before; the first frame fills
// the room). Returns the key to hand to `end_fit_child`.
unsigned begin_fit_child(const char* id, float width, bool border, int flags);
void end_fit_child(unsigned key);
