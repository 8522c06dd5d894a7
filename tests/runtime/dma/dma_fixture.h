// DMA test helpers: a booted bus with a reset controller, register access through the bus and
// recording fake devices registered through the DMA's ports.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/clock/clock.h"
#include "runtime/device_service.h"
#include "runtime/dma/dma.h"
#include "runtime/dma/dma_context.h"
#include "runtime/dma/dma_gpu_ll.h"
#include "runtime/dma/dma_ports.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/memory.h"

namespace dmatest {

constexpr uint32_t kDpcr = 0x1F8010F0u;
constexpr uint32_t kDicr = 0x1F8010F4u;
constexpr uint32_t madr(uint32_t ch) { return 0x1F801080u + 16 * ch; }
constexpr uint32_t bcr(uint32_t ch) { return 0x1F801084u + 16 * ch; }
constexpr uint32_t chcr(uint32_t ch) { return 0x1F801088u + 16 * ch; }

constexpr uint32_t kBusy = 1u << 24;
constexpr uint32_t kTrigger = 1u << 28;
constexpr uint32_t kFromRam = 1u << 0;
constexpr uint32_t kBlock = 0u << 9;
constexpr uint32_t kRequest = 1u << 9;
constexpr uint32_t kList = 2u << 9;
// DICR: master enable plus the enable of channel `ch`.
constexpr uint32_t irq_on(uint32_t ch) { return (1u << 23) | (1u << (16 + ch)); }

// Every channel enabled (bit 3 of each field), priorities 1..7.
constexpr uint32_t kAllEnabled = 0x0FEDCBA9u;

inline uint32_t reg(uint32_t address) { return psx_read_word(address); }
inline void set(uint32_t address, uint32_t value) { psx_write_word(address, value); }
inline uint32_t ram(uint32_t address) { return psx_read_word(address); }
inline void poke(uint32_t address, uint32_t value) { psx_write_word(address, value); }
inline bool irq3() { return (i_stat & (1u << PSX_IRQ_DMA)) != 0; }
inline uint64_t now() { return psx_get_cycle_count(); }

// Charges one cycle at a time until interrupt 3 is pending; returns the cycles it took
// (UINT64_MAX when it did not come within `limit`).
inline uint64_t cycles_until_irq3(uint64_t limit) {
    const uint64_t start = now();
    while (!irq3()) {
        if (now() - start >= limit) return UINT64_MAX;
        psx_advance_cycles(1);
    }
    return now() - start;
}

struct GpuWord {
    uint32_t source;
    uint32_t word;
    uint64_t cycle;
};

// GPU: records every GP0 word with its source key and cycle; the queue can be made full.
struct Gpu {
    std::vector<GpuWord> words;
    uint32_t source = 0xFFFFFFFFu;
    uint64_t full_until = 0;  // the queue takes no word before this cycle (UINT64_MAX: never)
    uint32_t gpuread = 0xA0000000u;
    std::vector<std::pair<uint32_t, uint32_t>> nodes;  // gpu_set_gp0_linked_list_node calls
    int lists_begun = 0;
    int lists_ended = 0;
};

inline Gpu& gpu() {
    static Gpu g;
    return g;
}

inline void gpu_set_source(uint32_t key) { gpu().source = key; }
inline void gpu_write(uint32_t word) { gpu().words.push_back({gpu().source, word, psx_get_cycle_count()}); }
inline uint32_t gpu_read() { return gpu().gpuread++; }
inline int gpu_space() { return psx_get_cycle_count() >= gpu().full_until ? 1 : 0; }
inline uint32_t gpu_to_event() {
    const uint64_t t = psx_get_cycle_count();
    if (gpu().full_until == UINT64_MAX || t >= gpu().full_until) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(gpu().full_until - t);
}
inline void gpu_node(uint32_t node, uint32_t count) { gpu().nodes.push_back({node, count}); }
inline void gpu_begin() { ++gpu().lists_begun; }
inline void gpu_end() { ++gpu().lists_ended; }

// Registers a fresh fake GPU: nothing recorded, the queue never full.
inline void install_gpu() {
    gpu() = Gpu{};
    PsxGpuHooks hooks = {};
    hooks.read_gpuread = gpu_read;
    hooks.write_gp0 = gpu_write;
    hooks.set_gp0_source = gpu_set_source;
    hooks.queue_cycles_to_event = gpu_to_event;
    psx_devices_register_gpu(&hooks);
    PsxDmaGpuPort port = {};
    port.gpu_queue_has_space = gpu_space;
    port.gpu_set_gp0_linked_list_node = gpu_node;
    port.gpu_ws_begin_linked_list = gpu_begin;
    port.gpu_ws_end_linked_list = gpu_end;
    dma_register_gpu_port(&port);
}

struct AudioTrace {
    uint32_t kind;
    uint32_t value;
    uint32_t address;
};

struct Spu {
    std::vector<uint32_t> written;
    uint32_t next_read = 0x5000;
    std::vector<AudioTrace> traces;
    int32_t depth_seen = 0;    // DMA context while the SPU was read
    int32_t channel_seen = -1;
};

inline Spu& spu() {
    static Spu s;
    return s;
}

inline void install_spu() {
    PsxDmaSpuPort port = {};
    port.spu_dma_write = [](uint32_t w) { spu().written.push_back(w); };
    port.spu_dma_read = []() {
        spu().depth_seen = g_dma_exec_depth;
        spu().channel_seen = g_dma_cur_ch;
        return spu().next_read++;
    };
    port.audio_trace_event = [](uint32_t k, uint32_t v, uint32_t a) { spu().traces.push_back({k, v, a}); };
    dma_register_spu_port(&port);
}

// CD-ROM drive: hands out queued data words while ready.
struct Cdrom {
    std::deque<uint32_t> data;
    bool ready = true;
    uint32_t sector_words = 0;
    int lba = -1;
};

inline Cdrom& cdrom() {
    static Cdrom c;
    return c;
}

inline void install_cdrom() {
    PsxDmaCdromPort port = {};
    port.cdrom_dma_ready = []() { return cdrom().ready && !cdrom().data.empty() ? 1 : 0; };
    port.cdrom_dma_read = []() {
        uint32_t w = cdrom().data.front();
        cdrom().data.pop_front();
        return w;
    };
    port.cdrom_dma_read_padded = port.cdrom_dma_read;
    port.cdrom_dma_sector_word_count = []() { return cdrom().sector_words; };
    port.cdrom_get_setloc_lba = []() { return cdrom().lba; };
    dma_register_cdrom_port(&port);
}

// MDEC: always ready; output words count up.
struct Mdec {
    std::vector<uint32_t> input;
    uint32_t next_output = 0x7000;
    uint32_t outputs = 0;
};

inline Mdec& mdec() {
    static Mdec m;
    return m;
}

inline void install_mdec() {
    PsxDmaMdecPort port = {};
    port.mdec_dma_write_ready = []() { return 1; };
    port.mdec_dma_read_ready = []() { return 1; };
    port.mdec_dma_write_word = [](uint32_t w) { mdec().input.push_back(w); };
    port.mdec_dma_write_words = [](const uint32_t* words, uint32_t count) {
        mdec().input.insert(mdec().input.end(), words, words + count);
        return count;
    };
    port.mdec_dma_read_word = []() {
        ++mdec().outputs;
        return mdec().next_output++;
    };
    dma_register_mdec_port(&port);
}

// A freshly reset controller with every channel enabled.
inline void reset_controller() {
    dma_init();
    psx_write_word(kDpcr, kAllEnabled);
}

// Booted bus, reset clock and controller, every fake device installed.
class Dma : public ::testing::Test {
protected:
    void SetUp() override { boot(false); }

    static void boot(bool ram_8mb) {
        gpu() = Gpu{};
        spu() = Spu{};
        cdrom() = Cdrom{};
        mdec() = Mdec{};
        memtest::boot(ram_8mb);
        psx_cycles_reset_for_boot();
        interrupts_controller_reset();
        reset_controller();
        install_gpu();
        install_spu();
        install_cdrom();
        install_mdec();
    }
};

}  // namespace dmatest
