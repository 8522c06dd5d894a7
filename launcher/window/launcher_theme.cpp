// Launcher palettes: the colours bg to neon and the scanline flag differ per console; every other
// colour and metric is common.
#include "launcher/window/launcher_theme.h"

#include <cctype>

namespace {

// Colours bg .. text_muted (13) and neon, red green blue each.
struct Palette {
    float colours[14][3];
    int32_t scanlines;
};

constexpr float kNeon[3] = {0.220f, 0.882f, 0.902f};

constexpr Palette kPs = {{{0.039f, 0.047f, 0.078f}, {0.063f, 0.078f, 0.122f}, {0.071f, 0.094f, 0.149f},
                          {0.110f, 0.153f, 0.251f}, {0.086f, 0.114f, 0.180f}, {0.129f, 0.176f, 0.271f},
                          {0.157f, 0.196f, 0.282f}, {0.180f, 0.490f, 1.000f}, {0.102f, 0.353f, 0.839f},
                          {1.000f, 1.000f, 1.000f}, {0.180f, 0.490f, 1.000f}, {0.910f, 0.925f, 0.961f},
                          {0.494f, 0.541f, 0.639f}, {kNeon[0], kNeon[1], kNeon[2]}},
                         0};
constexpr Palette kDefault = {{{0.039f, 0.051f, 0.086f}, {0.071f, 0.090f, 0.145f}, {0.078f, 0.102f, 0.157f},
                               {0.125f, 0.165f, 0.243f}, {0.106f, 0.137f, 0.208f}, {0.145f, 0.188f, 0.278f},
                               {0.169f, 0.208f, 0.314f}, {0.604f, 0.361f, 1.000f}, {0.431f, 0.247f, 0.812f},
                               {1.000f, 1.000f, 1.000f}, {0.604f, 0.361f, 1.000f}, {0.925f, 0.933f, 0.965f},
                               {0.529f, 0.565f, 0.659f}, {kNeon[0], kNeon[1], kNeon[2]}},
                              1};
constexpr Palette kCdi = {{{0.025f, 0.043f, 0.059f}, {0.043f, 0.086f, 0.106f}, {0.055f, 0.098f, 0.122f},
                           {0.075f, 0.149f, 0.176f}, {0.075f, 0.133f, 0.157f}, {0.102f, 0.192f, 0.220f},
                           {0.153f, 0.267f, 0.298f}, {0.290f, 0.855f, 0.784f}, {0.161f, 0.647f, 0.592f},
                           {0.020f, 0.082f, 0.086f}, {0.941f, 0.757f, 0.388f}, {0.937f, 0.957f, 0.949f},
                           {0.580f, 0.694f, 0.706f}, {0.941f, 0.757f, 0.388f}},
                          0};
constexpr Palette kN64 = {{{0.075f, 0.078f, 0.086f}, {0.106f, 0.110f, 0.122f}, {0.098f, 0.102f, 0.114f},
                           {0.145f, 0.153f, 0.169f}, {0.125f, 0.129f, 0.145f}, {0.176f, 0.184f, 0.204f},
                           {0.204f, 0.212f, 0.235f}, {0.878f, 0.227f, 0.184f}, {0.686f, 0.145f, 0.114f},
                           {1.000f, 1.000f, 1.000f}, {0.204f, 0.451f, 0.878f}, {0.929f, 0.933f, 0.945f},
                           {0.541f, 0.557f, 0.596f}, {kNeon[0], kNeon[1], kNeon[2]}},
                          0};
constexpr Palette kNds = {{{0.035f, 0.043f, 0.055f}, {0.059f, 0.071f, 0.086f}, {0.075f, 0.086f, 0.102f},
                           {0.114f, 0.133f, 0.157f}, {0.094f, 0.110f, 0.129f}, {0.133f, 0.165f, 0.192f},
                           {0.204f, 0.235f, 0.267f}, {0.078f, 0.788f, 0.886f}, {0.047f, 0.553f, 0.667f},
                           {0.020f, 0.043f, 0.055f}, {0.329f, 0.573f, 0.929f}, {0.925f, 0.941f, 0.957f},
                           {0.557f, 0.596f, 0.639f}, {kNeon[0], kNeon[1], kNeon[2]}},
                          0};
constexpr Palette kNes = {{{0.051f, 0.055f, 0.063f}, {0.086f, 0.094f, 0.106f}, {0.098f, 0.106f, 0.118f},
                           {0.149f, 0.161f, 0.180f}, {0.125f, 0.137f, 0.153f}, {0.173f, 0.188f, 0.212f},
                           {0.200f, 0.216f, 0.239f}, {0.898f, 0.196f, 0.153f}, {0.659f, 0.118f, 0.090f},
                           {1.000f, 1.000f, 1.000f}, {0.898f, 0.196f, 0.153f}, {0.925f, 0.925f, 0.933f},
                           {0.541f, 0.557f, 0.588f}, {kNeon[0], kNeon[1], kNeon[2]}},
                          1};
constexpr Palette kGba = {{{0.047f, 0.043f, 0.090f}, {0.082f, 0.075f, 0.145f}, {0.094f, 0.086f, 0.165f},
                           {0.145f, 0.133f, 0.247f}, {0.118f, 0.110f, 0.200f}, {0.161f, 0.149f, 0.271f},
                           {0.204f, 0.188f, 0.325f}, {0.463f, 0.427f, 0.945f}, {0.325f, 0.290f, 0.741f},
                           {1.000f, 1.000f, 1.000f}, {0.463f, 0.427f, 0.945f}, {0.922f, 0.918f, 0.957f},
                           {0.525f, 0.510f, 0.647f}, {kNeon[0], kNeon[1], kNeon[2]}},
                          0};
constexpr Palette kGbc = {{{0.055f, 0.039f, 0.063f}, {0.090f, 0.063f, 0.102f}, {0.102f, 0.071f, 0.114f},
                           {0.157f, 0.106f, 0.176f}, {0.129f, 0.090f, 0.145f}, {0.180f, 0.125f, 0.204f},
                           {0.235f, 0.161f, 0.263f}, {0.859f, 0.239f, 0.616f}, {0.643f, 0.157f, 0.451f},
                           {1.000f, 1.000f, 1.000f}, {0.604f, 0.361f, 1.000f}, {0.937f, 0.918f, 0.945f},
                           {0.596f, 0.541f, 0.620f}, {kNeon[0], kNeon[1], kNeon[2]}},
                          0};
constexpr Palette kGb = {{{0.043f, 0.055f, 0.031f}, {0.071f, 0.090f, 0.051f}, {0.082f, 0.102f, 0.059f},
                          {0.122f, 0.153f, 0.086f}, {0.098f, 0.125f, 0.071f}, {0.141f, 0.176f, 0.098f},
                          {0.180f, 0.220f, 0.125f}, {0.545f, 0.675f, 0.059f}, {0.376f, 0.510f, 0.098f},
                          {0.043f, 0.055f, 0.031f}, {0.604f, 0.361f, 1.000f}, {0.914f, 0.929f, 0.878f},
                          {0.545f, 0.573f, 0.475f}, {kNeon[0], kNeon[1], kNeon[2]}},
                         0};
constexpr Palette kGenesis = {{{0.035f, 0.047f, 0.075f}, {0.059f, 0.082f, 0.129f}, {0.067f, 0.094f, 0.149f},
                               {0.106f, 0.153f, 0.235f}, {0.082f, 0.114f, 0.176f}, {0.122f, 0.173f, 0.263f},
                               {0.149f, 0.204f, 0.298f}, {0.090f, 0.635f, 0.902f}, {0.055f, 0.451f, 0.702f},
                               {1.000f, 1.000f, 1.000f}, {0.090f, 0.635f, 0.902f}, {0.914f, 0.929f, 0.961f},
                               {0.498f, 0.545f, 0.643f}, {kNeon[0], kNeon[1], kNeon[2]}},
                              1};

ZuzColor opaque(const float (&rgb)[3]) { return {rgb[0], rgb[1], rgb[2], 1.0f}; }

LauncherTheme make_theme(const Palette& p) {
    LauncherTheme t{};
    ZuzColor* colours[] = {&t.bg,     &t.bg_low,        &t.panel,     &t.panel_hover, &t.control,
                           &t.control_hover, &t.border, &t.accent,    &t.accent_active, &t.on_accent,
                           &t.highlight, &t.text,       &t.text_muted};
    for (int i = 0; i < 13; ++i) *colours[i] = opaque(p.colours[i]);
    t.neon = opaque(p.colours[13]);
    t.good = {0.275f, 0.890f, 0.608f, 1.0f};
    t.warn = {0.961f, 0.698f, 0.235f, 1.0f};
    t.shadow = {0.0f, 0.0f, 0.0f, 0.18f};
    t.gap_xs = 4;
    t.gap_sm = 8;
    t.gap_md = 16;
    t.gap_lg = 24;
    t.rounding_sm = 6;
    t.rounding_lg = 14;
    t.touch_row = 44;
    t.font_px = 18;
    t.metric_a = 34;
    t.metric_b = 13;
    t.glow_width = 2.5f;
    t.scanlines = p.scanlines;
    return t;
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

const LauncherTheme* g_th = nullptr;

extern "C" LauncherTheme launcher_theme_nds(void) { return make_theme(kNds); }
extern "C" LauncherTheme launcher_theme_n64(void) { return make_theme(kN64); }
extern "C" LauncherTheme launcher_theme_nes(void) { return make_theme(kNes); }
extern "C" LauncherTheme launcher_theme_gbc(void) { return make_theme(kGbc); }
extern "C" LauncherTheme launcher_theme_gb(void) { return make_theme(kGb); }
extern "C" LauncherTheme launcher_theme_genesis(void) { return make_theme(kGenesis); }

extern "C" LauncherTheme launcher_theme_by_name(const char* name) {
    if (name == nullptr || name[0] == '\0') return make_theme(kDefault);
    const char c0 = lower(name[0]);
    const char c1 = lower(name[1]);
    const char c2 = c1 != '\0' ? lower(name[2]) : '\0';
    if (c0 == 'c' && c1 == 'd' && c2 == 'i' && name[3] == '\0') return make_theme(kCdi);
    if (c0 == 'p' && c1 == 's') return make_theme(kPs);
    if (c0 == 'n') {
        if (c1 == 'd' && c2 == 's') return launcher_theme_nds();
        if (name[1] == '6' && name[2] == '4') return launcher_theme_n64();
        if (c1 == 'e' && c2 == 's') return launcher_theme_nes();
    }
    if (c0 == 'g') {
        if (c1 == 'b' && c2 == 'a') return make_theme(kGba);
        if (c1 == 'b' && c2 == 'c') return launcher_theme_gbc();
        if (c1 == 'b') return launcher_theme_gb();
        if (c1 == 'e') return launcher_theme_genesis();
    }
    return make_theme(kDefault);
}
