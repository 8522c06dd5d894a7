// Calls out of interpreted code into native code: a JAL or JALR offers its callee to the function
// override hook and then to the overlay loader (overlay_loader_call_native), each once per call; a
// callee run natively hands back to interpretation at the return address, and a callee neither
// takes is interpreted in the same run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/bios/bios_registry.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/crc32.h"
#include "runtime/interpreter/callret_watch.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/func_override.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/overlay/overlay_registry.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tests/runtime/interpreter/interp_fixture.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "tests/runtime/overlay_unit_fixture.h"

namespace interp_native_call_test {

namespace fs = std::filesystem;
using namespace interp_test;

namespace {

constexpr uint32_t kEntry = 0x80010000u;  // the guest function: addiu v0, a0, 1; jr ra; nop
constexpr uint32_t kPhys = 0x00010000u;
constexpr uint32_t kCaller = 0x80030000u;
constexpr uint32_t kReturn = 0x80020000u;
constexpr uint32_t kStack = 0x801FFF00u;
constexpr uint32_t kHash = 0x00C0FFEEu;
const char* const kTitle = "SLUS_00003";
constexpr uint32_t kNative = 100;  // the unit adds 100 where the guest code adds 1

uint64_t misses() {
    uint64_t n = 0;
    for (const auto& table : overlay_registry_stats()->misses)
        for (uint64_t m : table) n += m;
    return n;
}

int g_override_calls = 0;
// Leaves v0 = 7 and takes the call.
int override_takes(CPUState* cpu) {
    ++g_override_calls;
    cpu->r[2] = 7;
    return 1;
}
// Runs the replaced guest function and adds 1000 to its result.
int override_wraps(CPUState* cpu) {
    ++g_override_calls;
    func_override_call_original(cpu);
    cpu->r[2] += 1000;
    return 1;
}

const PsxBiosImage kImage = {0, 0, 0, 0, 0, 524288, 0, 0, "", "interp", 1, 0};
const PsxBiosBackend kBackend = {&kImage, psx_interp_backend_dispatch, psx_interp_backend_dispatch_call, nullptr, 0,
                                 nullptr, 0, nullptr};

// The two interpreters that follow calls: the fallback dispatcher's run and the interpreter-backed
// code module's run.
enum class Route { Dispatcher, Backend };

}  // namespace

class InterpNativeCall : public ::testing::Test {
protected:
    // The cache with the unit, compiled once for the whole suite.
    static const testsupport::ScratchDir& cache() {
        static const testsupport::ScratchDir dir{"interp_native_call"};
        return dir;
    }
    static void SetUpTestSuite() {
        const fs::path gcc = overlayunit::tag_folder(cache().path(), kTitle, "gcc", kHash);
        overlayunit::make_ready_unit_folder(gcc);
        overlayunit::compile_unit(gcc / "00010000_00000001.so",
                                  {"FUNC_ADDR_HEX=80010000", "ADD=" + std::to_string(kNative)});
        ASSERT_TRUE(testsupport::write_text(gcc / "00010000_00000001.ranges",
                                            overlayunit::manifest_text(kEntry, sizeof overlayunit::kGuestCode, overlayunit::guest_code_crc())));
    }
    void SetUp() override {
        memtest::boot();
        dirty_ram_dispatch_reset_for_test();
        saved_floor_ = g_overlay_region_floor;
        g_overlay_region_floor = kPhys;
        std::memcpy(g_psx_ram + kPhys, overlayunit::kGuestCode, sizeof overlayunit::kGuestCode);
        overlay_watch_note_write(kPhys, sizeof overlayunit::kGuestCode);
        overlay_loader_init(cache().path().c_str(), kTitle, kHash);
        overlay_loader_set_diff_mode(0);
        // The function's page is interpreted RAM: a callee no unit runs is interpreted in the same run.
        dirty_ram_mark_executable_range(kPhys, 4096);
        ASSERT_EQ(psx_bios_activate(&kBackend), 1);
        g_override_calls = 0;
    }
    void TearDown() override {
        func_override_reset_package_armed();
        overlay_loader_init("", "", 0);
        overlay_loader_set_native_exec(1);
        g_overlay_region_floor = saved_floor_;
        g_callret_lo = g_callret_hi = 0;
        g_callret_seq = 0;
        psx_bios_registry_reset_for_test();
    }
    // `call` (a JAL to the function, or JALR r8 linking r31) with a0 = 41; then v1 = v0 and a return
    // through r5. The caller's page is interpreted RAM.
    void call(uint32_t call_word, Route route = Route::Dispatcher) {
        load_program(kCaller, {call_word, NOP, R(0x21, 2, 0, 3), R(0x08, 5, 0, 0), NOP});
        dirty_ram_mark_executable_range(kCaller & 0x1FFFFFFFu, 4096);
        init_cpu(cpu);
        cpu.r[4] = 41;
        cpu.r[5] = kReturn;
        cpu.r[8] = kEntry;
        cpu.r[29] = kStack;
        if (route == Route::Dispatcher) {
            ASSERT_EQ(dirty_ram_dispatch(&cpu, kCaller, kReturn), 1);
            EXPECT_EQ(cpu.pc, kReturn);
        } else {
            psx_interp_backend_dispatch_call(&cpu, kCaller, kReturn);
            EXPECT_EQ(cpu.pc, 0u) << "returned";
        }
    }
    CPUState cpu{};
    uint32_t saved_floor_ = 0;
};

TEST_F(InterpNativeCall, ACallRunsTheUnitOnceAndInterpretationGoesOnAtTheReturn) {
    const uint32_t jal = J(0x03, kEntry), jalr = R(0x09, 8, 0, 31);
    struct Case {
        const char* name;
        Route route;
        uint32_t word;
        int native_exec;
        bool stale;  // the guest code no longer matches the unit
        uint32_t v0;
        uint64_t native_calls, misses;
    };
    const Case cases[] = {
        {"JAL, unit matches", Route::Dispatcher, jal, 1, false, 41 + kNative, 1, 0},
        {"JALR, unit matches", Route::Dispatcher, jalr, 1, false, 41 + kNative, 1, 0},
        {"backend JAL, unit matches", Route::Backend, jal, 1, false, 41 + kNative, 1, 0},
        {"backend JALR, unit matches", Route::Backend, jalr, 1, false, 41 + kNative, 1, 0},
        {"native execution off: not asked", Route::Dispatcher, jal, 0, false, 42, 0, 0},
        {"backend, native execution off", Route::Backend, jal, 0, false, 42, 0, 0},
        // Asked once by the call; the callee is then interpreted in the same run, not asked again.
        {"stale unit: one miss", Route::Dispatcher, jal, 1, true, 42, 0, 1},
        {"backend, stale unit: one miss", Route::Backend, jalr, 1, true, 42, 0, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.stale) {
            poke32(kEntry + 8, 0x00000021u);  // addu zero, zero, zero: still a no-op
            overlay_watch_note_write(kPhys + 8, 4);
        }
        overlay_loader_set_native_exec(c.native_exec);
        const uint64_t native = overlay_registry_stats()->native_calls, missed = misses();
        call(c.word, c.route);
        EXPECT_EQ(cpu.r[2], c.v0) << c.name;
        EXPECT_EQ(cpu.r[3], c.v0) << c.name << ": interpretation went on after the call";
        EXPECT_EQ(overlay_registry_stats()->native_calls - native, c.native_calls) << c.name;
        // The dispatcher also asks the loader for the caller it was given, which no unit has.
        const uint64_t entry_miss = c.route == Route::Dispatcher ? 1 : 0;
        EXPECT_EQ(misses() - missed, c.misses + entry_miss) << c.name;
        TearDown();
    }
}

TEST_F(InterpNativeCall, TheCallReturnWatchRecordsANativeCallee) {
    g_callret_lo = kCaller;
    g_callret_hi = kCaller + 4;
    call(R(0x09, 8, 0, 31));
    ASSERT_EQ(g_callret_seq, 1u);
    // The unit leaves pc at the return address: interpretation stops and goes on from there.
    EXPECT_EQ(g_callret_ring[0].outcome, 0x108u);
    EXPECT_EQ(g_callret_ring[0].pc_after, kCaller + 8);
    EXPECT_EQ(g_callret_ring[0].v0_after, 41 + kNative);
}

TEST_F(InterpNativeCall, AnOverrideTakesTheCallBeforeTheUnit) {
    ASSERT_EQ(func_override_add_package("takes", kEntry, override_takes, nullptr, 0, 0), 0);
    func_override_install();
    g_callret_lo = kCaller;
    g_callret_hi = kCaller + 4;
    call(R(0x09, 8, 0, 31));
    EXPECT_EQ(g_override_calls, 1);
    EXPECT_EQ(cpu.r[3], 7u);
    EXPECT_EQ(overlay_registry_stats()->native_calls, 0u);
    EXPECT_EQ(g_callret_ring[0].outcome, 6u) << "the contract held and interpretation went on";
}

TEST_F(InterpNativeCall, AnOverrideRunsTheOriginalOnce) {
    overlay_loader_set_native_exec(0);
    ASSERT_EQ(func_override_add_package("wraps", kEntry, override_wraps, nullptr, 0, 0), 0);
    func_override_install();
    call(J(0x03, kEntry), Route::Backend);
    EXPECT_EQ(g_override_calls, 1);
    EXPECT_EQ(cpu.r[3], 42u + 1000u);
}

TEST_F(InterpNativeCall, AGuardMissIsCountedOncePerCall) {
    const uint32_t guard = 0x12345678u;  // not the function's first word
    ASSERT_EQ(func_override_add_package("guarded", kEntry, override_takes, &guard, 1, 0), 0);
    func_override_install();
    overlay_loader_set_native_exec(0);
    call(J(0x03, kEntry), Route::Dispatcher);
    EXPECT_EQ(cpu.r[3], 42u) << "the guest function ran";
    call(J(0x03, kEntry), Route::Backend);
    EXPECT_EQ(cpu.r[3], 42u);
    EXPECT_EQ(g_override_calls, 0);
    uint64_t calls = 0, guard_misses = 0;
    uint32_t address = 0, guarded = 0;
    int32_t credit = 0;
    ASSERT_EQ(func_override_get_ex(0, nullptr, 0, &address, &calls, &guard_misses, &guarded, &credit), 1);
    EXPECT_EQ(guard_misses, 2u);
}

}  // namespace interp_native_call_test
