// The mod runtime's services as the product registers them: the scheduler's escapes clear its
// function-entry context, and its host-output scope holds the guest clock scale gate.
#include <gtest/gtest.h>

#include "frontend/game_run/mod_state_start.h"
#include "mods/runtime/guest_access.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock_scale.h"
#include "runtime/clock/scheduler.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/interrupts.h"
#include "state/netplay_digest.h"
#include "state/savestates/mod_snapshot_hooks.h"
#include "tests/runtime/clock/word_ram.h"

namespace mod_state_start_test {

namespace {

// The guest: its first dispatch escapes to another PC, its second asks for the lobby. Steps
// long-jump out of the dispatch, so they are plain functions with nothing to destroy.
void escaping_dispatch(CPUState*, uint32_t pc) {
    if (pc == 0x80010000) psx_scheduler_resume_at(0x80020000);
    if (pc == 0x80020000) psx_request_return_to_lobby();
}

const PsxBiosImage kImage = {};
const PsxBiosBackend kBackend = {&kImage, escaping_dispatch, nullptr, nullptr, 0, nullptr, 0, nullptr};

class ModStateStart : public ::testing::Test {
protected:
    void SetUp() override { mod_state_register_runtime(); }
    void TearDown() override {
        const ModHookContext cleared = {};
        mod_runtime_function_entry_context_restore(&cleared);
        g_mod_host_output_depth = 0;
        psx_exception_set_hooks(nullptr);
        state_set_mod_snapshot_hooks(nullptr);
        netplay_digest_set_title_provider(nullptr, nullptr);
        psx_scheduler_reset_for_test();
        psx_guest_cycle_scale_reset_for_test();
    }
};

TEST_F(ModStateStart, AnEscapeClearsTheFunctionEntryContext) {
    CPUState cpu = {};
    wordram::attach(cpu);
    psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
    ModHookContext inside = {};
    inside.function_entry_depth = 2;
    inside.replacement_depth = 1;
    inside.current_cpu = &cpu;
    mod_runtime_function_entry_context_restore(&inside);
    psx_bios_activate(&kBackend);
    cpu.pc = 0x80010000;
    psx_scheduler_run(&cpu);
    psx_irq_set_cause_ptr(nullptr);
    ModHookContext after;
    mod_runtime_function_entry_context_save(&after);
    EXPECT_EQ(after.function_entry_depth, 0u);
    EXPECT_EQ(after.replacement_depth, 0u);
    EXPECT_EQ(after.current_cpu, nullptr);
}

TEST_F(ModStateStart, TheGateRefusesModsInsideAHostOutputScope) {
    PSXZorvV4::runtime_mods().netplay_view = true;
    g_mod_host_output_depth = 1;
    EXPECT_EQ(psx_mod_set_guest_cycle_scale_gate(1), 0);
    g_mod_host_output_depth = 0;
    EXPECT_EQ(psx_mod_set_guest_cycle_scale_gate(1), 1);
    PSXZorvV4::runtime_mods().netplay_view = false;
}

}  // namespace

}  // namespace mod_state_start_test
