// MDEC decoding speed: colour macroblocks decoded per second through the DMA entry points
// (a full-screen movie needs about 9,000 a second), by the default decoder and by the reference
// timing model paced on 128-cycle grants as the DMA's edges grant them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "devices/mdec/mdec.h"
#include "bench/timed_pass.h"

namespace {

constexpr int kMacroblocks = 300;  // one 320x240 frame
constexpr uint16_t kEnd = 0xFE00;

uint16_t code(int run, int value) { return static_cast<uint16_t>(run << 10 | (value & 0x3FF)); }

// Movie-like blocks: a DC value and `ac` coefficients of falling size at small runs.
std::vector<uint32_t> make_stream(int ac) {
    std::mt19937 rng(110);
    std::vector<uint16_t> h;
    for (int m = 0; m < kMacroblocks; ++m) {
        for (int b = 0; b < 6; ++b) {
            h.push_back(code(2, static_cast<int>(rng() % 400) - 200));
            int k = 0;
            for (int i = 0; i < ac && k < 60; ++i) {
                const int run = static_cast<int>(rng() % 3);
                k += run + 1;
                h.push_back(code(run, static_cast<int>(rng() % 41) - 20));
            }
            h.push_back(kEnd);
        }
    }
    if (h.size() % 2) h.push_back(kEnd);
    std::vector<uint32_t> words;
    for (size_t i = 0; i < h.size(); i += 2) words.push_back(h[i] | uint32_t(h[i + 1]) << 16);
    return words;
}

void upload_tables(void) {
    mdec_write(0x1F801820u, 0x40000001u);
    for (int i = 0; i < 32; ++i) mdec_write(0x1F801820u, i % 16 == 0 ? 0x08080802u : 0x08080808u);
    mdec_write(0x1F801820u, 0x60000000u);
    // A plausible cosine table: only its speed matters here.
    for (int i = 0; i < 32; ++i) mdec_write(0x1F801820u, 0x5A827D8Au ^ (static_cast<uint32_t>(i) * 0x01230123u));
}

// The words the frame decodes to at output `depth` (2: 24-bit, otherwise 15-bit).
uint32_t output_words(uint32_t depth) { return kMacroblocks * (depth == 2 ? 192u : 128u); }

// False, with the benchmark skipped, when a pass read other than the whole frame's words.
bool decoded_whole_macroblocks(benchmark::State& state, uint32_t read, uint32_t expected_words) {
    if (read == expected_words) return true;
    state.SkipWithError("the stream did not decode to whole macroblocks");
    return false;
}

// The frame's macroblocks per second, and the decoder left as a fresh one.
void report_macroblocks(benchmark::State& state) {
    state.counters["macroblocks_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kMacroblocks, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMacroblocks);
    mdec_reset_for_test();
}

// Arguments: output depth (2 = 24-bit, 3 = 15-bit), AC coefficients per block.
void BM_MdecDecodeMacroblocks(benchmark::State& state) {
    mdec_reset_for_test();
    upload_tables();
    const uint32_t depth = static_cast<uint32_t>(state.range(0));
    std::vector<uint32_t> stream{0x20000000u | depth << 27 | 0};
    const std::vector<uint32_t> params = make_stream(static_cast<int>(state.range(1)));
    stream[0] |= static_cast<uint32_t>(params.size());
    stream.insert(stream.end(), params.begin(), params.end());
    std::vector<uint32_t> out(kMacroblocks * 192);
    const uint32_t expected_words = output_words(depth);
    for (auto _ : state) {
        uint32_t read = 0;
        timed_pass([&] {
            mdec_dma_write_words(stream.data(), static_cast<uint32_t>(stream.size()));
            read = mdec_dma_read_words(out.data(), static_cast<uint32_t>(out.size()));
        });
        if (!decoded_whole_macroblocks(state, read, expected_words)) break;
    }
    report_macroblocks(state);
}
BENCHMARK(BM_MdecDecodeMacroblocks)->Args({3, 8})->Args({2, 8})->Args({3, 24});

// The same stream through the reference timing model: channel 0 fills the input FIFO whenever it
// asks for words, 128 cycles are granted, and channel 1 empties each full output FIFO with the
// words' address adjustments.
void BM_MdecSourceDecodeMacroblocks(benchmark::State& state) {
    setenv("PSX_MDEC_SOURCE_MODEL", "octoshock-2.6.2", 1);
    mdec_init();
    unsetenv("PSX_MDEC_SOURCE_MODEL");
    upload_tables();
    mdec_source_advance(128);
    mdec_write(0x1F801824u, 0x60000000u);
    const uint32_t depth = static_cast<uint32_t>(state.range(0));
    const std::vector<uint32_t> params = make_stream(static_cast<int>(state.range(1)));
    const uint32_t command = 0x20000000u | depth << 27 | static_cast<uint32_t>(params.size());
    std::vector<uint32_t> out(kMacroblocks * 192);
    const uint32_t expected_words = output_words(depth);
    for (auto _ : state) {
        uint32_t read = 0;
        timed_pass([&] {
            mdec_write(0x1F801820u, command);
            size_t taken = 0;
            for (uint32_t grants = 0; read < expected_words && grants < 10000000; ++grants) {
                if (taken < params.size() && mdec_dma_write_ready()) {
                    const size_t left = params.size() - taken;
                    taken += mdec_dma_write_words(params.data() + taken, static_cast<uint32_t>(left < 32 ? left : 32));
                }
                mdec_source_advance(128);
                while (mdec_dma_read_ready()) {
                    for (int i = 0; i < 32; ++i) {
                        uint32_t adjustment = 0;
                        const uint32_t word = mdec_source_dma_read(&adjustment);
                        out[(read + adjustment) % out.size()] = word;
                        ++read;
                    }
                }
            }
        });
        if (!decoded_whole_macroblocks(state, read, expected_words)) break;
    }
    report_macroblocks(state);
}
BENCHMARK(BM_MdecSourceDecodeMacroblocks)->Args({3, 8})->Args({2, 8})->Args({3, 24});

}  // namespace
