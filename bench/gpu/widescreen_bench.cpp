// Widescreen cost per GP0 packet: a HUD list of 2,048 small rectangles executed with widescreen off,
// in expanded view with the prepass grouping and in native-wide mode with the HUD corners on; and the
// linked-list prepass over that list.
#include <benchmark/benchmark.h>

#include <vector>

#include "gpu/backend.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/gpu_registers.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_prepass.h"
#include "gpu/widescreen/ws_title_config.h"
#include "runtime/clock/host_frame.h"
#include "runtime/memory/memory.h"
#include "bench/timed_pass.h"

namespace {

constexpr uint32_t kList = 0x10000;
constexpr int kItems = 2048;
constexpr int kPerNode = 64;

uint64_t bench_frame = 100;

void poke(uint32_t address, uint32_t value) {
    uint8_t* at = memory_get_ram_ptr() + (address & 0x1FFFFC);
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

// An empty node (the layer) followed by nodes of 64 one-pixel sprites; returns each packet's address.
std::vector<uint32_t> build_list() {
    std::vector<uint32_t> packets;
    poke(kList, kList + 16);
    uint32_t at = kList + 16;
    for (int n = 0; n < kItems / kPerNode; n++) {
        const uint32_t next = n + 1 == kItems / kPerNode ? 0xFFFFFF : at + 4 + 8 * kPerNode;
        poke(at, uint32_t(2 * kPerNode) << 24 | next);
        for (int i = 0; i < kPerNode; i++) {
            const int k = n * kPerNode + i;
            poke(at + 4 + 8 * i, 0x68FFFFFF);
            poke(at + 8 + 8 * i, uint32_t((k / 300) * 4) << 16 | uint32_t(k % 300));
            packets.push_back(at + 4 + 8 * i);
        }
        at = next;
    }
    return packets;
}

// Arg 0: widescreen off; 1: expanded view 16:9 with auto-UI squash; 2: native wide with HUD corners.
void configure(int64_t mode) {
    gpu_reset_state(1);
    gpu_ws_reset();
    psx_host_frame_counter_register(&bench_frame);
    gpu_write_gp1(0x08000001);
    gpu_write_gp0(0xE3000000);
    gpu_write_gp0(0xE4000000 | 239u << 10 | 319);
    gpu_ws_set_full_2d(1);
    gpu_ws_set_auto_ui_squash(1);
    gpu_ws_set_nw_hud_corners(1);
    if (mode != 0) gpu_ws_configure(16, 9, 0, 0, int32_t(mode));
}

void BM_WidescreenPerPacket(benchmark::State& state) {
    gr_set_backend(GR_BACKEND_SOFTWARE);
    configure(state.range(0));
    const std::vector<uint32_t> packets = build_list();
    gpu_ws_prepass_linked_list(kList);
    const uint8_t* ram = memory_get_ram_ptr();
    for (auto _ : state) {
        timed_pass([&] {
            for (uint32_t a : packets) {
                gpu_set_gp0_source(a);
                gpu_write_gp0(*reinterpret_cast<const uint32_t*>(ram + a));
                gpu_write_gp0(*reinterpret_cast<const uint32_t*>(ram + a + 4));
            }
        });
        benchmark::ClobberMemory();
    }
    gpu_set_gp0_source(0xFFFFFFFFu);
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
    psx_host_frame_counter_register(nullptr);
    gpu_ws_reset();
}
BENCHMARK(BM_WidescreenPerPacket)->Arg(0)->Arg(1)->Arg(2);

void BM_WidescreenPrepass(benchmark::State& state) {
    configure(state.range(0));
    build_list();
    for (auto _ : state) {
        timed_pass([&] { gpu_ws_prepass_linked_list(kList); });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
    psx_host_frame_counter_register(nullptr);
    gpu_ws_reset();
}
BENCHMARK(BM_WidescreenPrepass)->Arg(0)->Arg(1);

}  // namespace
