// Test helpers for timed loads, latencies and the instruction cache: a booted bus, a fresh clock
// and device registers that note the guest time at which they are read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/cpu_state.h"
#include "runtime/device_service.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace timingtest {

// Guest time at the last device register read (UINT64_MAX = none).
inline uint64_t g_read_at = UINT64_MAX;
// The devices' time at the last CD-ROM register read.
inline uint64_t g_cdrom_read_device_time = UINT64_MAX;

inline uint32_t note_read_word(uint32_t) {
    g_read_at = psx_get_cycle_count();
    g_cdrom_read_device_time = psx_cycles_device_time();
    return 0x11223344u;
}
inline uint16_t note_read_half(uint32_t) {
    g_read_at = psx_get_cycle_count();
    return 0x5566;
}
inline uint32_t note_gpustat(void) {
    g_read_at = psx_get_cycle_count();
    return 0x14802000u;
}

inline void install_noting_devices() {
    static const PsxCdromHooks cd = {note_read_word, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    static const PsxSpuHooks spu = {note_read_half, nullptr, nullptr};
    static PsxGpuHooks gpu{};
    gpu.read_gpustat = note_gpustat;
    psx_devices_register_cdrom(&cd);
    psx_devices_register_spu(&spu);
    psx_devices_register_gpu(&gpu);
}

// A CPU context with no load in flight.
inline CPUState idle_cpu() {
    CPUState cpu;
    std::memset(&cpu, 0, sizeof cpu);
    cpu.ld_which = 32;
    return cpu;
}

class Machine : public ::testing::Test {
protected:
    void SetUp() override {
        memtest::boot();
        psx_icache_reset();
        psx_cycles_reset_for_boot();
        interrupts_init();
        install_noting_devices();
        // A service pass sets a deadline far enough away for batches to stay open.
        psx_devices_service_to_now();
        g_read_at = UINT64_MAX;
        g_cdrom_read_device_time = UINT64_MAX;
        cpu = idle_cpu();
    }

    // Guest cycles the call charges.
    template <typename F>
    uint64_t charged(F&& f) {
        const uint64_t start = psx_get_cycle_count();
        f();
        return psx_get_cycle_count() - start;
    }

    CPUState cpu;
};

}  // namespace timingtest
