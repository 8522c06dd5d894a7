// The poll skip on loops that wait on the serial port's status and on the drive's interrupt flags,
// with the devices themselves: a count-down wait run with the skip on leaves the same CPU, cycle
// count and instruction count as with it off, the serial port's host polls at the same cycles and
// the same records in the drive's trace.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_debug.h"
#include "devices/sio/sio.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/poll_skip.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/dma/dma.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/interpreter/interp_machine_fixture.h"
#include "runtime/memory/dirty_ram.h"

namespace poll_skip_devices_test {

using namespace interp_test;

namespace {

enum : uint32_t { ZERO = 0, T0 = 8, T1 = 9, T2 = 10, T3 = 11, RA = 31 };
constexpr uint32_t kReturn = 0x80030000u;

const PsxBiosImage kImage = {0, 0, 0, 0, 0, 524288, 0, 0, "", "interp", 1, 0};
const PsxBiosBackend kBackend = {&kImage, psx_interp_backend_dispatch, psx_interp_backend_dispatch_call, nullptr, 0,
                                 nullptr, 0, nullptr};

// 65,536 passes of `load` into t1 beside a count down in t2, in the shape of the BIOS's waits, the
// drive's index 1 selected first; the loop ends early when the loaded value shows `mask`.
std::vector<uint32_t> countdown_wait(uint32_t load, uint32_t mask) {
    return {I(0x0F, 0, T0, 0x1F80), I(0x09, ZERO, T3, 1), I(0x28, T0, T3, 0x1800), I(0x0F, 0, T2, 1),
            /* loop */ load, I(0x09, T2, T2, 0xFFFF), I(0x04, T2, ZERO, 3), I(0x0C, T1, T1, mask),
            I(0x04, T1, ZERO, uint16_t(-5)), NOP,
            /* out */ R(0x08, RA, 0, 0), NOP};
}

struct Outcome {
    CPUState cpu;
    uint64_t cycles, insns, skips, trace_total;
    std::vector<uint64_t> host_polls;
    std::vector<CdromTraceRecord> trace;
};

std::vector<uint64_t> g_host_polls;
void note_host_poll() { g_host_polls.push_back(psx_get_cycle_count()); }

class PollSkipDevices : public InterpMachineTest {
protected:
    PollSkipDevices() : InterpMachineTest(&kBackend) {}
    void TearDown() override {
        psx_exception_set_hooks(nullptr);
        psx_poll_skip_set_enabled(1);
        InterpMachineTest::TearDown();
    }

    Outcome run_wait(const std::vector<uint32_t>& words, bool skip) {
        InterpMachineTest::SetUp();
        psx_cycles_reset_for_boot();
        timers_init();
        interrupts_init();
        dma_init();
        sio_init();
        cdrom_register_runtime_hooks();
        cdrom_init(nullptr);
        cdrom_debug_clear_trace();
        PsxExceptionHooks hooks = {};
        hooks.debug_server_poll = note_host_poll;
        psx_exception_set_hooks(&hooks);
        g_host_polls.clear();
        uint32_t at = kCode;
        for (const uint32_t w : words) {
            code(at, {w});
            at += 4;
        }
        psx_poll_skip_set_enabled(skip ? 1 : 0);
        cpu.r[RA] = kReturn;
        const uint64_t insns = g_dirty_ram_insns_run, skips = g_poll_skip_count;
        psx_interp_backend_dispatch_call(&cpu, kCode, kReturn);
        Outcome o;
        std::memcpy(&o.cpu, &cpu, sizeof o.cpu);
        o.cycles = psx_get_cycle_count();
        o.insns = g_dirty_ram_insns_run - insns;
        o.skips = g_poll_skip_count - skips;
        o.host_polls = g_host_polls;
        const CdromTraceRecord* ring = nullptr;
        o.trace_total = cdrom_debug_get_trace(&ring);
        const uint64_t capacity = CDROM_TRACE_CAPACITY;
        const uint64_t kept = o.trace_total < capacity ? o.trace_total : capacity;
        for (uint64_t s = o.trace_total - kept; s < o.trace_total; ++s)
            o.trace.push_back(ring[s & (CDROM_TRACE_CAPACITY - 1)]);
        psx_exception_set_hooks(nullptr);
        return o;
    }

    void expect_same(const std::vector<uint32_t>& words) {
        const Outcome stepped = run_wait(words, false);
        const Outcome skipped = run_wait(words, true);
        EXPECT_EQ(stepped.skips, 0u);
        EXPECT_GT(skipped.skips, 0u);
        EXPECT_EQ(std::memcmp(&skipped.cpu, &stepped.cpu, sizeof skipped.cpu), 0) << "the CPU differs";
        EXPECT_EQ(skipped.cpu.r[T2], 0u) << "the count down ended the wait";
        EXPECT_EQ(skipped.cycles, stepped.cycles);
        EXPECT_EQ(skipped.insns, stepped.insns);
        EXPECT_EQ(skipped.host_polls, stepped.host_polls) << "the serial port's host polls came at other cycles";
        ASSERT_EQ(skipped.trace_total, stepped.trace_total);
        ASSERT_EQ(skipped.trace.size(), stepped.trace.size());
        for (size_t i = 0; i < stepped.trace.size(); ++i) {
            ASSERT_EQ(std::memcmp(&skipped.trace[i], &stepped.trace[i], sizeof(CdromTraceRecord)), 0)
                << "trace record " << stepped.trace[i].sequence << " of " << stepped.trace_total;
        }
    }
};

// The port is idle: no byte is received and its status stays 0x0005.
TEST_F(PollSkipDevices, TheSerialPortsStatusWait) { expect_same(countdown_wait(I(0x25, T0, T1, 0x1044), 2)); }

// The drive holds no disc and raises nothing: every load of its interrupt flags writes a record.
TEST_F(PollSkipDevices, TheDrivesInterruptFlagsWait) { expect_same(countdown_wait(I(0x24, T0, T1, 0x1803), 7)); }

// The drive's status register, in the same way.
TEST_F(PollSkipDevices, TheDrivesStatusWait) { expect_same(countdown_wait(I(0x24, T0, T1, 0x1800), 0x80)); }

}  // namespace
}  // namespace poll_skip_devices_test
