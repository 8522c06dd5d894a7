// A booted bus, a guest CPU and an initialised mod runtime over a scratch mods root, with a plan
// that a test fills by hand; everything is put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/package_store/selection/resolution.h"
#include "runtime/cpu_state.h"
#include "support/machine/guest_machine.h"
#include "support/scratch_dir.h"

namespace modtest {

// Forgets the committed plan and the mods root, leaving the mod runtime uninitialised.
void forget_committed_plan();
// Drops the plan and every registered plugin, leaving the mod runtime uninitialised.
void drop_plan_and_plugins();

struct ModRun : ::testing::Test {
    testsupport::ScratchDir scratch{"mod_run"};
    CPUState cpu{};

    void SetUp() override;
    void TearDown() override;

    // Commits a valid plan by hand: `plugins` in plan order, then `writes`.
    void use_plan(const std::vector<std::string>& plugins, std::vector<PSXZorvV4::ModResolution::Write> writes = {});
    // Loads modhooks and interprets it to its halt; the words of its output buffer after the run.
    std::vector<uint32_t> run_modhooks();
    // modhooks' output from a run without mods (addresses of its functions and data).
    std::vector<uint32_t> stock_run();
};

}  // namespace modtest
