// Launcher palettes: the choice by platform id and the values every palette shares.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/window/launcher_theme.h"

namespace launcher_theme_test {

namespace {

bool same(const ZuzColor& a, const ZuzColor& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same(const LauncherTheme& a, const LauncherTheme& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Each palette's accent (red, green, blue) tells it apart from the others.
struct Palette {
    const char* name;
    float accent[3];
    int32_t scanlines;
    bool highlight_is_accent;
};
constexpr Palette kPs{"ps", {0.180f, 0.490f, 1.000f}, 0, true};
constexpr Palette kDefault{"default", {0.604f, 0.361f, 1.000f}, 1, true};
constexpr Palette kCdi{"cdi", {0.290f, 0.855f, 0.784f}, 0, false};
constexpr Palette kN64{"n64", {0.878f, 0.227f, 0.184f}, 0, false};
constexpr Palette kNds{"nds", {0.078f, 0.788f, 0.886f}, 0, false};
constexpr Palette kNes{"nes", {0.898f, 0.196f, 0.153f}, 1, true};
constexpr Palette kGba{"gba", {0.463f, 0.427f, 0.945f}, 0, true};
constexpr Palette kGbc{"gbc", {0.859f, 0.239f, 0.616f}, 0, false};
constexpr Palette kGb{"gb", {0.545f, 0.675f, 0.059f}, 0, false};
constexpr Palette kGenesis{"genesis", {0.090f, 0.635f, 0.902f}, 1, true};

void expect_palette(const char* name, const Palette& p) {
    const LauncherTheme t = launcher_theme_by_name(name);
    const std::string label = std::string(name != nullptr ? name : "(null)") + " -> " + p.name;
    EXPECT_TRUE(same(t.accent, ZuzColor{p.accent[0], p.accent[1], p.accent[2], 1.0f})) << label;
    EXPECT_EQ(t.scanlines, p.scanlines) << label;
    EXPECT_EQ(same(t.highlight, t.accent), p.highlight_is_accent) << label;
}

TEST(LauncherTheme, ChoiceByPlatformId) {
    const struct {
        const char* name;
        const Palette& palette;
    } cases[] = {
        {nullptr, kDefault}, {"", kDefault},   {"snes", kDefault}, {"sega", kDefault}, {"3ds", kDefault},
        {"cdi ", kDefault},  {"cdi", kCdi},    {"CDI", kCdi},      {"cd", kDefault},   {"psx", kPs},
        {"PSX", kPs},        {"Ps", kPs},      {"psp", kPs},       {"ps1", kPs},       {"p", kDefault},
        {"N6", kDefault},    {"N64", kN64},    {"n64x", kN64},     {"nds", kNds},      {"ndsi", kNds},
        {"NES", kNes},       {"nEs", kNes},    {"n", kDefault},    {"gba", kGba},      {"gba2", kGba},
        {"GBC", kGbc},       {"gb", kGb},      {"GB", kGb},        {"gbz", kGb},       {"ge", kGenesis},
        {"gen", kGenesis},   {"genesis", kGenesis}, {"gz", kDefault}, {"g", kDefault},
    };
    for (const auto& c : cases) expect_palette(c.name, c.palette);
}

TEST(LauncherTheme, NamedPalettesAreTheOnesTheChoiceGives) {
    EXPECT_TRUE(same(launcher_theme_nds(), launcher_theme_by_name("nds")));
    EXPECT_TRUE(same(launcher_theme_n64(), launcher_theme_by_name("n64")));
    EXPECT_TRUE(same(launcher_theme_nes(), launcher_theme_by_name("nes")));
    EXPECT_TRUE(same(launcher_theme_gbc(), launcher_theme_by_name("gbc")));
    EXPECT_TRUE(same(launcher_theme_gb(), launcher_theme_by_name("gb")));
    EXPECT_TRUE(same(launcher_theme_genesis(), launcher_theme_by_name("genesis")));
}

TEST(LauncherTheme, SharedColoursAndMetrics) {
    for (const char* name : {"psx", "x", "cdi", "n64", "nds", "nes", "gba", "gbc", "gb", "ge"}) {
        const LauncherTheme t = launcher_theme_by_name(name);
        EXPECT_TRUE(same(t.good, ZuzColor{0.275f, 0.890f, 0.608f, 1.0f})) << name;
        EXPECT_TRUE(same(t.warn, ZuzColor{0.961f, 0.698f, 0.235f, 1.0f})) << name;
        EXPECT_TRUE(same(t.shadow, ZuzColor{0.0f, 0.0f, 0.0f, 0.18f})) << name;
        EXPECT_EQ(t.bg.a, 1.0f) << name;
        EXPECT_EQ(t.neon.a, 1.0f) << name;
        const float metrics[] = {t.gap_xs,   t.gap_sm,  t.gap_md,   t.gap_lg,   t.rounding_sm, t.rounding_lg,
                                 t.touch_row, t.font_px, t.metric_a, t.metric_b, t.glow_width};
        const float expected[] = {4, 8, 16, 24, 6, 14, 44, 18, 34, 13, 2.5f};
        for (size_t i = 0; i < std::size(metrics); ++i) EXPECT_EQ(metrics[i], expected[i]) << name << " metric " << i;
    }
    // The ps palette end to end: its first and last colours, and cdi's own glow.
    const LauncherTheme ps = launcher_theme_by_name("psx");
    EXPECT_TRUE(same(ps.bg, ZuzColor{0.039f, 0.047f, 0.078f, 1.0f}));
    EXPECT_TRUE(same(ps.text_muted, ZuzColor{0.494f, 0.541f, 0.639f, 1.0f}));
    EXPECT_TRUE(same(ps.neon, ZuzColor{0.220f, 0.882f, 0.902f, 1.0f}));
    EXPECT_TRUE(same(launcher_theme_by_name("cdi").neon, ZuzColor{0.941f, 0.757f, 0.388f, 1.0f}));
    EXPECT_TRUE(same(launcher_theme_gb().on_accent, ZuzColor{0.043f, 0.055f, 0.031f, 1.0f}));
}

}  // namespace

}  // namespace launcher_theme_test
