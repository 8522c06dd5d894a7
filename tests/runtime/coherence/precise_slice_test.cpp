// Precise slices: the switches, the decision at a block's entry, the run that delivers interrupts
// at exact instruction boundaries and hands back at the first dispatchable PC, the checkpoint
// resume and the diagnostics file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/runtime/interpreter/interp_machine_fixture.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/scheduler.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/coherence/precise_slice.h"
#include "runtime/coherence/slice_bound.h"
#include "runtime/coherence/slice_diag.h"
#include "runtime/device_service.h"
#include "runtime/dma/dma_source.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/interpreter/interp_checkpoint.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "runtime/mod_guest_hooks.h"
#include "runtime/pst_writer.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace precise_slice_test {

using namespace interp_test;

namespace {

constexpr uint32_t kHandler = 0x80012000u;
constexpr uint32_t kTarget = 0x80010400u;
constexpr uint32_t kFar = 0x80010800u;

enum : uint32_t { ZERO = 0, T0 = 8, T1 = 9, S0 = 16, K0 = 26, K1 = 27 };

uint32_t addiu(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x09, rs, rt, imm); }
uint32_t lui(uint32_t rt, uint32_t imm) { return I(0x0F, 0, rt, imm); }
uint32_t lw(uint32_t rt, uint32_t off, uint32_t base) { return I(0x23, base, rt, off); }
uint32_t sw(uint32_t rt, uint32_t off, uint32_t base) { return I(0x2B, base, rt, off); }
uint32_t jr(uint32_t rs) { return R(0x08, rs, 0, 0); }
uint32_t beq(uint32_t rs, uint32_t rt, uint32_t from, uint32_t to) { return I(0x04, rs, rt, (to - from - 4) >> 2); }
uint32_t bne(uint32_t rs, uint32_t rt, uint32_t from, uint32_t to) { return I(0x05, rs, rt, (to - from - 4) >> 2); }
uint32_t j(uint32_t to) { return J(0x02, to); }

// The code module's dispatch: the interpreter from pc on, until an RFE ends the delivery.
void interpret_from(CPUState* cpu, uint32_t pc) {
    for (int i = 0; i < 1000; ++i) {
        if (dirty_ram_dispatch(cpu, pc, 0) != 1 || cpu->pc == 0) return;
        pc = cpu->pc;
    }
}

const PsxBiosImage kImage = {};
const PsxBiosBackend kInterpreterBackend = {&kImage, interpret_from, nullptr, nullptr, 0, nullptr, 0, nullptr};

class PreciseSlice : public InterpMachineTest {
protected:
    PreciseSlice() : InterpMachineTest(&kInterpreterBackend) {}
    void SetUp() override {
        InterpMachineTest::SetUp();
        psx_precise_slice_reset_for_test();
        g_precise_mode = 0;
        // The vector jumps to a handler that acknowledges the vertical blank and returns to EPC.
        code(0x80000080u, {lui(K0, kHandler >> 16), addiu(K0, K0, kHandler & 0xFFFF), jr(K0), NOP});
        code(kHandler, {lui(K0, 0x1F80), addiu(K1, ZERO, 0xFFFE), sw(K1, 0x1070, K0), COP0(0, K0, PSX_COP0_EPC), NOP,
                        jr(K0), RFE});
    }
    void TearDown() override {
        psx_precise_slice_reset_for_test();
        dirty_ram_checkpoint_leave();
        const uint8_t inactive[kDirtyRamCheckpointBytes] = {};
        dirty_ram_checkpoint_read(inactive, sizeof inactive);
        dirty_ram_ld_delay_discard();
        g_precise_mode = 0;
        InterpMachineTest::TearDown();
    }
    // Slicing on with a margin (null: unset), read the way start-up reads it.
    void switches(const char* slice, const char* margin, const char* always = nullptr) {
        testsupport::ScopedEnv s("PSX_PRECISE_SLICE", slice), m("PSX_PRECISE_MARGIN", margin),
            a("PSX_PRECISE_ALWAYS", always);
        psx_precise_slice_init_from_env();
    }
    // The next vertical blank (the only unmasked source) `cycles` from now.
    static void vblank_in(uint32_t cycles) {
        psx_devices_service_to_now();  // the vertical blank counts from the device time
        i_mask = 1;
        interrupts_set_cycles_since_vblank(g_psx_vblank_cycles - cycles);
    }
};

TEST_F(PreciseSlice, OnlyAValueBeginningWithOneTurnsSlicingOn) {
    const struct {
        const char* value;
        int on;
    } rows[] = {{nullptr, 0}, {"", 0}, {"yes", 0}, {"0", 0}, {"1", 1}, {"10", 1}};
    for (const auto& r : rows) {
        switches(r.value, nullptr);
        EXPECT_EQ(g_psx_precise_slice, r.on) << (r.value ? r.value : "(unset)");
    }
}

// A 10-word block with 100 cycles to the next interrupt: bound = words + margin, sliced once the
// bound reaches the deadline, or when forced, always on, or an interrupt is deliverable now.
TEST_F(PreciseSlice, DecisionAtTheBlockEntry) {
    struct Row {
        const char* name;
        const char* margin;
        const char* always;
        int force;
        bool deliverable;
        int sliced;
        uint32_t bound;
    };
    const Row rows[] = {
        {"margin 0", nullptr, nullptr, 0, false, 0, 10},
        {"margin 89", "89", nullptr, 0, false, 0, 99},
        {"margin 90 reaches the deadline", "90", nullptr, 0, false, 1, 100},
        {"margin 95", "95", nullptr, 0, false, 1, 105},
        {"negative margin", "-5", nullptr, 0, false, 0, 10},
        {"leading zero is decimal", "010", nullptr, 0, false, 0, 20},
        {"not a number", "abc", nullptr, 0, false, 0, 10},
        {"hexadecimal is refused", "0x10", nullptr, 0, false, 0, 10},
        {"forced", nullptr, nullptr, 1, false, 1, 10},
        {"always", nullptr, "1", 0, false, 1, 10},
        {"interrupt deliverable now", nullptr, nullptr, 0, true, 1, 10},
    };
    code(kCode, {addiu(T0, ZERO, 1), addiu(T0, T0, 1), addiu(T0, T0, 1), addiu(T0, T0, 1), addiu(T0, T0, 1),
                 addiu(T0, T0, 1), addiu(T0, T0, 1), addiu(T0, T0, 1), j(kTarget), NOP});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        switches("1", r.margin, r.always);
        vblank_in(100);
        i_stat = 0;
        cpu.cop0[PSX_COP0_SR] = 0;
        if (r.deliverable) {
            psx_irq_raise(PSX_IRQ_VBLANK, 0);
            cpu.cop0[PSX_COP0_SR] = 0x401;
        }
        cpu.r[T0] = 0;
        cpu.pc = 0x12345678u;
        const uint64_t fired = g_slice_fired;
        ASSERT_EQ(psx_slice_block_impl(&cpu, kCode, 10, r.force), r.sliced);
        uint32_t gate_pc = 0, deadline = 0, bound = 0;
        psx_slice_last_gate(&gate_pc, &deadline, &bound, nullptr);
        EXPECT_EQ(gate_pc, kCode);
        EXPECT_EQ(deadline, 100u);
        EXPECT_EQ(bound, r.bound);
        EXPECT_EQ(g_slice_fired, fired + uint64_t(r.sliced));
        if (r.sliced) {
            EXPECT_EQ(g_slice_entry_deliverable, r.deliverable ? 1u : 0u);
            if (!r.deliverable) {
                EXPECT_EQ(cpu.pc, kTarget) << "the block ran up to its jump";
                EXPECT_EQ(cpu.r[T0], 8u);
                EXPECT_EQ(g_slice_exit_reason, 1u);
            }
        } else {
            EXPECT_EQ(cpu.pc, 0x12345678u) << "left to the caller";
            EXPECT_EQ(cpu.r[T0], 0u);
        }
        EXPECT_EQ(g_precise_mode, 0) << "restored after the slice";
    }
}

// Under the reference GPU model: its distances come from these, and the memory bus reports the
// model on.
uint32_t g_gpu_to_event = 0xFFFFFFFFu;
uint32_t g_gpu_to_slice_deadline = 0xFFFFFFFFu;
uint32_t gpu_to_event() { return g_gpu_to_event; }
uint32_t gpu_to_slice_deadline() { return g_gpu_to_slice_deadline; }
const int kReferenceOn = 1;

// The DMA reference machines as a restored state leaves them: the upload machine inside a block
// (holding the CPU when `halted`) or none running.
void dma_source_set_for_test(int halted, int active) {
    if (!halted && !active) {
        dma_source_configure();
        return;
    }
    testsupport::ScopedEnv model("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-vram-upload"),
        route("PSX_INPUT_ROUTE_FILE", "route.bin");
    dma_source_configure();
    std::vector<uint8_t> wire(dma_src_wire_bytes(), 0);
    wire[DMA_SRC_MACHINE_BYTES * DSM_UPLOAD] = 1;
    wire[DMA_SRC_MACHINE_BYTES * DSM_UPLOAD + 1] = static_cast<uint8_t>(halted);
    wire[DMA_SRC_MACHINE_BYTES * DSM_UPLOAD + 2] = static_cast<uint8_t>(halted);
    ASSERT_EQ(dma_src_wire_read(wire.data(), dma_src_wire_bytes()), 1);
}

class ReferenceSlice : public PreciseSlice {
protected:
    void SetUp() override {
        PreciseSlice::SetUp();
        saved_gpu_ = *psx_devices_gpu();
        saved_icache_active_ = g_psx_icache_active;
        static const PsxGpuHooks gpu = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, gpu_to_event, nullptr, nullptr, nullptr,
                                        gpu_to_slice_deadline, nullptr, nullptr, nullptr};
        psx_devices_register_gpu(&gpu);
        memory_set_reference_mode_flag(&kReferenceOn);
        i_mask = 0;  // no interrupt source: the GPU model alone sets the deadline
        g_gpu_to_event = g_gpu_to_slice_deadline = 0xFFFFFFFFu;
        code(kTarget, {NOP, j(kTarget), NOP});
    }
    void TearDown() override {
        memory_set_reference_mode_flag(nullptr);
        psx_devices_register_gpu(&saved_gpu_);
        dma_source_set_for_test(0, 0);
        g_psx_icache_active = saved_icache_active_;
        psx_icache_reset();
        PreciseSlice::TearDown();
    }
    PsxGpuHooks saved_gpu_ = {};
    int saved_icache_active_ = 0;
    // The reference switches as start-up reads them (null: unset), slicing on.
    void reference_switches(const char* deadline, const char* bound) {
        testsupport::ScopedEnv s("PSX_PRECISE_SLICE", "1"), g("PSX_SLICE_GPU_DEADLINE", deadline),
            b("PSX_SLICE_BOUND", bound);
        psx_precise_slice_init_from_env();
    }
    uint32_t gate_bound() {
        uint32_t bound = 0;
        psx_slice_last_gate(nullptr, nullptr, &bound, nullptr);
        return bound;
    }
    uint32_t gate_deadline() {
        uint32_t deadline = 0;
        psx_slice_last_gate(nullptr, &deadline, nullptr, nullptr);
        return deadline;
    }
};

// The GPU deadline switch picks the model's slice deadline only for exactly "phase".
TEST_F(ReferenceSlice, SwitchesTable) {
    struct Row {
        const char* deadline;
        uint32_t gate_deadline;
    };
    const Row rows[] = {
        {nullptr, 500}, {"phase", 50}, {"Phase", 500}, {"phase2", 500}, {"", 500},
    };
    code(kCode, {j(kTarget), NOP});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.deadline ? r.deadline : "(unset)");
        reference_switches(r.deadline, nullptr);
        g_gpu_to_event = 500;
        g_gpu_to_slice_deadline = 50;
        EXPECT_EQ(psx_slice_block_impl(&cpu, kCode, 2, 0), 0) << "bound 16 stays below either deadline";
        EXPECT_EQ(gate_deadline(), r.gate_deadline);
    }
}

// A 5-word block with one load and one MULT against the GPU model's deadline, in each bound mode,
// with the DMA reference machines holding the CPU or moving words, the instruction-cache model off,
// cold or warm, and a multiply still busy.
TEST_F(ReferenceSlice, BoundModesTable) {
    enum Cache { kOff, kCold, kWarm };
    struct Row {
        const char* name;
        const char* mode;
        uint32_t deadline;
        int dma_halted, dma_active;
        Cache cache;
        uint32_t block;
        uint32_t muldiv_busy;
        int force;
        uint32_t bound;
        int sliced;
        uint64_t facts;
    };
    constexpr uint32_t kUncached = 0xA0010000u;  // kCode seen through KSEG1
    const Row rows[] = {
        {"default: the quick bound", nullptr, 10000, 0, 0, kOff, kCode, 0, 0, 1640, 0, 0},
        {"default: the words", nullptr, 1000, 0, 0, kOff, kCode, 0, 0, 317, 0, 0},
        {"default: the words reach the deadline", nullptr, 317, 0, 0, kOff, kCode, 0, 0, 317, 1, 0},
        {"default: a busy multiply", nullptr, 10000, 0, 0, kOff, kCode, 30, 0, 1670, 0, 0},
        {"default: forced, no estimate", nullptr, 10000, 0, 0, kOff, kCode, 0, 1, 5, 1, 0},
        {"unknown mode is the default", "ICACHE", 10000, 0, 0, kOff, kCode, 0, 0, 1640, 0, 0},
        {"default: the DMA holds the CPU", nullptr, 10000, 1, 0, kOff, kCode, 0, 0, 1640, 1, 0},
        {"nosteal: the quick bound", "nosteal", 10000, 0, 0, kOff, kCode, 0, 0, 640, 0, 0},
        {"nosteal: the words", "nosteal", 600, 0, 0, kOff, kCode, 0, 0, 117, 0, 0},
        {"nosteal: a DMA transfer runs", "nosteal", 10000, 0, 1, kOff, kCode, 0, 0, 1640, 0, 0},
        {"nosteal: the DMA holds the CPU", "nosteal", 10000, 1, 0, kOff, kCode, 0, 0, 1640, 1, 0},
        {"none", "none", 10000, 0, 0, kOff, kCode, 0, 0, 0, 0, 0},
        {"none with the DMA holding the CPU", "none", 10000, 1, 0, kOff, kCode, 0, 0, 0, 1, 0},
        {"icache: model off", "icache", 10000, 0, 0, kOff, kCode, 0, 0, 82, 0, 1},
        {"icache: two cold lines", "icache", 10000, 0, 0, kCold, kCode, 0, 0, 96, 0, 1},
        {"icache: warm lines", "icache", 10000, 0, 0, kWarm, kCode, 0, 0, 82, 0, 1},
        {"icache: KSEG1 pays every word", "icache", 10000, 0, 0, kWarm, kUncached, 0, 0, 117, 0, 1},
        {"icache: a DMA transfer runs", "icache", 10000, 0, 1, kOff, kCode, 0, 0, 282, 0, 1},
        {"icache: a busy multiply", "icache", 10000, 0, 0, kOff, kCode, 30, 0, 112, 0, 1},
        {"icache: the bound reaches the deadline", "icache", 82, 0, 0, kOff, kCode, 0, 0, 82, 1, 1},
    };
    constexpr uint32_t kVars = 0x80080000u;
    code(kCode, {lw(T0, 0, S0), R(0x18, T0, T1, 0), addiu(T1, ZERO, 1), jr(31), NOP});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reference_switches(nullptr, r.mode);
        g_gpu_to_event = r.deadline;
        dma_source_set_for_test(r.dma_halted, r.dma_active);
        psx_icache_reset();
        g_psx_icache_active = r.cache == kOff ? 0 : 1;
        if (r.cache == kWarm) {
            psx_icache_fetch_miss(&cpu, kCode);
            psx_icache_fetch_miss(&cpu, kCode + 16);
        }
        cpu.r[S0] = kVars;
        cpu.r[T1] = 0;
        cpu.r[31] = kTarget;
        cpu.gte_ready_cycle = 0;
        cpu.muldiv_ready_cycle = psx_get_cycle_count() + r.muldiv_busy;
        cpu.pc = 0x12345678u;
        const uint64_t fired = g_slice_fired;
        const uint64_t facts = slice_bound_facts_uncached();
        ASSERT_EQ(psx_slice_block_impl(&cpu, r.block, 5, r.force), r.sliced);
        EXPECT_EQ(gate_bound(), r.bound);
        EXPECT_EQ(gate_deadline(), r.deadline);
        EXPECT_EQ(g_slice_fired, fired + uint64_t(r.sliced));
        EXPECT_EQ(slice_bound_facts_uncached(), facts + r.facts);
        if (r.sliced) {
            EXPECT_EQ(cpu.pc, kTarget) << "the block ran to its return";
            EXPECT_EQ(cpu.r[T1], 1u);
        } else {
            EXPECT_EQ(cpu.pc, 0x12345678u);
        }
    }
}

// With COP2 usable, a block that moves a GTE register into a CPU register is sliced whatever its
// bound; MTC2 and a read into r0 are not.
TEST_F(ReferenceSlice, GteValueDelayTable) {
    auto cop2 = [](uint32_t rs, uint32_t rt, uint32_t rd) { return (0x12u << 26) | (rs << 21) | (rt << 16) | (rd << 11); };
    struct Row {
        const char* name;
        uint32_t word;
        uint32_t sr;
        const char* mode;
        int sliced;
    };
    const Row rows[] = {
        {"MFC2", cop2(0, T0, 7), 1u << 30, nullptr, 1},
        {"CFC2", cop2(2, T0, 31), 1u << 30, nullptr, 1},
        {"MFC2 from the facts", cop2(0, T0, 7), 1u << 30, "icache", 1},
        {"MFC2, COP2 not usable", cop2(0, T0, 7), 0, nullptr, 0},
        {"MFC2 into r0", cop2(0, ZERO, 7), 1u << 30, nullptr, 0},
        {"MTC2", cop2(4, T0, 7), 1u << 30, nullptr, 0},
        {"MTC2 from the facts", cop2(4, T0, 7), 1u << 30, "icache", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        code(kCode, {r.word, NOP, j(kTarget), NOP});
        reference_switches(nullptr, r.mode);
        g_gpu_to_event = 100000;
        cpu.cop0[PSX_COP0_SR] = r.sr;
        cpu.pc = 0x12345678u;
        EXPECT_EQ(psx_slice_block_impl(&cpu, kCode, 4, 0), r.sliced);
    }
}

// Cycles charged but not yet serviced shorten the distance to the next interrupt.
TEST_F(PreciseSlice, DeadlineCountsFromNowWhileTheDevicesLag) {
    code(kCode, {j(kTarget), NOP});
    switches("1", nullptr);
    vblank_in(1000);
    psx_cycle_count += 300;
    EXPECT_EQ(psx_slice_block_impl(&cpu, kCode, 2, 0), 0);
    uint32_t deadline = 0;
    psx_slice_last_gate(nullptr, &deadline, nullptr, nullptr);
    EXPECT_EQ(deadline, 700u);
    psx_cycle_count += 800;
    code(kTarget, {NOP, j(kTarget), NOP});
    EXPECT_EQ(psx_slice_block_impl(&cpu, kCode, 2, 0), 1) << "the vertical blank is overdue";
    psx_slice_last_gate(nullptr, &deadline, nullptr, nullptr);
    EXPECT_EQ(deadline, 0u);
    psx_devices_service_to_now();
}

// While guest time is frozen the devices are not serviced: their distance stands unshortened.
TEST_F(PreciseSlice, FrozenGuestTimeKeepsTheDevicesDistance) {
    code(kCode, {j(kTarget), NOP});
    switches("1", nullptr);
    vblank_in(1000);
    psx_cycle_count += 300;
    g_psx_guest_time_frozen = 1;
    EXPECT_EQ(psx_slice_block_impl(&cpu, kCode, 2, 0), 0);
    g_psx_guest_time_frozen = 0;
    uint32_t deadline = 0;
    psx_slice_last_gate(nullptr, &deadline, nullptr, nullptr);
    EXPECT_EQ(deadline, 1000u);
    psx_devices_service_to_now();
}

uint32_t s_hooked_words = 0;
void count_instruction(CPUState*, uint32_t, uint32_t) { ++s_hooked_words; }

// Armed instruction hooks see every instruction a slice runs.
TEST_F(PreciseSlice, InstructionHooksSeeTheSlicedInstructions) {
    const PsxModGuestHooks saved = g_psx_mod_guest_hooks;
    const uint32_t saved_count = g_psx_mod_instruction_hooks;
    g_psx_mod_guest_hooks = PsxModGuestHooks{};
    g_psx_mod_guest_hooks.instruction = count_instruction;
    g_psx_mod_instruction_hooks = 1;
    s_hooked_words = 0;
    code(kCode, {addiu(T0, ZERO, 1), beq(ZERO, ZERO, kCode + 4, kTarget), NOP});
    cpu.pc = kCode;
    psx_run_precise(&cpu);
    g_psx_mod_guest_hooks = saved;
    g_psx_mod_instruction_hooks = saved_count;
    EXPECT_EQ(cpu.pc, kTarget);
    EXPECT_EQ(s_hooked_words, 2u) << "a branch and its delay slot are one step, as in the interpreter loop";
}

// A call whose return has a load in its delay slot, sliced at its entry: the interpreter-backed
// module sees the return and does not run past it.
TEST_F(PreciseSlice, CallReturnWithALoadInTheDelaySlotIsSeen) {
    constexpr uint32_t kVars = 0x80080000u;
    code(kCode, {addiu(T0, ZERO, 1), jr(31), lw(T1, 0, S0)});
    code(kTarget, {addiu(T0, ZERO, 2), jr(ZERO), NOP});  // past the return: the guest ends
    switches("1", nullptr, "1");
    cpu.r[S0] = kVars;
    cpu.r[31] = kTarget;
    cpu.r[29] = 0x801FFF00u;
    cpu.interp_delayed_reg = 0;
    const uint64_t fired = g_slice_fired;
    psx_interp_backend_dispatch_call(&cpu, kCode, kTarget);
    EXPECT_EQ(g_slice_fired, fired + 1);
    EXPECT_EQ(cpu.r[T0], 1u) << "the call returned at its return address";
    dirty_ram_ld_delay_discard();
    cpu.interp_delayed_reg = 0;
}

TEST_F(PreciseSlice, NothingIsSlicedWhileOffOrAlreadyPrecise) {
    code(kCode, {j(kTarget), NOP});
    switches("0", nullptr, "1");
    EXPECT_EQ(psx_slice_block_impl(&cpu, kCode, 2, 1), 0);
    switches("1", nullptr, "1");
    g_precise_mode = 1;
    EXPECT_EQ(psx_slice_block_impl(&cpu, kCode, 2, 1), 0);
    g_precise_mode = 0;
    EXPECT_EQ(g_slice_fired, 0u);
}

// Each row's block at kCode; the slice ends at the first transfer whose continuation has no
// delayed load pending.
TEST_F(PreciseSlice, SliceEndsAtTheFirstTransferWithoutAPendingLoad) {
    struct Row {
        const char* name;
        std::initializer_list<uint32_t> words;
        uint32_t exit_pc;
        uint32_t reason;
    };
    const Row rows[] = {
        {"taken branch", {addiu(T0, ZERO, 1), beq(ZERO, ZERO, kCode + 4, kTarget), NOP}, kTarget, 1},
        {"branch not taken", {bne(ZERO, ZERO, kCode, kTarget), NOP, NOP}, kCode + 8, 1},
        // The load in the delay slot is still in flight at the target: go on to the next transfer.
        {"load in flight at the target", {beq(ZERO, ZERO, kCode, kTarget), lw(T1, 0, ZERO)}, kFar, 1},
        {"unsupported word", {addiu(T0, ZERO, 1), 0xFC000000u}, kCode + 4, 2},
        {"jump to PC 0", {jr(ZERO), NOP}, 0, 1},
    };
    code(kTarget, {addiu(T0, ZERO, 2), j(kFar), NOP});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        code(kCode, r.words);
        cpu.interp_delayed_reg = 0;
        cpu.pc = kCode;
        psx_run_precise(&cpu);
        EXPECT_EQ(g_slice_exit_reason, r.reason);
        EXPECT_EQ(g_slice_exit_pc, r.exit_pc);
        EXPECT_EQ(cpu.pc, r.exit_pc);
        EXPECT_EQ(g_slice_last_block, kCode);
        EXPECT_EQ(g_slice_last_first_insn, *r.words.begin());
        EXPECT_EQ(g_slice_exit_want, r.reason == 1 ? 1u : 0u);
        interp_clear_unsupported();
    }
}

TEST_F(PreciseSlice, ASliceThatNeverHandsBackStopsAtTheGuard) {
    // A loop whose delay slot always leaves a load in flight never reaches a hand-back point.
    code(kCode, {beq(ZERO, ZERO, kCode, kCode), lw(T1, 0, ZERO)});
    cpu.pc = kCode;
    psx_run_precise(&cpu);
    EXPECT_EQ(g_slice_exit_reason, 4u);
    EXPECT_EQ(g_slice_exit_iter, 200000u);
    EXPECT_EQ(cpu.pc, kCode);
}

// The block unmasks a pending vertical blank: it is taken right after the store, not at the
// block's end, and the slice hands back where the handler returned.
TEST_F(PreciseSlice, InterruptIsTakenAtTheInstructionAfterItBecomesDeliverable) {
    code(kCode, {lui(T0, 0x1F80), addiu(T1, ZERO, 1), sw(T1, 0x1074, T0), addiu(S0, S0, 1), addiu(S0, S0, 1),
                 j(kTarget), NOP});
    i_mask = 0;
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.r[S0] = 0;
    const uint64_t delivered = g_irq_deliver_count;
    switches("1", nullptr);
    ASSERT_EQ(psx_slice_block_impl(&cpu, kCode, 7, 1), 1);
    EXPECT_EQ(g_irq_deliver_count, delivered + 1);
    EXPECT_EQ(g_slice_irq_taken, 1u);
    EXPECT_EQ(g_slice_last_committed, kCode + 12) << "delivered at the instruction after the store";
    EXPECT_EQ(g_slice_last_imask, 1u);
    EXPECT_EQ(g_slice_last_sr, 0x401u);
    EXPECT_EQ(g_slice_exit_reason, 1u);
    EXPECT_EQ(cpu.pc, kCode + 12) << "handed back where the handler returned";
    EXPECT_EQ(cpu.r[S0], 0u) << "nothing after the delivery point ran";
    EXPECT_EQ(i_stat & 1u, 0u);
    EXPECT_EQ(psx_get_in_exception(), 0);
}

TEST_F(PreciseSlice, DeliverabilityTable) {
    struct Row {
        const char* name;
        uint32_t sr, cause, stat, mask;
        int deliverable;
    };
    const Row rows[] = {
        {"nothing pending", 0x401, 0, 0, 1, 0},
        {"pending and enabled", 0x401, 0, 1, 1, 1},
        {"masked", 0x401, 0, 1, 0, 0},
        {"IEc clear", 0x400, 0, 1, 1, 0},
        {"IM2 clear", 0x001, 0, 1, 1, 0},
        {"software interrupt", 0x101, 0x100, 0, 0, 1},
        {"software interrupt not enabled", 0x001, 0x100, 0, 0, 0},
    };
    for (const Row& r : rows) {
        cpu.cop0[PSX_COP0_SR] = r.sr;
        cpu.cop0[PSX_COP0_CAUSE] = r.cause;
        i_stat = r.stat;
        i_mask = r.mask;
        EXPECT_EQ(precise_irq_deliverable(&cpu), r.deliverable) << r.name;
        EXPECT_EQ(psx_precise_irq_before_public(&cpu, kCode), r.deliverable) << r.name;
    }
    i_stat = 0;
}

std::vector<uint8_t> checkpoint(uint32_t pc, uint32_t slot, uint32_t target, uint32_t taken) {
    const uint32_t words[9] = {1, pc, slot, target, taken, 0, 0, 0, 0};
    std::vector<uint8_t> bytes(kDirtyRamCheckpointBytes);
    for (int i = 0; i < 9; ++i) pst_store_u32(&bytes[4 * i], words[i]);
    return bytes;
}

// A restored checkpoint in a delay slot runs the slot, then the branch's continuation.
TEST_F(PreciseSlice, ResumeFromADelaySlotCheckpoint) {
    const uint32_t slot = kCode + 4;
    const struct {
        const char* name;
        uint32_t taken;
        uint32_t exit_pc;
    } rows[] = {{"taken", 1, kFar}, {"not taken", 0, kCode + 16}};
    code(kCode, {beq(T0, T1, kCode, kTarget), addiu(T0, ZERO, 7), addiu(T1, ZERO, 3), j(kCode + 16), NOP});
    code(kTarget, {addiu(T1, ZERO, 5), j(kFar), NOP});
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<uint8_t> bytes = checkpoint(slot, 1, kTarget, r.taken);
        ASSERT_EQ(dirty_ram_checkpoint_read(bytes.data(), uint32_t(bytes.size())), 1);
        ASSERT_EQ(dirty_ram_checkpoint_resume_pending(), 1);
        cpu.r[T0] = cpu.r[T1] = 0;
        cpu.pc = dirty_ram_checkpoint_pc(0);
        EXPECT_EQ(cpu.pc, slot);
        dirty_ram_checkpoint_resume(&cpu);
        EXPECT_EQ(cpu.r[T0], 7u) << "the delay slot ran";
        EXPECT_EQ(cpu.r[T1], r.taken ? 5u : 3u);
        EXPECT_EQ(cpu.pc, r.exit_pc);
        EXPECT_EQ(dirty_ram_checkpoint_resume_pending(), 0) << "consumed";
        EXPECT_EQ(dirty_ram_checkpoint_pc(0), 0u) << "cleared";
    }
    const uint32_t before = cpu.pc;
    EXPECT_EQ(dirty_ram_checkpoint_resume(&cpu), 0);
    EXPECT_EQ(cpu.pc, before) << "nothing pending, nothing runs";
}

// A pending resume recorded for another PC than the one execution resumes at is dropped unrun.
TEST_F(PreciseSlice, ResumeAtAnotherPcDropsTheCheckpoint) {
    code(kCode, {beq(T0, T1, kCode, kTarget), addiu(T0, ZERO, 7), addiu(T1, ZERO, 3), j(kCode + 16), NOP});
    const std::vector<uint8_t> bytes = checkpoint(kCode + 4, 1, kTarget, 1);
    ASSERT_EQ(dirty_ram_checkpoint_read(bytes.data(), uint32_t(bytes.size())), 1);
    cpu.r[T0] = cpu.r[T1] = 0;
    cpu.pc = kCode + 8;
    const uint64_t insns = g_dirty_ram_insns_run;
    EXPECT_EQ(dirty_ram_checkpoint_resume(&cpu), 0);
    EXPECT_EQ(cpu.pc, kCode + 8u);
    EXPECT_EQ(cpu.r[T0], 0u) << "the delay slot did not run";
    EXPECT_EQ(g_dirty_ram_insns_run, insns);
    EXPECT_EQ(dirty_ram_checkpoint_resume_pending(), 0) << "dropped";
    EXPECT_EQ(dirty_ram_checkpoint_pc(0), 0u);

    // A slice that starts elsewhere consumes the pending resume without running its delay slot.
    ASSERT_EQ(dirty_ram_checkpoint_read(bytes.data(), uint32_t(bytes.size())), 1);
    cpu.pc = kCode + 8;
    psx_run_precise(&cpu);
    EXPECT_EQ(cpu.r[T0], 0u) << "the delay slot did not run";
    EXPECT_EQ(cpu.r[T1], 3u);
    EXPECT_EQ(cpu.pc, kCode + 16u);
    EXPECT_EQ(dirty_ram_checkpoint_resume_pending(), 0);
}

std::vector<uint32_t> g_dispatched;
void record_dispatch(CPUState*, uint32_t pc) { g_dispatched.push_back(pc); }
const PsxBiosBackend kRecordingBackend = {&kImage, record_dispatch, nullptr, nullptr, 0, nullptr, 0, nullptr};

// A load that holds an active checkpoint resumes precisely once on the scheduler's next pass, then
// dispatches where the resume handed back; a later load without one cancels the pending resume.
TEST_F(PreciseSlice, SchedulerRunsALoadedResumeOnce) {
    const uint32_t slot = kCode + 4;
    code(kCode, {beq(T0, T1, kCode, kTarget), addiu(T0, T0, 7), addiu(T1, ZERO, 3), j(kCode + 16), NOP});
    code(kTarget, {addiu(T1, ZERO, 5), j(kFar), NOP});
    psx_bios_activate(&kRecordingBackend);
    const std::vector<uint8_t> active = checkpoint(slot, 1, kTarget, 1);
    const uint8_t inactive[kDirtyRamCheckpointBytes] = {};
    struct Row {
        const char* name;
        bool later_load_without;
        std::vector<uint32_t> dispatched;
        uint32_t t0;
    };
    const Row rows[] = {{"resumed", false, {kFar, kFar}, 7}, {"cancelled", true, {slot, kFar}, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        g_dispatched.clear();
        cpu.r[T0] = cpu.r[T1] = 0;
        ASSERT_EQ(dirty_ram_checkpoint_read(active.data(), uint32_t(active.size())), 1);
        if (r.later_load_without) { ASSERT_EQ(dirty_ram_checkpoint_read(inactive, sizeof inactive), 1); }
        psx_scheduler_resume_at(slot);
        psx_scheduler_run(&cpu);
        EXPECT_EQ(dirty_ram_checkpoint_resume_pending(), 0);
        psx_scheduler_resume_at(kFar);
        psx_scheduler_run(&cpu);
        EXPECT_EQ(g_dispatched, r.dispatched);
        EXPECT_EQ(cpu.r[T0], r.t0) << "the delay slot ran " << (r.t0 ? "once" : "never");
    }
}

// A resume that does not hand back at a dispatchable PC ends the run through the crash report.
TEST_F(PreciseSlice, SchedulerReportsAResumeThatNeverHandsBack) {
    code(kCode, {beq(ZERO, ZERO, kCode, kCode), lw(T1, 0, ZERO)});
    psx_bios_activate(&kRecordingBackend);
    const std::vector<uint8_t> bytes = checkpoint(kCode + 4, 1, kCode, 1);
    testsupport::ScratchDir dir("slice_resume_crash");
    testsupport::ScopedChdir inside(dir.path());
    EXPECT_EXIT(
        {
            dirty_ram_checkpoint_read(bytes.data(), uint32_t(bytes.size()));
            psx_scheduler_resume_at(kCode + 4);
            psx_scheduler_run(&cpu);
        },
        ::testing::ExitedWithCode(1), "");
    std::ifstream f("psx_crash.txt");
    std::string line;
    std::getline(f, line);
    EXPECT_EQ(line, "scheduler: checkpoint resume ended with reason 4 at PC 0x80010000");
}

TEST_F(PreciseSlice, DiagnosticsFileHoldsTheLastGateAndExit) {
    code(kCode, {addiu(T0, ZERO, 1), j(kTarget), NOP});
    code(kTarget, {NOP});
    switches("1", "7");
    vblank_in(100);
    const uint64_t insns = g_dirty_ram_insns_run;
    ASSERT_EQ(psx_slice_block_impl(&cpu, kCode, 3, 1), 1);
    uint64_t cycle = 0;
    psx_slice_last_gate(nullptr, nullptr, nullptr, &cycle);
    testsupport::ScratchDir dir("slice_diag");
    psx_slice_diag_write(dir.path().string().c_str());
    const std::string expected =
        "{\"schema\":\"psx-slice-diag-v2\",\"scope\":\"composed counters; legacy phase/deadline histograms not "
        "collected\",\"precise_slice_enabled\":1,\"slices_fired\":1,\"slice_irqs\":0,\"interpreted_instructions\":" +
        std::to_string(insns + 3) + ",\"last_gate\":{\"pc\":" + std::to_string(kCode) +
        ",\"deadline\":100,\"bound\":10,\"cycle\":" + std::to_string(cycle) + "},\"last_exit\":{\"pc\":" +
        std::to_string(kTarget) + ",\"reason\":1,\"iterations\":2},\"block_facts_cache\":{\"hits\":0,\"fills\":0,"
        "\"uncached\":0}}\n";
    EXPECT_EQ(testsupport::read_text(dir.path() / "slice-diag.json"), expected);
}

}  // namespace

}  // namespace precise_slice_test
