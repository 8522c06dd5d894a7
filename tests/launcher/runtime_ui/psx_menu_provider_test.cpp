// The built-in PS1 menu provider against a host table of the test's own: the rows it offers for
// what the host serves, pausing, restart-bound settings, the press-twice restart, keys and gamepad
// chords, and input arriving from another thread.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "launcher/model/launcher_records.h"
#include "launcher/runtime_ui/psx_menu_provider.h"
#include "launcher/runtime_ui/runtime_ui.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace psx_menu_provider_test {

namespace {

struct FakeHost {
    int paused_calls = 0;
    int pause_result = 1;
    int netplay = 0;
    std::vector<int> exits;
    int video_bits = 0;
    PsxHostVideoSettings video{0, 0, 1, 0, 1, 0, 0, 1000, 1};
    int session_values[16] = {};
    int session_result = 1;
    int renderer_count = 2;
    int vrr = 0;
    int states_available = 1;
    int saved_slot = -1;  // the one slot holding a state
    std::vector<int> state_calls;  // slot + 100 for a save, the slot for a load
    const char* labels[3] = {"Soft", "GL", "VK"};
    int rewind_installed = 0;
    int rewind_enabled = 0;
    std::vector<std::string> mod_sets;  // "package/feature/option=value" per mod_set call
};
FakeHost g_fake;

// A mod provider listing the rewind package's feature when the fake has it.
int feature_count(void*) { return g_fake.rewind_installed; }
int feature_get(void*, int index, ZorvLauncherCModFeature* out) {
    if (index != 0 || !g_fake.rewind_installed) return 0;
    std::snprintf(out->package_id, sizeof out->package_id, "psx.feature.rewind");
    std::snprintf(out->id, sizeof out->id, "rewind");
    out->enabled = g_fake.rewind_enabled;
    return 1;
}
const ZorvLauncherCModProvider* fake_mods() {
    static ZorvLauncherCModProvider table = [] {
        ZorvLauncherCModProvider t{};
        t.feature_count = feature_count;
        t.feature_get = feature_get;
        return t;
    }();
    return &table;
}
int mod_set(const char* package, const char* feature, const char* option, const char* value) {
    g_fake.mod_sets.push_back(std::string(package) + "/" + feature + "/" + (option ? option : "") + "=" + value);
    return 0;
}

int set_paused(int p) {
    ++g_fake.paused_calls;
    return p ? g_fake.pause_result : 1;
}
int netplay_active() { return g_fake.netplay; }
void video_get(PsxHostVideoSettings* out) { *out = g_fake.video; }
int video_apply(const PsxHostVideoSettings* s) {
    g_fake.video = *s;
    return g_fake.video_bits;
}
void request_exit(int kind) { g_fake.exits.push_back(kind); }
int disc_count() { return 2; }
int disc_mounted() { return 1; }
const char* disc_path(int n) { return n == 1 || n == 2 ? "/discs/x.cue" : nullptr; }
int disc_insert(int) { return 0; }
void game_info(ZorvLauncherCGameInfo* info) {
    info->renderer_count = g_fake.renderer_count;
    info->renderer_labels = g_fake.labels;
    info->vrr_offered = g_fake.vrr;
    info->mod_provider = fake_mods();
}
int session_get(int code, int* out) {
    *out = g_fake.session_values[code];
    return 1;
}
int session_set(int code, int value) {
    g_fake.session_values[code] = value;
    return g_fake.session_result;
}
int session_enabled(int code) { return code == 13 ? 0 : (code == 5 && g_fake.netplay ? 0 : 1); }

int state_slot_count() { return 12; }
int state_available() { return g_fake.states_available; }
int state_info(int slot, int64_t*) { return slot == g_fake.saved_slot ? 1 : 0; }
int state_save(int slot) {
    if (!g_fake.states_available) return 0;
    g_fake.state_calls.push_back(slot + 100);
    return 1;
}
int state_load(int slot) {
    if (!g_fake.states_available || slot != g_fake.saved_slot) return 0;
    g_fake.state_calls.push_back(slot);
    return 1;
}

PsxMenuHost full_host() {
    PsxMenuHost h{};
    h.version = 2;
    h.set_paused = set_paused;
    h.netplay_active = netplay_active;
    h.video_get = video_get;
    h.video_apply = video_apply;
    h.request_exit = request_exit;
    h.disc_count = disc_count;
    h.disc_mounted = disc_mounted;
    h.disc_path = disc_path;
    h.disc_insert = disc_insert;
    h.launcher_game_info = game_info;
    h.session_get = session_get;
    h.session_set = session_set;
    h.session_enabled = session_enabled;
    h.state_slot_count = state_slot_count;
    h.state_available = state_available;
    h.state_info = state_info;
    h.state_save = state_save;
    h.state_load = state_load;
    h.mod_set = mod_set;
    return h;
}

SDL_Event key(SDL_Keycode k, uint16_t mod = 0, int repeat = 0) {
    SDL_Event e{};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.keysym.sym = k;
    e.key.keysym.mod = mod;
    e.key.repeat = uint8_t(repeat);
    return e;
}

SDL_Event button(int b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_GAMEPAD_BUTTON_DOWN : SDL_EVENT_GAMEPAD_BUTTON_UP;
    e.cbutton.button = uint8_t(b);
    return e;
}

class BuiltinMenu : public testing::Test {
protected:
    void SetUp() override { g_fake = FakeHost{}; }
    void TearDown() override { p->detach(p->user); }
    bool attach() { return p->attach(p->user, nullptr, nullptr, &host) != 0; }
    ZorvRuntimeUi* ui() { return vui_psx::model(); }
    std::vector<std::string> sections() {
        std::vector<std::string> out;
        for (size_t i = 0; i < ui()->section_count; ++i) out.push_back(ui()->section_names[i]);
        return out;
    }
    const ZorvRuntimeUiItem* find(const char* k) {
        for (size_t i = 0; i < ui()->desc.item_count; ++i) {
            if (std::string(ui()->desc.items[i].key) == k) return &ui()->desc.items[i];
        }
        return nullptr;
    }
    // Opens the menu on the named section with the row of that key selected.
    void select(const char* section, const char* k) {
        if (!p->is_open(p->user)) zorv_ui_psx_menu_input(0);
        std::lock_guard<std::mutex> lock(vui_psx::lock());
        zorv_runtime_ui_open_section(ui(), section);
        for (size_t r = 0; r < zorv_runtime_ui_page_entry_count(ui()); ++r) {
            const ZorvRuntimeUiItem* it = zorv_runtime_ui_page_entry(ui(), r, nullptr, 0);
            if (it != nullptr && std::string(it->key) == k) ui()->row = r;
        }
    }
    int event(const SDL_Event& e) { return p->event(p->user, &e); }

    const PsxMenuProvider* p = zorv_ui_psx_menu_provider();
    PsxMenuHost host = full_host();
};

TEST_F(BuiltinMenu, TableAndRefusedHosts) {
    EXPECT_EQ(p->version, 2u);
    EXPECT_STREQ(p->name, "zorv-ui");
    EXPECT_EQ(p->attach(p->user, nullptr, nullptr, nullptr), 0);
    host.version = 1;
    EXPECT_FALSE(attach());
    EXPECT_EQ(ui(), nullptr);
}

TEST_F(BuiltinMenu, RowsFollowWhatTheHostServes) {
    ASSERT_TRUE(attach());
    EXPECT_EQ(sections(), (std::vector<std::string>{"Display", "Audio", "System", "Graphics", "Disc", "Input"}));
    EXPECT_NE(find("display.window_scale"), nullptr);
    EXPECT_EQ(find("display.window_scale")->max, 4);
    EXPECT_NE(find("media.reinsert"), nullptr);
    p->detach(p->user);
    host.session_get = nullptr;
    ASSERT_TRUE(attach());
    EXPECT_EQ(sections(), (std::vector<std::string>{"Display", "System", "Graphics", "Disc"}));
    for (const char* k : {"display.window_scale", "audio.volume", "input.controller_port", "system.restart_game",
                          "graphics.internal_resolution", "display.dithering"}) {
        EXPECT_EQ(find(k), nullptr) << k;
    }
}

// The host's save-state slots: a slot row over its slot count, Save state and Load state (the
// latter only on a slot that holds a state); an accepted request closes the menu.
TEST_F(BuiltinMenu, SaveAndLoadStateRowsUseTheHostsSlots) {
    ASSERT_TRUE(attach());
    ASSERT_NE(find("system.state_slot"), nullptr);
    EXPECT_EQ(find("system.state_slot")->min, 1);
    EXPECT_EQ(find("system.state_slot")->max, 12);
    select("System", "system.state_slot");
    zorv_ui_psx_menu_input(5);
    zorv_ui_psx_menu_input(5);
    EXPECT_EQ(zorv_runtime_ui_item_enabled(ui(), find("system.load_state")), 0) << "slot 3 is empty";
    select("System", "system.save_state");
    zorv_ui_psx_menu_input(6);
    EXPECT_EQ(g_fake.state_calls, std::vector<int>{102});
    EXPECT_EQ(p->is_open(p->user), 0);
    g_fake.saved_slot = 2;
    select("System", "system.load_state");
    EXPECT_EQ(zorv_runtime_ui_item_enabled(ui(), find("system.load_state")), 1);
    zorv_ui_psx_menu_input(6);
    EXPECT_EQ(g_fake.state_calls, (std::vector<int>{102, 2}));
    EXPECT_EQ(p->is_open(p->user), 0);
    // Past the slot count the slot is refused; save states withheld in this game mode disable the rows.
    EXPECT_EQ(ui()->desc.set(nullptr, find("system.state_slot"), 13), 0);
    int slot = 0;
    EXPECT_EQ(zorv_runtime_ui_current_value(ui(), find("system.state_slot"), &slot), 1);
    EXPECT_EQ(slot, 3);
    g_fake.states_available = 0;
    EXPECT_EQ(zorv_runtime_ui_item_enabled(ui(), find("system.save_state")), 0);
    EXPECT_EQ(zorv_runtime_ui_item_enabled(ui(), find("system.load_state")), 0);
    p->detach(p->user);
    host.state_load = nullptr;
    ASSERT_TRUE(attach());
    for (const char* k : {"system.state_slot", "system.save_state", "system.load_state"}) EXPECT_EQ(find(k), nullptr) << k;
}

TEST_F(BuiltinMenu, RendererAndVsyncChoicesFromTheGameInformation) {
    g_fake.renderer_count = 3;
    g_fake.vrr = 1;
    ASSERT_TRUE(attach());
    EXPECT_EQ(find("graphics.renderer")->choice_count, 3u);
    EXPECT_STREQ(find("graphics.renderer")->choice_labels[2], "VK");
    const ZorvRuntimeUiItem* vsync = find("graphics.vsync");
    ASSERT_EQ(vsync->choice_count, 4u);
    EXPECT_STREQ(vsync->choice_labels[3], "VRR");
    EXPECT_EQ(vsync->choice_values[3], 2);
    p->detach(p->user);
    g_fake.renderer_count = 9;
    g_fake.vrr = 0;
    ASSERT_TRUE(attach());
    EXPECT_EQ(find("graphics.renderer")->choice_count, 2u);
    EXPECT_EQ(find("graphics.vsync")->choice_count, 3u);
}

// A game without a disc roster shows no status line about discs on its pages.
TEST_F(BuiltinMenu, WithoutADiscRosterTheMenuSaysNothingAboutDiscs) {
    host.disc_count = nullptr;
    ASSERT_TRUE(attach());
    zorv_ui_psx_menu_input(0);
    ASSERT_EQ(p->is_open(p->user), 1);
    EXPECT_STREQ(ui()->desc.subtitle, "");
}

TEST_F(BuiltinMenu, OpeningPausesAndARestartBoundChangeRelaunchesOnClose) {
    ASSERT_TRUE(attach());
    zorv_ui_psx_menu_input(0);
    EXPECT_EQ(p->is_open(p->user), 1);
    EXPECT_EQ(g_fake.paused_calls, 1);
    EXPECT_STREQ(ui()->desc.subtitle, "Mounted: Disc 1");
    g_fake.video_bits = 1;
    select("Graphics", "graphics.renderer");
    zorv_ui_psx_menu_input(5);
    EXPECT_EQ(g_fake.video.renderer, 0);
    EXPECT_STREQ(ui()->status, "Applies with a quick restart when you close the menu");
    EXPECT_TRUE(g_fake.exits.empty());
    p->set_open(p->user, 0);
    EXPECT_EQ(g_fake.exits, std::vector<int>{2});
    EXPECT_EQ(g_fake.paused_calls, 2) << "closing resumes";
    zorv_ui_psx_menu_input(0);
    p->set_open(p->user, 0);
    EXPECT_EQ(g_fake.exits, std::vector<int>{2}) << "once";
}

// With the rewind package installed the System page offers Rewind: switching it posts the feature
// change and quick-restarts the game when the menu closes; without the package there is no row.
TEST_F(BuiltinMenu, TheRewindRowSwitchesTheRewindFeature) {
    ASSERT_TRUE(attach());
    EXPECT_EQ(find("system.rewind"), nullptr);
    p->detach(p->user);
    g_fake.rewind_installed = 1;
    ASSERT_TRUE(attach());
    ASSERT_NE(find("system.rewind"), nullptr);
    int v = -1;
    EXPECT_EQ(zorv_runtime_ui_current_value(ui(), find("system.rewind"), &v), 1);
    EXPECT_EQ(v, 0);
    select("System", "system.rewind");
    zorv_ui_psx_menu_input(6);
    EXPECT_EQ(g_fake.mod_sets, std::vector<std::string>{"psx.feature.rewind/rewind/=true"});
    EXPECT_EQ(zorv_runtime_ui_current_value(ui(), find("system.rewind"), &v), 1);
    EXPECT_EQ(v, 1) << "the row shows the posted choice before the host applies it";
    EXPECT_TRUE(g_fake.exits.empty());
    p->set_open(p->user, 0);
    EXPECT_EQ(g_fake.exits, std::vector<int>{2}) << "the quick restart starts the game with rewind";
    g_fake.netplay = 1;
    EXPECT_EQ(zorv_runtime_ui_item_enabled(ui(), find("system.rewind")), 0) << "online the feature set is agreed";
    EXPECT_EQ(ui()->desc.set(nullptr, find("system.rewind"), 0), 0);
    EXPECT_EQ(g_fake.mod_sets.size(), 1u);
}

TEST_F(BuiltinMenu, OnlineThePauseAndSessionWritesAreRefused) {
    g_fake.netplay = 1;
    g_fake.pause_result = 0;
    g_fake.session_result = 0;
    ASSERT_TRUE(attach());
    zorv_ui_psx_menu_input(0);
    EXPECT_STREQ(ui()->status, "Online: the game keeps running");
    select("Audio", "audio.volume");
    zorv_ui_psx_menu_input(5);
    EXPECT_STREQ(ui()->status, "Unavailable online");
    EXPECT_EQ(zorv_runtime_ui_item_enabled(ui(), find("system.restart_game")), 0) << "no restart online";
    EXPECT_EQ(zorv_runtime_ui_item_enabled(ui(), find("media.insert")), 0);
}

TEST_F(BuiltinMenu, RestartNeedsTwoAcceptsAndReopeningDisarms) {
    ASSERT_TRUE(attach());
    select("System", "system.restart_game");
    zorv_ui_psx_menu_input(6);
    EXPECT_EQ(p->is_open(p->user), 1);
    EXPECT_TRUE(g_fake.exits.empty());
    p->set_open(p->user, 0);
    select("System", "system.restart_game");
    zorv_ui_psx_menu_input(6);
    EXPECT_EQ(p->is_open(p->user), 1) << "reopening disarmed the first press";
    zorv_ui_psx_menu_input(6);
    EXPECT_EQ(p->is_open(p->user), 0);
    EXPECT_EQ(g_fake.session_values[5], 1);
    EXPECT_EQ(g_fake.exits, std::vector<int>{2});
}

TEST_F(BuiltinMenu, KeysAndTheSelectL3Chord) {
    ASSERT_TRUE(attach());
    EXPECT_EQ(event(key(SDLK_ESCAPE)), 0) << "the game sees Escape while the menu is closed";
    EXPECT_EQ(event(key(SDLK_F10, 0, 1)), 0) << "a repeat does not toggle";
    EXPECT_EQ(event(key(SDLK_l, KMOD_LCTRL)), 1);
    EXPECT_EQ(p->is_open(p->user), 1);
    EXPECT_EQ(event(key(SDLK_RETURN)), 1);
    EXPECT_EQ(ui()->in_section, 1);
    EXPECT_EQ(event(key(SDLK_ESCAPE)), 1);
    EXPECT_EQ(ui()->in_section, 0);
    EXPECT_EQ(event(key(SDLK_a)), 1) << "other keys are swallowed while open";
    EXPECT_EQ(event(key(SDLK_F10)), 1);
    EXPECT_EQ(p->is_open(p->user), 0);
    // Select + L3 toggles once; L3 again while Select is held does nothing.
    EXPECT_EQ(event(button(SDL_GAMEPAD_BUTTON_BACK, true)), 0);
    EXPECT_EQ(event(button(SDL_GAMEPAD_BUTTON_LEFT_STICK, true)), 1);
    EXPECT_EQ(p->is_open(p->user), 1);
    event(button(SDL_GAMEPAD_BUTTON_LEFT_STICK, false));
    event(button(SDL_GAMEPAD_BUTTON_LEFT_STICK, true));
    EXPECT_EQ(p->is_open(p->user), 0) << "a new press with Select held toggles again";
    event(button(SDL_GAMEPAD_BUTTON_BACK, false));
    event(button(SDL_GAMEPAD_BUTTON_LEFT_STICK, false));
    EXPECT_EQ(event(button(SDL_GAMEPAD_BUTTON_SOUTH, true)), 0) << "buttons pass while closed";
}

// The host may feed menu codes from its own thread while the emulation thread forwards events and
// asks whether the menu is open: every path takes the provider's lock.
TEST_F(BuiltinMenu, InputFromAnotherThreadIsSerialised) {
    ASSERT_TRUE(attach());
    std::thread other([] {
        for (int i = 0; i < 400; ++i) zorv_ui_psx_menu_input(i % 7);
    });
    for (int i = 0; i < 400; ++i) {
        event(key(i % 2 ? SDLK_DOWN : SDLK_UP));
        p->is_open(p->user);
    }
    other.join();
}

}  // namespace

}  // namespace psx_menu_provider_test
