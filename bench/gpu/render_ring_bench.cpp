// Render-thread command ring: producer throughput in records and bytes a second, with a render
// thread that executes nothing and a frame end every 1,000 records; and the cost of one command
// recorded and executed (a flat-triangle record decoded word by word, drained every 1,000).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>

#include "gpu/opengl/render_thread/render_ring.h"

namespace {

void no_exec(void*, const RenderCommandHeader*, const void*) {}
void no_ctx(void*, int32_t) {}

void BM_RenderRingRecords(benchmark::State& state) {
    const auto length = static_cast<uint32_t>(state.range(0));
    const RenderThreadConfig config{32u << 20, 3, no_exec, no_ctx, nullptr, nullptr};
    if (rt_start(&config) == 0) {
        state.SkipWithError("ring did not start");
        return;
    }
    int64_t n = 0;
    for (auto _ : state) {
        void* payload = rt_cmd_begin(9, 0, length);
        std::memset(payload, 0x5A, length);
        rt_cmd_commit();
        if (++n % 1000 == 0) rt_frame_end();
    }
    rt_drain();
    RenderThreadStats stats{};
    rt_get_stats(&stats);
    rt_stop();
    state.SetItemsProcessed(n);
    state.SetBytesProcessed(static_cast<int64_t>(stats.bytes));
}
BENCHMARK(BM_RenderRingRecords)->Arg(28)->Arg(216)->Arg(4096);

std::atomic<uint32_t> g_decoded{0};

void decode_exec(void*, const RenderCommandHeader* header, const void* payload) {
    uint32_t sum = header->op;
    for (uint32_t at = 0; at + 4 <= header->length; at += 4) {
        uint32_t word = 0;
        std::memcpy(&word, static_cast<const uint8_t*>(payload) + at, 4);
        sum += word;
    }
    g_decoded.fetch_add(sum, std::memory_order_relaxed);
}

void BM_RenderRingRecordAndExecute(benchmark::State& state) {
    const RenderThreadConfig config{32u << 20, 3, decode_exec, no_ctx, nullptr, nullptr};
    if (rt_start(&config) == 0) {
        state.SkipWithError("ring did not start");
        return;
    }
    const int32_t triangle[7] = {10, 20, 300, 40, 150, 200, 0x7C1F};
    int64_t n = 0;
    for (auto _ : state) {
        void* payload = rt_cmd_begin(9, 0, sizeof triangle);
        std::memcpy(payload, triangle, sizeof triangle);
        rt_cmd_commit();
        if (++n % 1000 == 0) {
            rt_frame_end();
            rt_drain();
        }
    }
    rt_drain();
    rt_stop();
    state.SetItemsProcessed(n);
    state.SetLabel("per command: record + execute");
}
BENCHMARK(BM_RenderRingRecordAndExecute);

}  // namespace
