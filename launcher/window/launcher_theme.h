// The launcher's colour-and-metric record and its palettes, one per console platform id.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct ZuzColor {
    float r, g, b, a;
};

struct LauncherTheme {
    ZuzColor bg;  // upper end of the background gradient
    ZuzColor bg_low;
    ZuzColor panel;
    ZuzColor panel_hover;
    ZuzColor control;
    ZuzColor control_hover;
    ZuzColor border;
    ZuzColor accent;
    ZuzColor accent_active;
    ZuzColor on_accent;
    ZuzColor highlight;
    ZuzColor text;
    ZuzColor text_muted;
    ZuzColor good;
    ZuzColor warn;
    ZuzColor neon;
    ZuzColor shadow;  // also the background scanlines
    float gap_xs;
    float gap_sm;
    float gap_md;
    float gap_lg;
    float rounding_sm;
    float rounding_lg;
    float touch_row;
    float font_px;
    float metric_a;
    float metric_b;
    float glow_width;
    int32_t scanlines;  // 1: lines every 3 pixels over the background
};
static_assert(sizeof(ZuzColor) == 16);
static_assert(offsetof(LauncherTheme, shadow) == 16 * 16);
static_assert(offsetof(LauncherTheme, gap_xs) == 17 * 16);
static_assert(offsetof(LauncherTheme, scanlines) == 17 * 16 + 11 * 4);
static_assert(sizeof(LauncherTheme) == 17 * 16 + 12 * 4);

// The palette for a platform id ("psx", "n64", "gba", ...); the default palette for null or an
// unknown id. Letters compare without regard to case.
LauncherTheme launcher_theme_by_name(const char* name);
LauncherTheme launcher_theme_nds(void);
LauncherTheme launcher_theme_n64(void);
LauncherTheme launcher_theme_nes(void);
LauncherTheme launcher_theme_gbc(void);
LauncherTheme launcher_theme_gb(void);
LauncherTheme launcher_theme_genesis(void);

}  // extern "C"

// The theme of the open launcher window; null while none is open.
extern const LauncherTheme* g_th;
