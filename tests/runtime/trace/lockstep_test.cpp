// Block and function lockstep: what translated code did between two leaders, or from a function's
// entry to its exit, is replayed by the interpreter from the snapshot; the first divergence and
// the skip counters are reported as JSON.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/interpreter/interp.h"
#include "runtime/memory/memory.h"
#include "runtime/trace/lockstep.h"
#include "runtime/trace/lockstep_windows.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace lockstep_test {

namespace {

constexpr uint32_t kCode = 0x80010000u;
constexpr uint32_t kData = 0x80080000u;
constexpr uint32_t kReturn = 0x80010100u;

// lw t0, 0x100(a0); nop; addiu v0, t0, 1; sw v0, 0x104(a0); jr ra; nop
constexpr uint32_t kProgram[] = {0x8C880100u, 0x00000000u, 0x25020001u, 0xAC820104u, 0x03E00008u, 0x00000000u};
constexpr uint32_t kBlockEnd = kCode + 16;

std::string block_json() {
    char text[4096];
    ls_get_diverge_json(text, sizeof text);
    return text;
}

std::string func_json() {
    char text[4096];
    ls_get_func_json(text, sizeof text);
    return text;
}

// What translated code of the program does, with the read address and stored value as given.
void translated_body(CPUState& cpu, uint32_t read_offset, uint32_t add) {
    cpu.r[8] = psx_read_word(cpu.r[4] + read_offset);
    cpu.r[2] = cpu.r[8] + add;
    psx_write_word(cpu.r[4] + 0x104, cpu.r[2]);
}

}  // namespace

class Lockstep : public ::testing::Test {
protected:
    void SetUp() override {
        memtest::boot();
        ls_windows_reset();
        for (uint32_t i = 0; i < 6; ++i) psx_write_word(kCode + 4 * i, kProgram[i]);
        psx_write_word(kData + 0x100, 41);
        psx_write_word(kData + 0x108, 99);
        cpu = CPUState{};
        memory_install_cpu_accessors(&cpu);
        cpu.ld_which = 32;
        cpu.read_fudge = 32;
        cpu.r[4] = kData;
        cpu.r[31] = kReturn;
    }
    void TearDown() override { ls_windows_reset(); }
    CPUState cpu;
};

TEST_F(Lockstep, BlockBetweenLeaders) {
    struct Case {
        const char* name;
        uint32_t read_offset;
        uint32_t add;
        const char* expected;  // a part of the report
    };
    const Case cases[] = {
        {"faithful", 0x100, 1, "{\"found\":0,\"kind\":\"none\","},
        {"read elsewhere", 0x108, 1,
         "{\"found\":1,\"kind\":\"read-addr\",\"frame\":0,\"block\":\"0x80010000\",\"pc\":\"0x80010000\","
         "\"addr\":\"0x80080100\",\"interp_expected\":\"0x80080100\",\"compiled_actual\":\"0x80080108\",\"reg\":0,"
         "\"blocks_checked\":1,\"window\":[0,5],\"div_idx\":0,\"trace\":[R4:80080108=00000063,W4:80080104=00000064]}"},
        {"other value", 0x100, 2, "\"kind\":\"write-val\",\"frame\":0,\"block\":\"0x80010000\",\"pc\":\"0x8001000C\","
                                  "\"addr\":\"0x80080104\",\"interp_expected\":\"0x0000002B\",\"compiled_actual\":\"0x0000002A\""},
    };
    for (const Case& c : cases) {
        ls_windows_reset();
        ls_set_window(0, 5);
        CPUState run = cpu;
        ls_at_leader(kCode, &run);
        translated_body(run, c.read_offset, c.add);
        ls_at_leader(kBlockEnd, &run);
        const std::string text = block_json();
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find("\"blocks_checked\":1,"), std::string::npos) << c.name;
        EXPECT_EQ(psx_read_word(kData + 0x104), (c.read_offset == 0x100 ? 41 : 99) + c.add) << "the replay writes no memory";
    }
}

TEST_F(Lockstep, BlockRecordOnlyAndOffWindow) {
    ls_set_window(0, 5);
    ls_set_record_only(1);
    ls_at_leader(kCode, &cpu);
    translated_body(cpu, 0x108, 1);
    ls_at_leader(kBlockEnd, &cpu);
    EXPECT_NE(block_json().find("{\"found\":0,\"kind\":\"none\","), std::string::npos);
    EXPECT_NE(block_json().find("\"blocks_checked\":1,"), std::string::npos);
    ls_windows_reset();
    ls_set_window(3, 5);  // frame 0 lies outside
    ls_at_leader(kCode, &cpu);
    EXPECT_EQ(g_ls_mode, 0);
    EXPECT_NE(block_json().find("\"blocks_checked\":0,"), std::string::npos);
}

TEST_F(Lockstep, FunctionEntryToExit) {
    struct Case {
        const char* name;
        uint32_t add;
        bool overflow;
        const char* expected;
    };
    const Case cases[] = {
        {"faithful", 1, false, "{\"found\":0,\"kind\":\"none\",\"frame\":0,\"entry\":\"0x00000000\""},
        {"v0 off by one", 2, false, "\"kind\":\"write-val\""},
        {"overflow", 1, true, "\"segments_checked\":0,\"skipped_irq\":0,\"skipped_overflow\":1,"},
    };
    for (const Case& c : cases) {
        ls_windows_reset();
        ls_func_set_window(0, 5);
        CPUState run = cpu;
        ls_func_enter(kCode, &run);
        ls_at_leader(kCode, &run);
        if (c.overflow) {
            for (int i = 0; i < 65537; ++i) psx_read_word(kData);
        }
        translated_body(run, 0x100, c.add);
        run.pc = kReturn;
        ls_func_exit(kCode, &run, 1);
        const std::string text = func_json();
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << ": " << text;
    }
}

// The replays run the interpreter on the side: the guest's own record of an unsupported word
// survives them.
TEST_F(Lockstep, ReplaysKeepTheGuestsUnsupportedRecord) {
    const InterpUnsupportedState guest = {1, 0x80123450u, 0x0000DEADu, "guest word", 1};
    interp_unsupported_restore(&guest);
    ls_set_window(0, 5);
    ls_func_set_window(0, 5);
    CPUState run = cpu;
    ls_func_enter(kCode, &run);
    ls_at_leader(kCode, &run);
    translated_body(run, 0x100, 1);
    ls_at_leader(kBlockEnd, &run);
    run.pc = kReturn;
    ls_func_exit(kCode, &run, 1);
    EXPECT_NE(func_json().find("\"segments_checked\":1,"), std::string::npos) << func_json();
    InterpUnsupportedState after{};
    interp_unsupported_save(&after);
    EXPECT_EQ(after.raised, 1);
    EXPECT_EQ(after.pc, 0x80123450u);
    EXPECT_EQ(after.word, 0x0000DEADu);
    EXPECT_STREQ(after.reason, "guest word");
    EXPECT_EQ(after.in_delay_slot, 1);
    const InterpUnsupportedState none = {0, 0, 0, "", 0};
    interp_unsupported_restore(&none);
}

TEST_F(Lockstep, FunctionRegisterDivergence) {
    ls_func_set_window(0, 5);
    CPUState run = cpu;
    ls_func_enter(kCode, &run);
    ls_at_leader(kCode, &run);
    translated_body(run, 0x100, 1);
    run.r[3] = 7;  // a register the program never writes
    run.pc = kReturn;
    ls_func_exit(kCode, &run, 1);
    EXPECT_NE(func_json().find("{\"found\":1,\"kind\":\"gpr\",\"frame\":0,\"entry\":\"0x80010000\",\"pc\":\"0x80010100\","
                               "\"addr\":\"0x00000000\",\"interp_expected\":\"0x00000000\",\"compiled_actual\":\"0x00000007\","
                               "\"reg\":3,\"segments_checked\":1,"),
              std::string::npos)
        << func_json();
}

TEST_F(Lockstep, FunctionSkipsAndConflicts) {
    ls_func_set_window(0, 5);
    ls_func_enter(kCode, &cpu);
    ls_func_enter(kCode, &cpu);  // already armed
    ls_func_exit(kCode + 4, &cpu, 1);  // another entry
    ls_func_enter(kCode, &cpu);
    ls_func_exit(kCode, &cpu, 1);  // no leader: no snapshot
    EXPECT_NE(func_json().find("\"skipped_unhandled\":1,\"skipped_conflict\":2,\"skipped_disabled\":0,"), std::string::npos)
        << func_json();
}

TEST_F(Lockstep, ShadowRecordingIsRefusedWhileABlockIsArmed) {
    ls_set_window(0, 5);
    ls_at_leader(kCode, &cpu);
    EXPECT_EQ(ls_shadow_record_begin(), 0);
    ls_windows_reset();
    EXPECT_EQ(ls_shadow_record_begin(), 1);
    ls_shadow_abort();
}

TEST_F(Lockstep, SuppressionDepthNeverGoesBelowZero) {
    ls_suppress_end();
    EXPECT_EQ(g_ls_suppress_record, 0);
    ls_suppress_begin();
    ls_suppress_begin();
    ls_suppress_end();
    EXPECT_EQ(g_ls_suppress_record, 1);
    ls_suppress_end();
    EXPECT_EQ(g_ls_suppress_record, 0);
}

}  // namespace lockstep_test
