// Front-end values at load: the default gamepad mapping, the controller-mode override of mods and
// the host pause stack with the netplay refusal probe.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "devices/input/pads/gamepad_map.h"
#include "devices/input/host_pause.h"
#include "frontend/startup/config_steps/frontend_defaults.h"

namespace frontend_defaults_test {

namespace {

// The active-low pad word after pressing one slot from all-released.
uint16_t pressed_word(const PsxButtonMap& slot) { return static_cast<uint16_t>(0xFFFF & ~(slot.mask | slot.dpad_mask)); }

TEST(GamepadDefaultMap, SlotsInOrderWithThePadBitsTheyClear) {
    struct Case {
        const char* name;
        uint16_t word;
    };
    const Case cases[kPsxButtonMapSlots] = {
        {"up", 0xFFEF},      {"down", 0xFFBF},    {"left", 0xFF7F},     {"right", 0xFFDF},    {"cross", 0xBFFF},
        {"circle", 0xDFFF},  {"square", 0x7FFF},  {"triangle", 0xEFFF}, {"l1", 0xFBFF},       {"r1", 0xF7FF},
        {"l2", 0xFEFF},      {"r2", 0xFDFF},      {"l3", 0xFFFD},       {"r3", 0xFFFB},       {"start", 0xFFF7},
        {"select", 0xFFFE},  {"ls_up", 0xFFEF},   {"ls_down", 0xFFBF},  {"ls_left", 0xFF7F},  {"ls_right", 0xFFDF},
        {"rs_up", 0xFFFF},   {"rs_down", 0xFFFF}, {"rs_left", 0xFFFF},  {"rs_right", 0xFFFF},
    };
    const auto& map = gamepad_default_map();
    for (size_t i = 0; i < kPsxButtonMapSlots; ++i) {
        EXPECT_EQ(map[i].name, cases[i].name) << i;
        EXPECT_EQ(pressed_word(map[i]), cases[i].word) << cases[i].name;
        EXPECT_TRUE(map[i].sources.empty()) << cases[i].name << ": no sources before input.ini is read";
    }
}

TEST(GamepadDefaultMap, ButtonSlotsCoverEachPadBitOnceAndSticksPressNoButton) {
    const auto& map = gamepad_default_map();
    uint32_t seen = 0;
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(__builtin_popcount(map[i].mask), 1) << map[i].name;
        EXPECT_EQ(seen & map[i].mask, 0u) << map[i].name << " repeats a bit";
        seen |= map[i].mask;
        EXPECT_EQ(map[i].dpad_mask, 0) << map[i].name;
    }
    EXPECT_EQ(seen, 0xFFFFu);
    for (size_t i = 16; i < kPsxButtonMapSlots; ++i) EXPECT_EQ(map[i].mask, 0) << map[i].name;
}

TEST(GamepadDefaultMap, LeftStickSlotsPressTheMatchingDpadButton) {
    const auto& map = gamepad_default_map();
    for (size_t direction = 0; direction < 4; ++direction) {
        EXPECT_EQ(map[16 + direction].dpad_mask, map[direction].mask) << map[16 + direction].name;
    }
    // A left-stick source bound to "ls_left" clears bit 0x0080 of the pad word.
    PsxButtonMap ls_left = map[18];
    ls_left.sources.push_back({3, 0});  // left X, negative direction
    EXPECT_EQ(pressed_word(ls_left) & 0x0080, 0);
    EXPECT_EQ(pressed_word(ls_left) | 0x0080, 0xFFFF);
}

// The override has no reset before the game-run reset exists, so each test reads and sets it in a
// freshly started copy of this program: the value at load, and nothing left behind. The exit
// status names the first check that failed (0 when all hold).
class ControllerModeOverride : public testing::Test {
protected:
    void SetUp() override {
        saved_style_ = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, saved_style_); }

private:
    std::string saved_style_;
};

int refusals_then_modes() {
    const unsigned refused[][2] = {{1, 1}, {0, 3}, {0, 0}, {7, 2}};
    for (const auto& c : refused) {
        if (psx_mod_set_controller_mode_override(c[0], c[1]) != 0) return 1;
        if (mod_controller_mode_override() != -1) return 2;
    }
    if (psx_mod_set_controller_mode_override(0, 2) != 1 || mod_controller_mode_override() != 2) return 3;
    if (psx_mod_set_controller_mode_override(0, 1) != 1 || mod_controller_mode_override() != 1) return 4;
    return 0;
}

TEST_F(ControllerModeOverride, NoneUntilAModSetsOne) {
    EXPECT_EXIT(std::exit(mod_controller_mode_override() == -1 ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST_F(ControllerModeOverride, OnlyPlayerZeroWithDigitalOrAnalog) {
    EXPECT_EXIT(std::exit(refusals_then_modes()), testing::ExitedWithCode(0),
                "psxzorv: mod rejected controller-mode override \\(player 1, mode 1\\)\n"
                "psxzorv: mod rejected controller-mode override \\(player 0, mode 3\\)\n"
                "psxzorv: mod rejected controller-mode override \\(player 0, mode 0\\)\n"
                "psxzorv: mod rejected controller-mode override \\(player 7, mode 2\\)\n");
}

class HostPause : public testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        psx_host_pause_set_refuse_probe(nullptr);
        while (psx_host_pause_depth() > 0) psx_host_pause_pop();
    }
};

TEST_F(HostPause, NestsEightReasonsAndRefusesTheNinth) {
    const char* names[] = {"overlay", "debug", nullptr, "a", "b", "c", "d", "e"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(psx_host_pause_push(names[i]), 1) << i;
        EXPECT_STREQ(psx_host_pause_reason(), names[i] != nullptr ? names[i] : "host");
    }
    EXPECT_EQ(psx_host_pause_push("ninth"), 0);
    EXPECT_EQ(psx_host_pause_depth(), 8);
    EXPECT_STREQ(psx_host_pause_reason(), "e");
    for (int i = 0; i < 8; ++i) psx_host_pause_pop();
    EXPECT_EQ(psx_host_pause_reason(), nullptr);
    psx_host_pause_pop();
    EXPECT_EQ(psx_host_pause_depth(), 0) << "popping an empty stack does nothing";
}

std::string g_probed;
bool refuse_all(const char* reason) {
    g_probed = reason;
    return true;
}

TEST_F(HostPause, RefusingProbeLeavesTheStackUnchanged) {
    ASSERT_EQ(psx_host_pause_push("overlay"), 1);
    psx_host_pause_set_refuse_probe(refuse_all);
    EXPECT_EQ(psx_host_pause_push(nullptr), 0);
    EXPECT_EQ(g_probed, "host") << "the probe sees the reason's name";
    EXPECT_EQ(psx_host_pause_depth(), 1);
    EXPECT_STREQ(psx_host_pause_reason(), "overlay");
    psx_host_pause_set_refuse_probe(nullptr);
    EXPECT_EQ(psx_host_pause_push("debug"), 1) << "removing the probe allows pauses again";
}

TEST_F(HostPause, NetplayProbeAllowsPausesWithoutAMatch) {
    EXPECT_FALSE(host_pause_refuse_netplay("overlay"));
    EXPECT_FALSE(host_pause_refuse_netplay(nullptr));
    psx_host_pause_set_refuse_probe(host_pause_refuse_netplay);
    EXPECT_EQ(psx_host_pause_push("overlay"), 1);
    EXPECT_EQ(psx_host_pause_depth(), 1);
}

}  // namespace

}  // namespace frontend_defaults_test
