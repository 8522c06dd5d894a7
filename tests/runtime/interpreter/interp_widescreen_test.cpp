// The interpreter's widescreen hooks on a guest program: with a widescreen table for its compare
// sites exactly those sites widen; without one every instruction keeps its plain result.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/gpu_registers.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_title_config.h"
#include "guest/guest.h"
#include "guest/video/wscull.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_ws.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "support/machine/guest_machine.h"

namespace interp_widescreen_test {

namespace {

using testsupport::guest_word;

class InterpWidescreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
        memtest::boot();
        gpu_ws_reset();
        testsupport::install_guest_cpu(cpu);
        program = testsupport::load_guest_program("wscull");
        ASSERT_NE(program.entry, 0u);
        // A 320-pixel display; the camera looks along +Z.
        gpu_write_gp1(0x08000001);
        gpu_write_gp1(0x06000000 | 0xC60u << 12 | 0x260);
        psx_write_half(WSCULL_FORWARD_ADDR + 2, 4096);
    }
    void TearDown() override { gpu_ws_reset(); }

    // The address of the first text word equal to `word`.
    uint32_t site_of(uint32_t word) {
        for (uint32_t a = program.base; a < program.base + program.size; a += 4)
            if (guest_word(a) == word) return a;
        ADD_FAILURE() << std::hex << "no word " << word;
        return 0;
    }

    void configure_sites() {
        const uint32_t slti = site_of(WSCULL_SLTI_WORD), slt = site_of(WSCULL_SLT_WORD);
        const uint32_t bltz = site_of(WSCULL_BLTZ_WORD), cone = site_of(WSCULL_CONE_WORD);
        gpu_ws_set_explicit_cull_sites(nullptr, 0, &slti, 1, nullptr, 0);
        const int32_t forced = 1;
        const uint32_t slt_word = WSCULL_SLT_WORD;
        gpu_ws_set_cull_keep_sites(&slt, &slt_word, &forced, 1);
        gpu_ws_set_branch_cull_sites(&bltz, 1, nullptr, 0, nullptr, 0);
        const uint32_t cone_word = WSCULL_CONE_WORD;
        const int32_t threshold = 724, object = 16, x = 17, z = 18, y = 19;
        const uint8_t guard = 0;
        gpu_ws_set_aspect_cone(&cone, &cone_word, &threshold, &object, &x, &z, &y, &guard, 1, WSCULL_FORWARD_ADDR,
                               nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
    }

    std::vector<uint32_t> run() {
        testsupport::step_guest_to_done(cpu, program, 100000);
        EXPECT_EQ(guest_word(GUEST_RESULT_ADDR), 4u);
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < 4; ++i) out.push_back(guest_word(GUEST_BUFFER_ADDR + 4 * i));
        return out;
    }

    CPUState cpu;
    testsupport::GuestProgram program;
};

TEST_F(InterpWidescreen, WithoutATableEveryInstructionIsPlain) {
    EXPECT_EQ(g_interp_ws, nullptr);
    EXPECT_EQ(run(), (std::vector<uint32_t>{0, 0, 1, 1}));
}

TEST_F(InterpWidescreen, TablesWithoutAMarginChangeNothing) {
    configure_sites();
    EXPECT_NE(g_interp_ws, nullptr);
    EXPECT_EQ(run(), (std::vector<uint32_t>{0, 0, 1, 1}));
}

TEST_F(InterpWidescreen, TheConfiguredSitesWidenAtSixteenByNine) {
    configure_sites();
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 1);
    // 350 < 320 + 53; the keep site's forced 1; -40 is inside the left margin; the object at
    // 1200 lies inside the widened cone.
    EXPECT_EQ(run(), (std::vector<uint32_t>{1, 1, 0, 0}));
}

TEST_F(InterpWidescreen, SitesElsewhereLeaveTheProgramPlain) {
    const uint32_t elsewhere = site_of(WSCULL_SLTI_WORD) + 4;
    gpu_ws_set_explicit_cull_sites(nullptr, 0, &elsewhere, 1, nullptr, 0);
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(run(), (std::vector<uint32_t>{0, 0, 1, 1}));
}

TEST_F(InterpWidescreen, AutomaticBackdropWithoutATitleCameraLeavesTheProgramPlain) {
    gpu_ws_set_auto_hooks(0, 1);
    EXPECT_NE(g_interp_ws, nullptr);
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 2);  // native wide on a wide frame: backdrop preloading applies
    EXPECT_EQ(run(), (std::vector<uint32_t>{0, 0, 1, 1}));
}

TEST_F(InterpWidescreen, KeepRuleAndClipEdgeHelpers) {
    EXPECT_EQ(ws_branch_keep(0x80010000u, 1), 1);
    const uint32_t keep = 0x80010000u;
    gpu_ws_set_branch_cull_sites(nullptr, 0, nullptr, 0, &keep, 1);
    EXPECT_EQ(ws_branch_keep(0x80010000u, 1), 1);  // margin 0: still taken
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(ws_branch_keep(0xA0010000u, 1), 0);
    EXPECT_EQ(dirty_ram_bltz_taken(0x80010004u, 0x04800002u, uint32_t(-40)), 1);
    EXPECT_EQ(sxy_fold_word(0x00900000u), 0xFFFFFFFFu);
}

int g_recognitions = 0;
int count_recognition(const uint32_t*, int) { return ++g_recognitions, 1; }

// Automatic recognition looks at a site once, and again only when code was written or its word changed.
TEST(InterpWsRecognition, RecognisesAgainAfterACodeWriteOrAChangedWord) {
    memtest::boot();
    InterpWsHooks hooks{};
    hooks.func_has_screen_cull = count_recognition;
    const InterpWsHooks* const installed = g_interp_ws;
    interp_ws_install(&hooks);
    g_recognitions = 0;
    ++g_dirty_ram_code_gen;  // no answer cached by an earlier test holds
    const uint32_t pc = 0x80010000;
    psx_write_word(pc, 0x28410140);  // slti at, v0, 320
    struct Step {
        const char* what;
        void (*change)();
        int recognitions;
    } steps[] = {
        {"first look", [] {}, 1},
        {"cached", [] {}, 1},
        {"code written elsewhere", [] { ++g_dirty_ram_code_gen; }, 2},
        {"cached again", [] {}, 2},
        {"the word changed", [] { psx_write_word(0x80010000, 0x28410280); }, 3},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(ws_cull_site(pc), 1) << step.what;
        EXPECT_EQ(g_recognitions, step.recognitions) << step.what;
    }
    interp_ws_install(installed);
}

}  // namespace

}  // namespace interp_widescreen_test
