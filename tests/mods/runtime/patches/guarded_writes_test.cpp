// Guarded main-executable writes: applied at the guest EXE's first dispatch when every guard
// matches, and after a savestate load only for a plan that was not rejected.
#include <gtest/gtest.h>

#include "guest/modhooks.h"
#include "mods/runtime/patches/guarded_writes.h"
#include "tests/mods/runtime/mod_run_fixture.h"
#include "mods/runtime/plugin_registry.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/memory/memory.h"
#include "runtime/mod_guest_hooks.h"

namespace guarded_writes_test {

using namespace PSXZorvV4;
using modtest::ModRun;

namespace {

std::vector<uint8_t> le(uint32_t word) {
    return {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
}

ModResolution::Write write(uint32_t address, uint32_t expected, uint32_t value) {
    ModResolution::Write w;
    w.address = address;
    w.expected = le(expected);
    w.bytes = le(value);
    return w;
}

struct GuardedWrites : ModRun {
    uint32_t word = 0;  // modhooks_patched_word
    uint32_t add = 0;   // modhooks_add, a second patch site
    void SetUp() override {
        ModRun::SetUp();
        if (IsSkipped()) return;
        const std::vector<uint32_t> stock = stock_run();
        word = stock[MODHOOKS_PATCHED_ADDR];
        add = stock[MODHOOKS_ADD_ADDR];
        ASSERT_EQ(stock[MODHOOKS_PATCHED], MODHOOKS_STOCK_WORD);
    }
};

TEST_F(GuardedWrites, AppliedAtTheFirstDispatchOfTheEntry) {
    use_plan({}, {write(word, MODHOOKS_STOCK_WORD, 0xCAFEF00Du)});
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_modhooks()[MODHOOKS_PATCHED], 0xCAFEF00Du);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("psxzorv: applied mod plan " + std::string(64, 'f')),
              std::string::npos);
    EXPECT_TRUE(runtime_mods().main_writes_decided);
}

// The dispatch hook acts only at the entry (any segment) of an initialised runtime that has not
// decided yet; it then disarms itself. Any other dispatch leaves RAM, the decision and the arming.
TEST_F(GuardedWrites, TheDispatchHookActsOnlyAtTheUndecidedEntry) {
    const struct {
        const char* name;
        uint32_t target;
        bool initialized, decided;
        bool applied;
    } cases[] = {
        {"entry", 0x80010000u, true, false, true},
        {"entry, kuseg", 0x00010000u, true, false, true},
        {"entry, kseg1", 0xA0010000u, true, false, true},
        {"another address", 0x80010004u, true, false, false},
        {"the zero vector", 0x80000000u, true, false, false},
        {"entry, not initialised", 0x80010000u, false, false, false},
        {"entry, decided already", 0x80010000u, true, true, false},
    };
    for (const auto& c : cases) {
        use_plan({}, {write(word, MODHOOKS_STOCK_WORD, 0xCAFEF00Du)});
        psx_write_word(word, MODHOOKS_STOCK_WORD);
        RuntimeMods& mods = runtime_mods();
        mods.initialized = c.initialized;
        mods.main_writes_decided = c.decided;
        testing::internal::CaptureStdout();
        ASSERT_NE(g_psx_mod_guest_hooks.on_dispatch, nullptr) << c.name;
        g_psx_mod_guest_hooks.on_dispatch(c.target);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(psx_read_word(word), c.applied ? 0xCAFEF00Du : MODHOOKS_STOCK_WORD) << c.name;
        EXPECT_EQ(mods.main_writes_decided, c.applied || c.decided) << c.name;
        EXPECT_EQ(g_psx_mod_guest_hooks.on_dispatch == nullptr, c.applied) << c.name;
        mods.initialized = true;
    }
}

TEST_F(GuardedWrites, AGuardFailingOnTheSecondWriteAppliesNone) {
    const uint32_t add_word = psx_read_word(add);
    use_plan({}, {write(word, MODHOOKS_STOCK_WORD, 0xCAFEF00Du), write(add, add_word ^ 0x100u, 0)});
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_modhooks()[MODHOOKS_PATCHED], MODHOOKS_STOCK_WORD);
    char expected[160];
    std::snprintf(expected, sizeof expected, "rejected at 0x%08X (expected-byte guard failed; booting unmodified)",
                  add + 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(expected), std::string::npos);
}

TEST_F(GuardedWrites, SparseFieldsAndUnguardedWrites) {
    ModResolution::Write sparse;
    sparse.address = word;
    sparse.fields = {{1, {0xAA}}, {3, {0xBB}}};
    use_plan({}, {sparse});
    EXPECT_EQ(run_modhooks()[MODHOOKS_PATCHED], 0xBB22AA44u);
}

TEST_F(GuardedWrites, SavestateLoadReappliesAnAcceptedPlanAndRunsSavestateCallbacks) {
    static int callbacks = 0;
    callbacks = 0;
    psx_mod_register_savestate_plugin("saver", [] { ++callbacks; });
    use_plan({"saver"}, {write(word, MODHOOKS_STOCK_WORD, 0xCAFEF00Du)});
    run_modhooks();
    psx_write_word(word, MODHOOKS_STOCK_WORD);  // the loaded state holds the stock word
    mod_runtime_on_savestate_loaded();
    EXPECT_EQ(psx_read_word(word), 0xCAFEF00Du);
    EXPECT_EQ(callbacks, 1);
}

TEST_F(GuardedWrites, SavestateLoadNeverForcesARejectedPlanIntoRam) {
    use_plan({}, {write(word, 0x0BADBEEFu, 0xCAFEF00Du)});
    testing::internal::CaptureStderr();
    run_modhooks();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(psx_read_word(word), MODHOOKS_STOCK_WORD);
    mod_runtime_on_savestate_loaded();
    EXPECT_EQ(psx_read_word(word), MODHOOKS_STOCK_WORD);
}

TEST_F(GuardedWrites, SavestateBeforeTheFirstDispatchChecksTheLoadedBytes) {
    const auto loaded = [&](uint32_t held, uint32_t expect_after, bool decided) {
        use_plan({}, {write(word, MODHOOKS_STOCK_WORD, 0xCAFEF00Du)});
        psx_write_word(word, held);
        testing::internal::CaptureStderr();
        mod_runtime_on_savestate_loaded();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(psx_read_word(word), expect_after);
        EXPECT_EQ(runtime_mods().main_writes_decided, decided);
    };
    loaded(MODHOOKS_STOCK_WORD, 0xCAFEF00Du, true);
    loaded(0xCAFEF00Du, 0xCAFEF00Du, true);  // saved after the writes
    loaded(0x12345678u, 0x12345678u, false);
}

TEST_F(GuardedWrites, NetplayViewLoadChangesNothing) {
    use_plan({}, {write(word, MODHOOKS_STOCK_WORD, 0xCAFEF00Du)});
    runtime_mods().netplay_view = true;
    psx_write_word(word, MODHOOKS_STOCK_WORD);
    mod_runtime_on_savestate_loaded();
    EXPECT_EQ(psx_read_word(word), MODHOOKS_STOCK_WORD);
}

}  // namespace

}  // namespace guarded_writes_test
