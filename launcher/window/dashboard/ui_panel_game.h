// The dashboard's game panel: cover or gallery, the image's verdict and name, choosing the image,
// notes and offers, and the save row.
#pragma once

#include <cstddef>

struct LauncherModel;
struct LauncherTheme;

// What decides the room kept under the hero picture.
struct GameHeroRoom {
    bool disc_media;
    bool error_note;
    int disc_count;
    bool tabbed;
    bool save;
    bool password;
    bool bios_note;
    bool msu1_offer;
    bool builtin_picker_row;
    float job_error_height;   // wrapped height plus item spacing; 0 without a job error
    float rom_detail_height;  // wrapped height of the ROM detail text; 0 without one
};
float game_hero_reserve(const GameHeroRoom& room);
// The hero's height in a dashboard window; 0 leaves the hero out.
float game_hero_height(float window_height, float padding_y, float reserve);

// The built-in picker button's label: "<browse> <noun>" and " (built-in)", the suffix cut to fit.
void builtin_button_label(const char* browse, const char* noun_text, char* out, size_t size);

// Gallery textures kept while their pixels stay within this budget.
constexpr long long kGalleryPixelBudget = 33554432;

// Frees the cover gallery's pictures; the next frame builds it again.
void cover_gallery_free();

void panel_game_draw(LauncherModel* model, const LauncherTheme* theme);
void draw_game_panel(LauncherModel* model, const LauncherTheme* theme);
