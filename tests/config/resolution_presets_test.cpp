// Resolution words and line counts shared by game.toml [video] and the player settings.
#include <gtest/gtest.h>

#include "config/settings/player_settings.h"
#include "config/settings/resolution_presets.h"

namespace resolution_presets_test {

using namespace PSXZorvV4;

TEST(ResolutionPresets, WordsAndLineCountsGiveTheirCodes) {
    const struct {
        const char* text;
        bool allow_auto;
        bool ok;
        int32_t code;
    } cases[] = {
        {"1x", false, true, -101},     {"32X", false, true, -132}, {"33x", false, false, 0},
        {"0x", false, false, 0},       {"Native", false, true, 1}, {"4K", false, true, 2160},
        {"8k", false, true, 4320},     {"display", false, true, -1}, {"auto", true, true, kAutoResolution},
        {"AUTO", false, false, 0},     {"2", false, true, 2},      {"8640", false, true, 8640},
        {"8641", false, false, 0},     {"1", false, false, 0},     {"", true, false, 0},
        {"720p ", false, false, 0},
    };
    for (const auto& c : cases) {
        int32_t code = 12345;
        EXPECT_EQ(resolution_code_from_text(c.text, c.allow_auto, code), c.ok) << c.text;
        EXPECT_EQ(code, c.ok ? c.code : 12345) << c.text;
    }
}

TEST(ResolutionPresets, PlayerSettingsTakeEveryWordButAuto) {
    for (const ResolutionPreset& preset : k_psx_ir_presets()) {
        int32_t code = 0;
        const bool ok = player_setting_resolution_code(preset.word, &code);
        EXPECT_EQ(ok, preset.code != kAutoResolution) << preset.word;
        if (ok) {
            EXPECT_EQ(code, preset.code) << preset.word;
        }
    }
}

}  // namespace resolution_presets_test
