// Scripted fake devices for the machine-core tests: event cycles, call logs, register files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/clock/clock.h"
#include "runtime/device_service.h"

namespace fake {

inline std::vector<std::string>& calls() {
    static std::vector<std::string> log;
    return log;
}

struct Advance {
    uint32_t cycles;
    uint64_t count_after;  // psx_cycle_count when the advance ran
};

// A CD-ROM that raises nothing but has one event at an absolute cycle (UINT64_MAX = none).
struct Cdrom {
    uint64_t event_cycle = UINT64_MAX;
    uint64_t fired_at = 0;
    uint32_t charge_inside_advance = 0;  // cycles charged once from inside the advance
    bool log_calls = false;
    std::vector<Advance> advances;
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    uint32_t reg = 0;
};

inline Cdrom& cdrom() {
    static Cdrom d;
    return d;
}

inline uint32_t cd_poll(uint32_t) {
    if (cdrom().log_calls) calls().push_back("poll cdrom");
    uint64_t now = psx_get_cycle_count();
    if (cdrom().event_cycle == UINT64_MAX) return 0xFFFFFFFFu;
    return cdrom().event_cycle <= now ? 0 : static_cast<uint32_t>(cdrom().event_cycle - now);
}

inline void cd_advance(uint32_t n) {
    if (cdrom().log_calls) calls().push_back("advance cdrom");
    cdrom().advances.push_back({n, psx_cycle_count});
    if (cdrom().event_cycle != UINT64_MAX && psx_cycle_count >= cdrom().event_cycle) {
        cdrom().fired_at = psx_cycle_count;
        cdrom().event_cycle = UINT64_MAX;
    }
    if (cdrom().charge_inside_advance != 0) {
        uint32_t c = cdrom().charge_inside_advance;
        cdrom().charge_inside_advance = 0;
        psx_advance_cycles(c);
    }
}

inline uint32_t cd_read(uint32_t a) {
    calls().push_back("cdrom_read " + std::to_string(a));
    return cdrom().reg;
}

inline void cd_write(uint32_t a, uint32_t v) { cdrom().writes.push_back({a, v}); }

// Registers a fresh fake: no event, nothing recorded.
inline void install_cdrom() {
    cdrom() = Cdrom{};
    static const PsxCdromHooks hooks = {cd_read, cd_write, cd_poll, cd_advance, nullptr, nullptr, nullptr};
    psx_devices_register_cdrom(&hooks);
}

// Order-logging stubs for the other pollable devices.
inline uint32_t sio_poll(uint32_t) { calls().push_back("poll sio"); return 0xFFFFFFFFu; }
inline void sio_adv(uint32_t) { calls().push_back("advance sio"); }
inline uint32_t gpu_src_poll() { calls().push_back("poll gpu_source"); return 0xFFFFFFFFu; }
inline void gpu_src_adv() { calls().push_back("advance gpu_source"); }
inline uint32_t gpu_q_poll() { calls().push_back("poll gpu_queue"); return 0xFFFFFFFFu; }
inline void gpu_q_adv() { calls().push_back("advance gpu_queue"); }
inline uint32_t dma_poll() { calls().push_back("poll dma"); return 0xFFFFFFFFu; }
inline int dma_adv(uint32_t) { calls().push_back("advance dma"); return 0; }

inline void install_order_loggers() {
    static const PsxSioHooks sio = {nullptr, nullptr, sio_poll, sio_adv, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr};
    psx_devices_register_sio(&sio);
    static const PsxGpuHooks gpu = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    gpu_q_poll, gpu_q_adv, gpu_src_poll, gpu_src_adv, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr};
    psx_devices_register_gpu(&gpu);
    static const PsxDmaHooks dma = {nullptr, nullptr, nullptr, dma_poll, nullptr, nullptr, dma_adv};
    psx_devices_register_dma(&dma);
}

}  // namespace fake
