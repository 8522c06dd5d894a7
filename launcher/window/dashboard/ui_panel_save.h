// The save panel: memory-card tiles or card tabs, the Quick Mods tile, and the save row with the
// password and battery-save lines.
#pragma once

#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

// The tile grid of the card slots: tile width and columns for tiles in an available width.
struct MemcardTileGrid {
    float tile_width;
    int columns;
};
MemcardTileGrid memcard_tile_grid(int tiles, float available_width, float spacing);
// The card picture's height; compact tiles grow with the room they get.
float memcard_picture_height(bool compact, float available_width, float available_height);
// Set bits among the 15 blocks of a used mask.
int memcard_used_count(uint16_t used);

int avail_save(const LauncherModel* model);
void panel_save_draw(LauncherModel* model, const LauncherTheme* theme);
void draw_memcard_slot(LauncherModel* model, const LauncherTheme* theme, int slot);
void draw_save_row(LauncherModel* model, const LauncherTheme* theme);

// The card's 15 blocks on one row, and its Browse and New buttons.
void memcard_block_strip(const LauncherTheme* theme, uint16_t used);
void memcard_browse_new(LauncherModel* model, const LauncherTheme* theme, int slot, float width, float height);
