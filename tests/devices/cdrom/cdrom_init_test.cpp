// Drive initialisation: the power-on state and the environment's model settings, with the
// settings that end the process.
#include "cdrom_fixture.h"

#include <cstdlib>

namespace cdrom_init_test {

namespace {

using namespace cdtest;
using B = std::vector<uint8_t>;

class CdromInit : public Drive {
protected:
    void SetUp() override { clear_env(); }
    void TearDown() override {
        clear_env();
        Drive::TearDown();
    }
    static void clear_env() {
        unset_model_variables();
    }
    disc_test::ScratchDir dir;
};

TEST_F(CdromInit, WithoutADiscTheDriveAnswersShellOpen) {
    boot(nullptr);
    CdromDebugSnapshot s;
    cdrom_debug_snapshot(&s);
    EXPECT_EQ(s.irq_enable, 0x1F);
    EXPECT_EQ(s.disc_present, 0);
    EXPECT_EQ(s.delivered_lba, -1);
    EXPECT_EQ(s.last_kind, 255);
    EXPECT_EQ(cdrom_get_setloc_lba(), -1);
    EXPECT_EQ(ask(0x01).bytes, B({0x10}));
    EXPECT_EQ(ask(0x1A).bytes, B({0x10}));
    EXPECT_EQ(wait_raise().kind, 5);
    EXPECT_EQ(response(), B({0x18, 0x80}));
}

TEST_F(CdromInit, InitKeepsTheHostSettingsAndClosesThePreviousDisc) {
    boot_standard();
    cdrom_set_game_speed(4);
    cdrom_set_instant_rate(64);
    cdrom_set_speed(0);
    ask(0x0E, {0x80});
    cdrom_init(nullptr);
    EXPECT_EQ(cdrom_get_speed(), 1) << "the boot runs at real speed";
    EXPECT_EQ(cdrom_get_game_speed(), 4);
    EXPECT_EQ(cdrom_get_instant_rate(), 64);
    EXPECT_EQ(cdrom_has_disc(), 0) << "no path: no disc";
    EXPECT_EQ(ask(0x0F).bytes, B({0x10, 0x00, 0x00, 0x00, 0x00})) << "mode back to 0";
    cdrom_notify_game_started();
    EXPECT_EQ(cdrom_get_speed(), 4);
    const CdromTraceRecord* ring = nullptr;
    cdrom_init(discs()->standard.cue.c_str());
    ASSERT_EQ(cdrom_debug_get_trace(&ring), 1u) << "the trace restarts with the initialisation";
    EXPECT_EQ(ring[0].kind, 'N');
    EXPECT_EQ(ring[0].a, 1);
}

TEST_F(CdromInit, AnImageThatCannotBeOpenedLeavesNoDisc) {
    boot(dir.file("missing.cue").c_str());
    EXPECT_EQ(cdrom_has_disc(), 0);
    EXPECT_EQ(ask(0x01).bytes, B({0x10}));
}

struct Accepted {
    const char* variable;
    const char* value;
};

TEST_F(CdromInit, AcceptedModelValuesKeepTheDefaultDrive) {
    for (const Accepted& a : {Accepted{"PSX_CD_FIRMWARE_MODEL", "default"}, Accepted{"PSX_CD_FIRMWARE_MODEL", ""},
                              Accepted{"PSX_CD_XA_EOF_MODEL", "octoshock-2.2.2"},
                              Accepted{"PSX_CD_COLD_STATUS_MODEL", "default"},
                              Accepted{"PSX_CD_READ_START_MODEL", "foo"},
                              Accepted{"PSX_CD_TRAY_MODEL", "octoshock-2.10"}}) {
        SCOPED_TRACE(std::string(a.variable) + "=" + a.value);
        setenv(a.variable, a.value, 1);
        boot(nullptr);
        EXPECT_EQ(ask(0x19, {0x20}).bytes, B({0x94, 0x09, 0x19, 0xC0}));
        unsetenv(a.variable);
    }
    setenv("PSX_CD_FIRMWARE_MODEL", "octoshock-2.2.2", 1);
    boot(nullptr);
    EXPECT_EQ(ask(0x19, {0x20}).bytes, B({0x97, 0x01, 0x10, 0xC2}));
}

struct Refused {
    std::vector<std::pair<const char*, std::string>> env;
    const char* message;
};

TEST_F(CdromInit, InvalidModelSettingsEndTheProcessWithStatusTwo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string tape = dir.file("tape.bin");
    const std::string longer = dir.file("longer.bin");
    const std::string other = dir.file("other.bin");
    disc_test::write_file(tape, tape_bytes({1, 2, 3}));
    disc_test::write_file(longer, tape_bytes({1, 2, 3, 4}));
    disc_test::write_file(other, tape_bytes({9, 2, 3, 4}));
    const std::vector<std::pair<const char*, std::string>> clock = {
        {"PSX_CD_TOC_SEEK_MODEL", "octoshock-2.2.2"},
        {"PSX_CD_EXPLICIT_SEEK_MODEL", "octoshock-2.2.2"},
        {"PSX_CD_READ_START_MODEL", "octoshock-2.2.2-pipeline"},
        {"PSX_CD_SOURCE_CLOCK_TAPE", tape}};
    auto with_clock = [&](std::vector<std::pair<const char*, std::string>> more) {
        more.insert(more.begin(), clock.begin(), clock.end());
        return more;
    };
    const Refused cases[] = {
        {{{"PSX_CD_FIRMWARE_MODEL", "octoshock-2.2"}}, "\\[CDROM\\] Unsupported PSX_CD_FIRMWARE_MODEL=octoshock-2.2"},
        {{{"PSX_CD_EXPLICIT_SEEK_MODEL", "x"}}, "\\[CDROM\\] Unsupported PSX_CD_EXPLICIT_SEEK_MODEL=x"},
        {{{"PSX_CD_DRIVE_MODEL", "nymashock-1.29.0"}}, "\\[CDROM\\] PSX_CD_DRIVE_MODEL needs the source clock tape"},
        {{{"PSX_CD_DRIVE_MODEL", "octoshock-9"}}, "\\[CDROM\\] Unsupported PSX_CD_DRIVE_MODEL=octoshock-9"},
        {{{"PSX_CD_INIT_DRAW_ORDER", "floor-first"}}, "\\[CDROM\\] PSX_CD_INIT_DRAW_ORDER needs PSX_CD_DRIVE_MODEL"},
        {with_clock({{"PSX_CD_DRIVE_MODEL", "octoshock-2.7"}, {"PSX_CD_INIT_DRAW_ORDER", "random"}}),
         "\\[CDROM\\] Unsupported PSX_CD_INIT_DRAW_ORDER=random"},
        {{{"PSX_CD_CDDA_MODEL", "octoshock-2.3"}}, "\\[CDROM\\] Invalid source CDDA model or missing clock"},
        {with_clock({{"PSX_CD_CDDA_MODEL", "octoshock-2.4"}}), "\\[CDROM\\] Invalid source CDDA model or missing clock"},
        {{{"PSX_CD_SOURCE_CLOCK_TAPE", tape}},
         "\\[CDROM\\] Source clock needs a valid tape, source seek models and source pipeline"},
        {with_clock({{"PSX_CD_SOURCE_CLOCK_TAPE", dir.file("absent.bin")}}),
         "\\[CDROM\\] Source clock needs a valid tape, source seek models and source pipeline"},
        {{{"PSX_CD_SOURCE_CLOCK_TAPE_EXTENSION", longer}},
         "\\[CDROM\\] Source clock extension must preserve the entire original tape prefix"},
        {with_clock({{"PSX_CD_SOURCE_CLOCK_TAPE_EXTENSION", other}}),
         "\\[CDROM\\] Source clock extension must preserve the entire original tape prefix"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.message);
        for (const auto& [name, value] : c.env) setenv(name, value.c_str(), 1);
        EXPECT_EXIT(cdrom_init(nullptr), ::testing::ExitedWithCode(2), c.message);
        clear_env();
    }
    // A complete clock with its extension and a drive model is accepted.
    for (const auto& [name, value] : with_clock({{"PSX_CD_SOURCE_CLOCK_TAPE_EXTENSION", longer},
                                                 {"PSX_CD_DRIVE_MODEL", "nymashock-1.32.1"},
                                                 {"PSX_CD_INIT_DRAW_ORDER", "jitter-first"},
                                                 {"PSX_CD_CDDA_MODEL", "octoshock-2.3"}})) {
        setenv(name, value.c_str(), 1);
    }
    boot(nullptr);
    EXPECT_EQ(ask(0x01).bytes, B({0x10}));
}

}  // namespace

}  // namespace cdrom_init_test
