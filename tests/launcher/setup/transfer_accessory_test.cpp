// The transfer accessory per controller port: ROM and save, on and off, and the game's inspection.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/setup/transfer_accessory.h"

namespace transfer_accessory_test {

namespace {

std::vector<std::string> g_inspected;  // "rom|save" per call, "-" for no save

int inspect(const char* rom, const char* save, void* out152) {
    g_inspected.push_back(std::string(rom) + "|" + (save != nullptr ? save : "-"));
    std::memset(out152, 0x5A, 152);
    return std::strcmp(rom, "bad.gb") != 0;
}

struct AccessoryFixture {
    ZorvLauncherCGameInfo game{};
    ZorvLauncherCSettings settings{};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
    AccessoryFixture() {
        g_inspected.clear();
        game.system_name = "PLAYSTATION";
        game.player_count = 2;
        game.accessory_ports = 2;
        game.tpak_inspect = inspect;
    }
    LauncherModel* init() {
        launcher_model_init(m.get(), &settings, &game, nullptr);
        return m.get();
    }
};

TEST(TransferAccessory, RomAndSaveAreInspectedTogether) {
    AccessoryFixture f;
    LauncherModel* m = f.init();
    EXPECT_TRUE(g_inspected.empty());
    launcher_model_set_tpak_rom(m, 1, "red.gb");
    EXPECT_EQ(m->settings.tpak_enabled[1], 1);
    EXPECT_TRUE(m->tpak_info_valid[1]);
    EXPECT_EQ(m->tpak_info[1][151], 0x5A);
    launcher_model_set_tpak_save(m, 1, "red.sav");
    launcher_model_set_tpak_rom(m, 1, "bad.gb");
    EXPECT_FALSE(m->tpak_info_valid[1]);
    const std::vector<std::string> expected = {"red.gb|-", "red.gb|red.sav", "bad.gb|red.sav"};
    EXPECT_EQ(g_inspected, expected);

    launcher_model_set_tpak_rom(m, 2, "blue.gb");  // beyond the ports
    launcher_model_set_tpak_rom(m, -1, "blue.gb");
    EXPECT_EQ(g_inspected.size(), expected.size());
    EXPECT_EQ(launcher_model_tpak_enabled(m, 2), 0);

    launcher_model_clear_tpak(m, 1);
    EXPECT_STREQ(m->settings.tpak_rom[1], "");
    EXPECT_STREQ(m->settings.tpak_save[1], "");
    EXPECT_EQ(m->settings.tpak_enabled[1], 0);
    EXPECT_FALSE(m->tpak_info_valid[1]);
    EXPECT_EQ(g_inspected.size(), expected.size());  // nothing to inspect without a ROM
}

TEST(TransferAccessory, EnabledAndToggle) {
    const struct {
        int32_t stored;
        const char* rom;
        int enabled;
        int32_t toggled;
    } cases[] = {{1, "", 1, -1}, {0, "red.gb", 1, -1}, {0, "", 0, 1}, {-1, "red.gb", 0, 1}, {5, "", 1, -1}};
    for (const auto& c : cases) {
        AccessoryFixture f;
        LauncherModel* m = f.init();
        m->settings.tpak_enabled[0] = c.stored;
        std::strcpy(m->settings.tpak_rom[0], c.rom);
        EXPECT_EQ(launcher_model_tpak_enabled(m, 0), c.enabled) << c.stored << c.rom;
        launcher_model_toggle_tpak(m, 0);
        EXPECT_EQ(m->settings.tpak_enabled[0], c.toggled) << c.stored << c.rom;
    }
}

TEST(TransferAccessory, StartUpInspectsEveryPortWithARom) {
    AccessoryFixture f;
    std::strcpy(f.settings.tpak_rom[0], "red.gb");
    std::strcpy(f.settings.tpak_rom[1], "blue.gb");
    std::strcpy(f.settings.tpak_save[1], "blue.sav");
    f.game.accessory_ports = 1;
    LauncherModel* m = f.init();
    EXPECT_EQ(g_inspected, std::vector<std::string>{"red.gb|-"});
    EXPECT_TRUE(m->tpak_info_valid[0]);
    EXPECT_FALSE(m->tpak_info_valid[1]);
}

}  // namespace

}  // namespace transfer_accessory_test
