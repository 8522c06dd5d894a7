// Netplay configuration: the defaults, each PSX_NET* override and its edge values, the lobby
// address and the pad record's normalisation and delivery to the pad model.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devices/sio/sio.h"
#include "mods/runtime/netplay_profiles.h"
#include "state/netplay/netplay_config.h"
#include "support/scratch_dir.h"

namespace netplay_config_test {

namespace {

const char* const kVariables[] = {"PSX_NETPLAY",          "PSX_NET_SLOT",        "PSX_NET_SLOTS",
                                  "PSX_NET_INPUT_PLAYER", "PSX_NET_DELAY",       "PSX_NET_PREDICTION",
                                  "PSX_NET_SESSION_ID",   "PSX_NET_BIND",        "PSX_NET_PEER",
                                  "PSX_NET_TRANSPORT",    "PSX_NET_FORCE_TURN",  "PSX_NET_MODE",
                                  "PSX_NET_GUEST_MEMCARD", "PSX_NET_HOST_SPECTATES", "PSX_NET_LOBBY_URL"};

// Every variable the configuration reads is absent for the test and put back afterwards.
class NetplayConfig : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kVariables) cleared_.emplace_back(std::make_unique<testsupport::ScopedEnv>(name, nullptr));
        PSXZorvV4::mod_clear_netplay_profiles_for_tests();
        psx_netplay_set_rollback_query(nullptr);
    }
    void TearDown() override {
        psx_netplay_set_rollback_query(nullptr);
        PSXZorvV4::mod_clear_netplay_profiles_for_tests();
    }

    PsxNetplayConfig with_env(const char* name, const char* value) {
        testsupport::ScopedEnv env(name, value);
        PsxNetplayConfig c;
        psx_netplay_config_defaults(&c);
        psx_netplay_apply_env(&c);
        return c;
    }

private:
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> cleared_;
};

TEST_F(NetplayConfig, DefaultsFillEveryByte) {
    PsxNetplayConfig c;
    std::memset(&c, 0xA5, sizeof c);
    ASSERT_EQ(psx_netplay_config_defaults(&c), &c);
    PsxNetplayConfig expected;
    std::memset(&expected, 0, sizeof expected);
    expected.slot_count = 2;
    expected.input_player = -1;
    expected.input_delay = 2;
    expected.prediction_frames = 4;
    expected.session_id = 1;
    std::strcpy(expected.bind, "0.0.0.0:7777");
    EXPECT_EQ(std::memcmp(&c, &expected, sizeof c), 0);
    EXPECT_EQ(psx_netplay_config_defaults(nullptr), nullptr);
    psx_netplay_apply_env(nullptr);
}

TEST_F(NetplayConfig, EachOverrideAsTheVariableSaysAndNoMore) {
    struct Case {
        const char* name;
        const char* value;
        size_t offset;  // the field that changes
        int32_t expected;
    };
    const Case cases[] = {
        {"PSX_NETPLAY", "yes", offsetof(PsxNetplayConfig, enabled), 1},
        {"PSX_NETPLAY", "0", offsetof(PsxNetplayConfig, enabled), 0},
        {"PSX_NETPLAY", "", offsetof(PsxNetplayConfig, enabled), 0},
        {"PSX_NET_SLOT", " 3x", offsetof(PsxNetplayConfig, local_slot), 3},
        {"PSX_NET_SLOTS", "-5", offsetof(PsxNetplayConfig, slot_count), -5},
        {"PSX_NET_SLOTS", "abc", offsetof(PsxNetplayConfig, slot_count), 0},
        {"PSX_NET_INPUT_PLAYER", "1", offsetof(PsxNetplayConfig, input_player), 1},
        {"PSX_NET_DELAY", "+7", offsetof(PsxNetplayConfig, input_delay), 7},
        {"PSX_NET_PREDICTION", "12", offsetof(PsxNetplayConfig, prediction_frames), 12},
        {"PSX_NET_SESSION_ID", "4294967295", offsetof(PsxNetplayConfig, session_id), -1},
        {"PSX_NET_TRANSPORT", "ice", offsetof(PsxNetplayConfig, transport), 1},
        {"PSX_NET_TRANSPORT", "LAN", offsetof(PsxNetplayConfig, transport), 2},
        {"PSX_NET_TRANSPORT", "Lan", offsetof(PsxNetplayConfig, transport), 0},
        {"PSX_NET_FORCE_TURN", "1", offsetof(PsxNetplayConfig, force_turn), 1},
        {"PSX_NET_FORCE_TURN", "0", offsetof(PsxNetplayConfig, force_turn), 0},
        {"PSX_NET_MODE", "rb", offsetof(PsxNetplayConfig, mode), 1},
        {"PSX_NET_MODE", "rollback", offsetof(PsxNetplayConfig, mode), 1},
        {"PSX_NET_MODE", "delay-sync", offsetof(PsxNetplayConfig, mode), 0},
        {"PSX_NET_MODE", "fast", offsetof(PsxNetplayConfig, mode), 0},
        {"PSX_NET_GUEST_MEMCARD", "on", offsetof(PsxNetplayConfig, guest_memcard), 1},
        {"PSX_NET_GUEST_MEMCARD", "0", offsetof(PsxNetplayConfig, guest_memcard), 0},
        {"PSX_NET_HOST_SPECTATES", "1", offsetof(PsxNetplayConfig, host_spectates), 1},
    };
    PsxNetplayConfig defaults;
    psx_netplay_config_defaults(&defaults);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        PsxNetplayConfig got = with_env(c.name, c.value);
        int32_t field;
        std::memcpy(&field, reinterpret_cast<const char*>(&got) + c.offset, 4);
        EXPECT_EQ(field, c.expected);
        std::memcpy(reinterpret_cast<char*>(&got) + c.offset, reinterpret_cast<const char*>(&defaults) + c.offset, 4);
        EXPECT_EQ(std::memcmp(&got, &defaults, sizeof got), 0) << "another field changed";
    }
}

TEST_F(NetplayConfig, AddressesKeepAtMost63Characters) {
    const std::string eighty(80, 'a');
    EXPECT_EQ(std::string(with_env("PSX_NET_BIND", eighty.c_str()).bind), eighty.substr(0, 63));
    EXPECT_EQ(std::string(with_env("PSX_NET_PEER", "10.0.0.2:7000").peer), "10.0.0.2:7000");
    EXPECT_EQ(std::string(with_env("PSX_NET_BIND", "").bind), "0.0.0.0:7777");
}

int rollback_forbidden() { return 0; }
int rollback_allowed() { return 1; }

TEST_F(NetplayConfig, TheRollbackQueryDecidesTheModeLast) {
    struct Case {
        PsxNetplayRollbackQuery query;
        const char* mode;
        int32_t expected;
    };
    const Case cases[] = {
        {nullptr, "rb", PSX_NET_MODE_ROLLBACK},  // without a query rollback is allowed
        {rollback_allowed, "rollback", PSX_NET_MODE_ROLLBACK},
        {rollback_forbidden, "rb", PSX_NET_MODE_DELAY},
        {rollback_forbidden, "delay", PSX_NET_MODE_DELAY},
    };
    for (const Case& c : cases) {
        psx_netplay_set_rollback_query(c.query);
        EXPECT_EQ(with_env("PSX_NET_MODE", c.mode).mode, c.expected) << c.mode;
    }
    psx_netplay_set_rollback_query(rollback_forbidden);
    PsxNetplayConfig config;
    psx_netplay_config_defaults(&config)->mode = PSX_NET_MODE_ROLLBACK;
    psx_netplay_apply_env(&config);
    EXPECT_EQ(config.mode, PSX_NET_MODE_DELAY) << "a mode set before the overrides is brought back too";
}

// The host installs the mod runtime's answer, so a title profile without rollback holds the mode.
TEST_F(NetplayConfig, ATitleProfileWithoutRollbackBringsTheModeBack) {
    static const DEZEvuNetplayProfile profile = {"quarrel.netplay", "quarrel-1", 0, 1, 0, 0, nullptr, nullptr, 0,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 0, 0, 2, nullptr};
    psx_netplay_set_rollback_query(psx_mod_netplay_rollback_supported);
    EXPECT_EQ(with_env("PSX_NET_MODE", "rb").mode, 1) << "without a profile rollback is allowed";
    ASSERT_EQ(psx_mod_register_netplay_profile(&profile), 1);
    EXPECT_EQ(with_env("PSX_NET_MODE", "rb").mode, 0);
}

TEST_F(NetplayConfig, LobbyAddressIsTheVariableOrAWebSocketOnPort8765) {
    const std::string builtin = psx_lobby_default_url();
    EXPECT_EQ(builtin.rfind("ws://", 0), 0u);
    EXPECT_EQ(builtin.substr(builtin.size() - 5), ":8765");
    testsupport::ScopedEnv env("PSX_NET_LOBBY_URL", "");
    EXPECT_EQ(std::string(psx_lobby_default_url()), builtin);
    env.set("ws://127.0.0.1:9000");
    EXPECT_STREQ(psx_lobby_default_url(), "ws://127.0.0.1:9000");
}

TEST(NetplayPad, Normalisation) {
    struct Case {
        PsxNetPad in;
        PsxNetPad out;
    };
    const Case cases[] = {
        {{0x1234, {1, 2, 3, 4}, 7, 0}, {0x1234, {0x80, 0x80, 0x80, 0x80}, 0, 1}},
        {{0xFFFF, {100, 110, 151, 152}, 1, 0}, {0xFFFF, {100, 128, 128, 152}, 1, 1}},
        {{0xFFFF, {104, 105, 150, 200}, 2, 1}, {0xFFFF, {104, 128, 128, 200}, 2, 1}},
        {{0xFFFF, {120, 120, 120, 120}, 3, 0}, {0xFFFF, {128, 120, 120, 120}, 3, 1}},
    };
    for (const Case& c : cases) {
        PsxNetPad pad = c.in;
        ASSERT_EQ(psx_netplay_normalize_pad(&pad), &pad);
        EXPECT_EQ(std::memcmp(&pad, &c.out, sizeof pad), 0) << int(c.in.type);
    }
    EXPECT_EQ(psx_netplay_normalize_pad(nullptr), nullptr);
}

TEST(NetplayPad, ReleaseGivesPort1ItsSessionStartState) {
    sio_init();
    sio_set_pad_state_slot(0, 0x0000);
    sio_set_pad_sticks(0, 1, 2, 3, 4);
    psx_netplay_release_pads();
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFF);
    uint8_t sticks[4];
    sio_get_pad_sticks(0, sticks);
    EXPECT_EQ(sticks[0], 0x80);
    EXPECT_EQ(sticks[3], 0x80);
    sio_init();
}

}  // namespace

}  // namespace netplay_config_test
