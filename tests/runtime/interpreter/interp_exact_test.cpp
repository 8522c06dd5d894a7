// The interpreter's fast routes against its exact-only mode: the guest programs and generated
// stress programs (random ALU work, loads with their delays, stores, stores and DMA into code about
// to run, branches with their delay slots, calls, traps, GTE moves, SR, CAUSE and I_MASK writes,
// timer and vertical-blank interrupts whose handler feeds back into the program) leave the same
// registers, RAM, cycle count and the same (cycle, resume PC) at every interrupt check.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "gpu/gte/gte_interp_ops.h"
#include "guest/guest.h"
#include "guest/interpreter/stress_program.h"
#include "tests/runtime/exceptions/irq_check_log.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_mode.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "support/machine/guest_machine.h"
#include "support/machine/machine_reset.h"

namespace interp_exact_test {

namespace {

// ---- runs ----

struct Outcome {
    uint32_t r[32];
    uint32_t hi, lo;
    uint64_t cycles;
    std::vector<uint8_t> ram;
    std::vector<irq_check_log::Check> checks;
    int handler_runs;
    uint64_t timer_irqs;
    size_t dma_code_words;
};

enum class Mode { Exact, Fast };

struct Case {
    const char* name;
    uint32_t seed;  // 0: the guest program `name`
    stress_program::Body body = stress_program::Body::Random;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class InterpExact : public ::testing::TestWithParam<std::tuple<Case, bool>> {
protected:
    void TearDown() override {
        g_interp_exact_only = 0;
        irq_check_log::stop();
        interp_set_gte_ops(nullptr);
    }

    // Runs the case from a fresh machine; failures are fatal.
    void run(Mode mode, bool icache, Outcome* out) {
        testsupport::reset_machine();
        memtest::boot();
        testsupport::install_guest_cpu(cpu_);
        testsupport::route_guest_interrupts(cpu_);
        interrupts_init();
        psx_bios_activate(&testsupport::kHandlerInterpreter);
        psx_icache_reset();
        if (!icache) g_psx_icache_active = 0;
        gte_register_interpreter_ops();
        g_interp_exact_only = mode == Mode::Exact;
        testsupport::g_handler_dispatches = 0;

        const Case& c = std::get<0>(GetParam());
        uint32_t entry, halt;
        if (c.seed == 0) {
            const testsupport::GuestProgram program = testsupport::load_guest_program(c.name);
            ASSERT_NE(program.halt, 0u);
            entry = program.entry;
            halt = program.halt;
        } else {
            const bool fixture = c.body != stress_program::Body::Random;
            const stress_program::Program stress = stress_program::load(c.seed, 240, fixture ? 600 : 1500, c.body);
            entry = stress_program::kCode;
            halt = stress.halt;
        }
        irq_check_log::start();
        uint32_t pc = entry;
        for (int i = 0; i < 4000000 && pc != halt; ++i) {
            ASSERT_EQ(dirty_ram_dispatch(&cpu_, pc, halt), 1) << std::hex << pc;
            pc = cpu_.pc;
            ASSERT_NE(pc, 0u) << "stopped at " << std::hex << dirty_ram_last_unsupported()->pc << ": "
                              << dirty_ram_last_unsupported()->word << " (" << dirty_ram_last_unsupported()->reason
                              << ")";
        }
        ASSERT_EQ(pc, halt);
        irq_check_log::stop();

        std::memcpy(out->r, cpu_.r, sizeof out->r);
        out->hi = cpu_.hi;
        out->lo = cpu_.lo;
        out->cycles = psx_get_cycle_count();
        const uint8_t* ram = memory_get_ram_ptr();
        out->ram.assign(ram, ram + g_psx_ram_size);
        out->checks = irq_check_log::recorded();
        out->handler_runs = testsupport::g_handler_dispatches;
        out->timer_irqs = g_timer_irq_fired[0];
        out->dma_code_words = stress_program::dma_source().next_routine + stress_program::dma_source().next_word;
    }

    CPUState cpu_;
};

TEST_P(InterpExact, FastRoutesLeaveWhatTheExactRoutesLeave) {
    if (!PSXZORV_HAVE_GUEST && std::get<0>(GetParam()).seed == 0) GTEST_SKIP() << "guest programs were not built";
    const bool icache = std::get<1>(GetParam());
    Outcome exact, fast;
    ASSERT_NO_FATAL_FAILURE(run(Mode::Exact, icache, &exact));
    ASSERT_NO_FATAL_FAILURE(run(Mode::Fast, icache, &fast));

    for (int r = 0; r < 32; ++r) EXPECT_EQ(fast.r[r], exact.r[r]) << "r" << r;
    EXPECT_EQ(fast.hi, exact.hi);
    EXPECT_EQ(fast.lo, exact.lo);
    EXPECT_EQ(fast.cycles, exact.cycles);
    ASSERT_EQ(fast.ram.size(), exact.ram.size());
    for (size_t a = 0; a < exact.ram.size(); ++a) {
        if (fast.ram[a] != exact.ram[a]) {
            ADD_FAILURE() << "RAM differs first at " << std::hex << a;
            break;
        }
    }
    EXPECT_EQ(fast.handler_runs, exact.handler_runs);
    irq_check_log::expect_same(fast.checks, exact.checks);
    EXPECT_GT(exact.checks.size(), 0u);
    const Case& c = std::get<0>(GetParam());
    if (c.seed != 0) {
        // The program did what it is for: interrupts were taken by its handler, traps were
        // taken, and DMA wrote code that then ran.
        EXPECT_GT(exact.timer_irqs, 10u);
        EXPECT_GT(exact.handler_runs, 10);
        const auto word = [&](uint32_t offset) {
            uint32_t v;
            std::memcpy(&v, exact.ram.data() + ((stress_program::kData + offset) & 0x1FFFFFu), 4);
            return v;
        };
        EXPECT_GT(word(stress_program::kIrqCount), 10u);
        if (c.body != stress_program::Body::CodeStores) {
            EXPECT_GT(word(stress_program::kExcCount), 10u);
        }
        if (c.body != stress_program::Body::DeadlinesInLines) {
            EXPECT_GT(exact.dma_code_words, 0u);
        }
    }
}

const Case kCases[] = {
    {"hello", 0}, {"crc32", 0}, {"sort", 0}, {"recursive", 0}, {"vblank", 0},
    {"stress_1", 2}, {"stress_2", 0xC0FFEE}, {"stress_3", 0x1234567}, {"stress_4", 0xBADC0DE},
    {"stress_5", 0x5EED5}, {"stress_6", 77},
    {"code_stores", 5, stress_program::Body::CodeStores},
    {"deadlines_in_lines", 9, stress_program::Body::DeadlinesInLines},
};

INSTANTIATE_TEST_SUITE_P(Programs, InterpExact, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Case, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_icache" : "_nocache");
                         });

}  // namespace

}  // namespace interp_exact_test
