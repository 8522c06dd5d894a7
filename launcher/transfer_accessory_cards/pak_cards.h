// The transfer-accessory cards of the cartridge consoles' dashboard: per player the adapter with its
// Game Boy cartridge and battery save, and the accessory combo of the controller card.
#pragma once

#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

// What the game's inspection reports about a plugged cartridge (the model's 152-byte record).
struct TpakCartridgeInfo {
    char title[64];
    char save_name[40];
    char id[40];
    int32_t colour;  // 1 red, 2 blue, 3 yellow, 4 green; else the plain cartridge
    int32_t reserved;
};
static_assert(sizeof(TpakCartridgeInfo) == 152);

// The grid of cards: columns of at least 300 pixels.
struct PakGrid {
    int columns;
    float card_width;
};
PakGrid pak_grid(int cards, float available_width, float gap);

void panel_tpak_draw(LauncherModel* model, const LauncherTheme* theme);
void draw_pak_card(LauncherModel* model, const LauncherTheme* theme, int player, float width);
void pak_body_transfer(LauncherModel* model, const LauncherTheme* theme, int player);
void pak_kind_picker(LauncherModel* model, int player, float width);
