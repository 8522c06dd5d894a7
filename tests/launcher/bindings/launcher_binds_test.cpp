// The launcher's binding store: the files it is loaded with, second-key captures and their labels.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "launcher/model/controller_ops.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"

namespace launcher_binds_test {

namespace {

struct FakeStore {
    std::string loaded;
    std::map<std::tuple<int, int, int>, int> keys;  // (player from 1, store button, slot) -> code
};
FakeStore g_store;

void fake_load(const char* path) { g_store.loaded = path; }
int fake_get(int player, int button, int slot) {
    const auto it = g_store.keys.find({player, button, slot});
    return it != g_store.keys.end() ? it->second : 0;
}
int fake_set(int player, int button, int slot, int code) {
    g_store.keys[{player, button, slot}] = code;
    return 1;
}
const char* fake_name(int code) { return code == 4 ? "A" : code == 513 ? "Mouse1" : "?"; }

const LauncherBindStore kFake = {fake_load, fake_get, fake_set, fake_name, 5, nullptr};

class LauncherBinds : public ::testing::Test {
protected:
    ZorvLauncherCGameInfo game{};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();

    void SetUp() override {
        g_store = FakeStore{};
        launcher_binds_set_store(&kFake);
        game.system_name = "PLAYSTATION";
        game.player_count = 2;
        launcher_model_init(m.get(), nullptr, &game, nullptr);
    }
    void TearDown() override {
        launcher_binds_set_store(nullptr);
        launcher_binds_load(m.get(), nullptr, nullptr);
    }
};

TEST_F(LauncherBinds, LoadRemembersTheFilesAndReadsTheSecondKeys) {
    g_store.keys[{1, 7, 1}] = 4;  // Triangle is button 4 of the launcher's list, 7 of the store's
    g_store.keys[{1, 0, 0}] = 513;
    launcher_binds_load(m.get(), "/u/config.ini", "/u/keybinds.ini");
    EXPECT_EQ(g_store.loaded, "/u/keybinds.ini");
    EXPECT_STREQ(launcher_binds_config_path(), "/u/config.ini");
    EXPECT_STREQ(launcher_binds_keybinds_path(), "/u/keybinds.ini");
    EXPECT_STREQ(m->bind_labels[4][2], "A");
    EXPECT_STREQ(m->bind_labels[6][2], "(unbound)");
    EXPECT_STREQ(m->bind_labels[0][0], "Mouse1") << "the first key is read from the store too";
    EXPECT_STREQ(m->bind_labels[1][0], "(unbound)");

    launcher_binds_load(m.get(), nullptr, "");
    EXPECT_EQ(g_store.loaded, "keybinds.ini");
}

TEST_F(LauncherBinds, BothSlotCapturesGoToTheStoreOfTheOpenTab) {
    launcher_model_set_player_tab(m.get(), 1);
    m->settings.key_binds[1][9] = 30;
    launcher_model_begin_capture_slot(m.get(), 9, 1);  // L2
    launcher_model_set_captured_key(m.get(), 513);
    EXPECT_EQ(fake_get(2, 10, 1), 513);
    EXPECT_EQ(m->settings.key_binds[1][9], 30) << "the first slot stays";
    EXPECT_STREQ(m->bind_labels[9][2], "Mouse1");
    EXPECT_FALSE(m->capture_active);

    launcher_model_begin_capture(m.get(), 9);
    launcher_model_set_captured_key(m.get(), 31);
    EXPECT_EQ(m->settings.key_binds[1][9], 31);
    EXPECT_EQ(fake_get(2, 10, 0), 31) << "the first slot is stored as well";
    EXPECT_EQ(fake_get(2, 10, 1), 513);
}

TEST_F(LauncherBinds, OutOfRangeBindingsAreIgnored) {
    const struct {
        int player, target, slot, key;
    } cases[] = {{0, 0, 1, 4}, {6, 0, 1, 4}, {1, 24, 1, 4}, {1, -1, 1, 4}, {1, 0, 2, 4}, {1, 0, 1, 512}, {1, 0, 1, 518}};
    for (const auto& c : cases) launcher_binds_set_button_slot(m.get(), c.player, c.target, c.slot, c.key);
    EXPECT_TRUE(g_store.keys.empty());
    launcher_binds_set_button_slot(m.get(), 5, 23, 0, 517);
    EXPECT_EQ(fake_get(5, 23, 0), 517);
}

TEST_F(LauncherBinds, OtherConsolesAndAMissingStoreDoNothing) {
    game.system_name = "SUPER NINTENDO";
    launcher_model_init(m.get(), nullptr, &game, nullptr);
    launcher_binds_load(m.get(), nullptr, "k.ini");
    EXPECT_EQ(g_store.loaded, "");
    launcher_binds_set_button_slot(m.get(), 1, 0, 1, 4);
    EXPECT_TRUE(g_store.keys.empty());

    game.system_name = "PLAYSTATION";
    launcher_model_init(m.get(), nullptr, &game, nullptr);
    launcher_binds_set_store(nullptr);
    launcher_binds_load(m.get(), nullptr, "k.ini");
    launcher_model_begin_capture_slot(m.get(), 0, 1);
    launcher_model_set_captured_key(m.get(), 4);
    EXPECT_EQ(g_store.loaded, "");
    EXPECT_STREQ(m->bind_labels[0][2], "(unbound)");
}

}  // namespace

}  // namespace launcher_binds_test
