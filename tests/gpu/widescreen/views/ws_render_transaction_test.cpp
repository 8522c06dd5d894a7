// Mod render passes on the OpenGL renderer and a guest machine: a local view draws and keeps its
// picture while RAM, scratchpad, registers, timers, DMA and the GPU state come back unchanged; a
// device read, the watchdog and a thrown exception leave the pass and roll it back; eight faults
// disable passes; device stores are dropped by kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "gpu/backend.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_registers.h"
#include "gpu/memory_hooks.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/render_passes/gl_render_passes.h"
#include "gpu/widescreen/views/ws_render_pass.h"
#include "mods/runtime/hooks/guest_hooks.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/plugin_activation.h"
#include "mods/runtime/plugin_registry.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/clock/clock.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/snapshot_safety.h"
#include "runtime/overlay/overlay_registry.h"
#include "runtime/memory/memory.h"
#include "support/machine/guest_machine.h"
#include "support/scratch_dir.h"
#include "tests/gpu/opengl/gl_session.h"

namespace ws_render_transaction_test {

namespace {

constexpr uint32_t kRamWord = 0x80001000;
constexpr uint32_t kScratch = 0x1F800010;

int netplay_on() { return 1; }

// The colour the scaled surface holds at a VRAM pixel, 0xRRGGBB.
uint32_t surface_rgb(int x, int y) {
    uint8_t px[4] = {};
    gl_read_rect(g_gl.hr_fbo, x * g_gl_scale.surface_scale, y * g_gl_scale.surface_scale, 1, 1, GL_RGBA,
                 GL_UNSIGNED_BYTE, px);
    return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
}

// What the callbacks change: RAM, scratchpad, registers, the native units' nesting, a red fill at
// (32, 32) through GP0 and stores into the SPU and a root counter.
void change_machine(CPUState* cpu) {
    overlay_loader_set_native_nesting(2, 0x00180000u);
    cpu->write_word(kRamWord, 0xDEADBEEF);
    cpu->write_word(kScratch, 0x12345678);
    cpu->r[5] = 0x5555;
    cpu->hi = 77;
    cpu->write_word(0x1F801810, 0x020000FF);
    cpu->write_word(0x1F801810, 0x00200020);
    cpu->write_word(0x1F801810, 0x00200040);
    cpu->write_half(0x1F801C00, 0x1234);
    cpu->write_half(0x1F801100, 0x0042);
}

int draws(CPUState* cpu, void*, uint32_t) {
    change_machine(cpu);
    return 1;
}

int reads_the_drive(CPUState* cpu, void*, uint32_t) {
    change_machine(cpu);
    cpu->read_byte(0x1F801800);
    cpu->r[6] = 1;  // never reached
    return 1;
}

int never_ends(CPUState* cpu, void*, uint32_t) {
    change_machine(cpu);
    for (;;) psx_advance_cycles(4096);
}

int throws(CPUState* cpu, void*, uint32_t) {
    change_machine(cpu);
    throw std::runtime_error("plugin fault");
}

int declines(CPUState*, void*, uint32_t) { return 0; }

// A mod function-entry context of the layout the nesting description reads: entry depth, replacement
// depth, owning plugin, CPU, finished flag.
uint8_t g_mod_context[32];
void save_mod_context(uint8_t context[32]) { std::memcpy(context, g_mod_context, 32); }
void restore_mod_context(const uint8_t context[32]) { std::memcpy(g_mod_context, context, 32); }

// Left through the exit point from inside a host call made for a mod, in a native overlay unit, with
// the mod's function entry raised and owned by another plugin.
int leaves_inside_a_host_call(CPUState* cpu, void*, uint32_t) {
    psx_snapshot_host_call_begin();
    int depth = 0;
    uint32_t entry = 0;
    overlay_loader_native_nesting(&depth, &entry);
    overlay_loader_set_native_nesting(depth + 1, 0x00012340);
    const uint32_t entries = 3;
    const uint64_t owner = 0x5150;
    std::memcpy(g_mod_context, &entries, 4);
    std::memcpy(g_mod_context + 8, &owner, 8);
    cpu->read_byte(0x1F801800);
    return 1;
}

int g_local_view_clears = 0;
void count_local_view_clear() { ++g_local_view_clears; }

class RenderTransactions : public GlSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
        previous_backend_ = gr_backend();
        gr_set_backend(GR_BACKEND_OPENGL);
        GpuHostHooks hooks{};
        hooks.netplay_active = netplay_on;  // local views belong to netplay sessions
        gpu_set_host_hooks(&hooks);
        gl_renderer_set_cpu_auth_dual(1);
        render_pass_reset_session();
        gpu_install_memory_hooks();
        gpu_register_runtime_hooks();
        testsupport::install_guest_cpu(cpu_);
        cpu_.write_word(kRamWord, 0x11111111);
        cpu_.write_word(kScratch, 0x22222222);
        cpu_.r[5] = 5;
    }
    void TearDown() override {
        render_pass_reset_session();
        gl_renderer_pass_force_refuse(0);
        gl_renderer_set_cpu_auth_dual(0);
        gpu_set_host_hooks(nullptr);
        gr_set_backend(previous_backend_);
        stop_renderer();
    }
    int local_view(RenderPassCallback callback) {
        const RenderPassRequest request{16, 0, 0, 0, 320, 240};
        return psx_mod_render_local_view(&cpu_, &request, callback, nullptr);
    }
    RenderPassStats stats() {
        RenderPassStats s{};
        render_pass_get_stats(&s);
        return s;
    }
    // The machine as a pass must leave it.
    void expect_unchanged(uint64_t hash) {
        EXPECT_EQ(render_pass_state_hash(&cpu_), hash);
        EXPECT_EQ(cpu_.read_word(kRamWord), 0x11111111u);
        EXPECT_EQ(cpu_.read_word(kScratch), 0x22222222u);
        EXPECT_EQ(cpu_.r[5], 5u);
        EXPECT_EQ(g_psx_render_pass_active, 0);
        EXPECT_EQ(g_psx_guest_time_frozen, 0);
        int depth = -1;
        uint32_t entry = 1;
        overlay_loader_native_nesting(&depth, &entry);
        EXPECT_EQ(depth, 0) << "the units' nesting";
        EXPECT_EQ(entry, 0u);
        EXPECT_EQ(g_glb.vram[32 * 1024 + 40], 0) << "the CPU copy of VRAM";
    }

    CPUState cpu_{};
    int previous_backend_ = 0;
};

TEST_F(RenderTransactions, ALocalViewKeepsItsPictureAndLeavesTheMachineUnchanged) {
    const uint64_t hash = render_pass_state_hash(&cpu_);
    ASSERT_EQ(psx_mod_render_local_view_status(), 0);
    EXPECT_EQ(local_view(draws), 1);
    expect_unchanged(hash);
    EXPECT_EQ(surface_rgb(40, 40), 0xF80000u) << "the drawn view stays in the scaled surface";
    EXPECT_EQ(surface_rgb(10, 10), 0x000000u);
    const RenderPassStats s = stats();
    EXPECT_EQ(s.local_views, 1u);
    EXPECT_EQ(s.dropped[0], 1u) << "SPU";
    EXPECT_EQ(s.dropped[2], 1u) << "root counter";
    EXPECT_EQ(s.faults, 0u);
}

TEST_F(RenderTransactions, ExitsRollBack) {
    const struct Row {
        const char* label;
        RenderPassCallback callback;
        uint64_t RenderPassStats::*counter;
    } rows[] = {
        {"a read of the CD-ROM drive", reads_the_drive, &RenderPassStats::device_reads},
        {"the guest-cycle watchdog", never_ends, &RenderPassStats::watchdog_overruns},
        {"an exception", throws, &RenderPassStats::faults},
    };
    for (const Row& r : rows) {
        render_pass_reset_session();
        const uint64_t hash = render_pass_state_hash(&cpu_);
        EXPECT_EQ(local_view(r.callback), 0) << r.label;
        expect_unchanged(hash);
        EXPECT_EQ(cpu_.r[6], 0u) << r.label;
        EXPECT_EQ(stats().*r.counter, 1u) << r.label;
        EXPECT_EQ(surface_rgb(40, 40), 0x000000u) << r.label << ": a failed view keeps nothing";
        // The machine runs on: the next view succeeds.
        EXPECT_EQ(psx_mod_render_local_view_status(), 0) << r.label;
    }
    EXPECT_EQ(stats().faults, 1u);
    render_pass_reset_session();
    local_view(reads_the_drive);
    EXPECT_EQ(stats().last_read_address, 0x1F801800u);
    EXPECT_EQ(stats().last_read_width, 1u);
}

TEST_F(RenderTransactions, AnExitInsideAHostCallPutsItsNestingBackAndDescribesIt) {
    const PsxExceptionHooks saved = *psx_exception_hooks();
    PsxExceptionHooks hooks = saved;
    hooks.mod_context_save = save_mod_context;
    hooks.mod_context_restore = restore_mod_context;
    psx_exception_set_hooks(&hooks);
    std::memset(g_mod_context, 0, sizeof g_mod_context);
    const uint32_t one = 1;
    std::memcpy(g_mod_context, &one, 4);  // the pass runs inside one function entry
    uint8_t before[32];
    std::memcpy(before, g_mod_context, sizeof before);
    psx_snapshot_host_call_reset();
    int depth = -1;
    uint32_t entry = 1;
    overlay_loader_native_nesting(&depth, &entry);

    testing::internal::CaptureStderr();
    EXPECT_EQ(local_view(leaves_inside_a_host_call), 0);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(psx_snapshot_host_call_depth(), 0u) << "the host call the pass left is not counted on";
    int depth_after = -1;
    uint32_t entry_after = 1;
    overlay_loader_native_nesting(&depth_after, &entry_after);
    EXPECT_EQ(depth_after, depth);
    EXPECT_EQ(entry_after, entry);
    EXPECT_EQ(std::memcmp(g_mod_context, before, sizeof before), 0) << "the function-entry context";
    // The fault message names what the pass skipped on its way out.
    for (const char* item : {"shard stack +1", "mod entries +2", "mod owner", "host adapter depth 0->1"})
        EXPECT_NE(message.find(item), std::string::npos) << item << " in " << message;
    EXPECT_EQ(message.find("mod completion context"), std::string::npos) << message;
    EXPECT_EQ(stats().nesting_imbalances, 1u);
    psx_exception_set_hooks(&saved);
}

TEST_F(RenderTransactions, ASuccessfulLocalViewClearsNetplaysLocalView) {
    RenderPassHostHooks host{};
    host.local_view_clear = count_local_view_clear;
    render_pass_set_host_hooks(&host);
    g_local_view_clears = 0;
    EXPECT_EQ(local_view(reads_the_drive), 0);
    EXPECT_EQ(g_local_view_clears, 0) << "a failed view leaves it";
    EXPECT_EQ(local_view(draws), 1);
    EXPECT_EQ(g_local_view_clears, 1);
    render_pass_set_host_hooks(nullptr);
}

TEST_F(RenderTransactions, EightFaultsDisablePassesUntilTheNextSession) {
    for (int i = 0; i < 8; ++i) EXPECT_EQ(local_view(reads_the_drive), 0);
    EXPECT_EQ(psx_mod_render_local_view_status(), 3);
    EXPECT_EQ(stats().disabled, 1);
    EXPECT_EQ(local_view(draws), 0);
    EXPECT_EQ(stats().status_refusals, 1u);
    render_pass_reset_session();
    EXPECT_EQ(psx_mod_render_local_view_status(), 0);
}

TEST_F(RenderTransactions, RefusalsBeforeTheCheckpointChangeNothing) {
    RenderPassRequest plain{16, 0, 0, 0, 320, 240};
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &plain, draws, nullptr), 0) << "phase 0";
    plain.phase = 65536;
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &plain, draws, nullptr), 0) << "phase 65536";
    const RenderPassRequest beyond{16, 0, 1000, 0, 100, 16};
    EXPECT_EQ(psx_mod_render_local_view(&cpu_, &beyond, draws, nullptr), 0);
    EXPECT_EQ(stats().argument_failures, 3u);
    EXPECT_STREQ(stats().last_failure.reason, "arguments");
    gl_renderer_pass_force_refuse(1);
    EXPECT_EQ(local_view(draws), 0);
    EXPECT_STREQ(stats().last_failure.reason, "status");
    EXPECT_EQ(stats().last_failure.status, 2);
    gl_renderer_pass_force_refuse(0);
    EXPECT_EQ(local_view(declines), 0);
    EXPECT_EQ(stats().discarded, 1u);
    EXPECT_EQ(stats().faults, 0u) << "a view its callback declined is no fault";
    EXPECT_EQ(cpu_.read_word(kRamWord), 0x11111111u);
}

TEST_F(RenderTransactions, AGuestSpanRunsOnlyInsideAPass) {
    EXPECT_EQ(psx_mod_run_guest_span(&cpu_, 0x80010000, 0x80010010), 0);
    EXPECT_EQ(stats().spans, 0u);
}

TEST_F(RenderTransactions, LocalViewsNeedNetplayAndPlainPassesNeedInterpolation) {
    gpu_set_host_hooks(nullptr);
    EXPECT_EQ(psx_mod_render_local_view_status(), 4);
    EXPECT_EQ(psx_mod_render_pass_status(), 1) << "interpolation is off";
}

constexpr uint32_t kHookedFunction = 0x80012000;
int g_entry_runs = 0;
int g_entry_result = -1;

void finishes_the_function(CPUState* cpu, uint32_t) {
    ++g_entry_runs;
    cpu->r[2] = 42;
    psx_mod_finish_function(cpu);
}

int enters_the_hooked_function(CPUState* cpu, void*, uint32_t) {
    cpu->r[31] = 0x80010100;
    g_entry_result = psx_mod_function_entry(cpu, kHookedFunction);
    return 1;
}

// The plugin's other guest hooks: a guest function, an instruction hook and a load's address hook.
constexpr uint32_t kGuestFunction = 0x0F000010;
constexpr uint32_t kHookedLoad = 0x80012100;
constexpr uint32_t kLoadWord = 0x8C820000;  // lw v0, 0(a0)
int g_guest_function_runs = 0, g_instruction_runs = 0;
int g_guest_function_result = -1;
uint32_t g_effective = 0;

int reaches_the_other_hooks(CPUState* cpu, void*, uint32_t) {
    cpu->r[31] = 0x80010100;
    g_guest_function_result = psx_mod_dispatch_guest_function(cpu, kGuestFunction);
    psx_mod_instruction(cpu, kHookedLoad, kLoadWord);
    g_effective = psx_mod_memory_address(cpu, kHookedLoad, kLoadWord, 0x80020000);
    return 1;
}

// A game plugin's entry hook at kHookedFunction in a netplay match's own view.
class LocalViewEntries : public RenderTransactions {
protected:
    void SetUp() override {
        RenderTransactions::SetUp();
        if (HasFatalFailure()) return;
        using namespace PSXZorvV4;
        mod_clear_plugins_for_tests();
        std::string error;
        ASSERT_TRUE(mod_runtime_initialize(scratch_.path() / "mods", "SLUS-00001", 0x80010000u, "", &error)) << error;
        ASSERT_EQ(psx_mod_register_function_entry_plugin("look", kHookedFunction, finishes_the_function), 1);
        ASSERT_EQ(psx_mod_register_guest_function_plugin("look", kGuestFunction,
                                                         [](CPUState*, uint32_t) { ++g_guest_function_runs; }),
                  1);
        ASSERT_EQ(psx_mod_register_instruction_plugin("look", kHookedLoad, kLoadWord,
                                                      [](CPUState*, uint32_t) { ++g_instruction_runs; }),
                  1);
        ASSERT_EQ(psx_mod_register_memory_address_plugin(
                      "look", kHookedLoad, kLoadWord,
                      [](const CPUState*, uint32_t, uint32_t, uint32_t effective) { return effective + 4; }),
                  1);
        cpu_.write_word(kHookedLoad, kLoadWord);
        ModResolution plan;
        plan.ok = true;
        plan.fingerprint = std::string(64, 'f');
        plan.plugins.push_back({"look", "pkg.look", "feature", true, false, false, false});
        RuntimeMods& mods = runtime_mods();
        mods.plan = std::move(plan);
        mods.plan_committed = true;
        mod_runtime_activate_plugins();
        ASSERT_EQ(g_psx_mod_function_entry_hooks, 1u);
        mods.netplay_view = true;
        g_entry_runs = 0;
        g_entry_result = -1;
        g_guest_function_runs = g_instruction_runs = 0;
        g_guest_function_result = -1;
        g_effective = 0;
    }
    void TearDown() override {
        using namespace PSXZorvV4;
        RuntimeMods& mods = runtime_mods();
        mods.plan = ModResolution{};
        mods.initialized = false;
        mods.plan_committed = false;
        mods.netplay_view = false;
        mod_runtime_activate_plugins();
        clear_function_entry_hooks();
        mod_clear_plugins_for_tests();
        RenderTransactions::TearDown();
    }

    testsupport::ScratchDir scratch_{"local_view_entries"};
};

TEST_F(LocalViewEntries, AGameHookRunsInsideALocalViewAndOnlyHostOutputOutsideIt) {
    cpu_.r[31] = 0x80010100;
    EXPECT_EQ(psx_mod_function_entry(&cpu_, kHookedFunction), 0) << "the match's view feeds host output only";
    EXPECT_EQ(g_entry_runs, 0);
    EXPECT_EQ(local_view(enters_the_hooked_function), 1);
    EXPECT_EQ(g_entry_result, 1) << "inside the pass the game's hook finishes the function";
    EXPECT_EQ(g_entry_runs, 1);
    EXPECT_EQ(psx_mod_local_view_scope(), 0) << "the scope ends with the pass";
    EXPECT_EQ(psx_mod_function_entry(&cpu_, kHookedFunction), 0);
    EXPECT_EQ(g_entry_runs, 1);
}

TEST_F(LocalViewEntries, GuestFunctionsInstructionAndAddressHooksRunOnlyInsideALocalView) {
    const struct Pass {
        const char* name;
        bool local_view;
        int guest_function_result, guest_function_runs, instruction_runs;
        uint32_t effective;
    } passes[] = {
        {"the match's own view", false, 0, 0, 0, 0x80020000},
        {"inside a local-view pass", true, 1, 1, 1, 0x80020004},
        {"the match's own view again", false, 0, 1, 1, 0x80020000},
    };
    for (const Pass& p : passes) {
        SCOPED_TRACE(p.name);
        if (p.local_view) {
            EXPECT_EQ(local_view(reaches_the_other_hooks), 1);
        } else {
            reaches_the_other_hooks(&cpu_, nullptr, 0);
        }
        EXPECT_EQ(g_guest_function_result, p.guest_function_result);
        EXPECT_EQ(g_guest_function_runs, p.guest_function_runs);
        EXPECT_EQ(g_instruction_runs, p.instruction_runs);
        EXPECT_EQ(g_effective, p.effective);
    }
}

}  // namespace

}  // namespace ws_render_transaction_test
