// Replacement textures: the session's lookup of a draw that no pack replaces (the common case)
// with no session against an open pack, and against an open name-keyed pack of 10,000 files;
// opening and indexing a pack of 10,000 files; decoding a 1024 x 1024 PNG; and the emulation
// thread's cost of dumping a frame of 50 new textures.
#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gpu/hd_textures/hd_textures.h"
#include "gpu/hd_textures/hd_textures_image.h"
#include "gpu/hd_textures/hd_textures_session.h"
#include "gpu/name_keyed_pack/duck_texture_key.h"
#include "gpu/textures/hd_texture_pack.h"
#include "gpu/textures/texture_image.h"
#include "timed_pass.h"

extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes, int x, int y, int n,
                                                int* out_len);

namespace {

namespace fs = std::filesystem;

fs::path scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("psxzorv_bench_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The measured part of the draw benchmarks: 1000 GL draws' lookups of 4-bit textures on the even
// texture pages of the top row, with the palette at (0, 480).
void measure_draw_lookups(benchmark::State& state) {
    const int limits[4] = {0, 0, 63, 63};
    for (auto _ : state) {
        timed_pass([&] {
            for (int i = 0; i < 1000; ++i) {
                GpuHdTextureImage image;
                benchmark::DoNotOptimize(
                    gpu_hd_textures_acquire_gl_draw(uint16_t(i & 14), 0, 480, limits, 0, 0, &image));
            }
        });
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}

// 1000 textured draws over the texture pages; Arg 0 without a session, 1 with a pack open whose
// one tracked upload none of the draws samples, 2 with the game's own texture, which the pack does
// not replace, uploaded into every page the draws sample (as in play, where every upload is tracked),
// 3 with two textures the pack replaces tracked far apart in pages the draws do not sample.
void BM_HdTexturesDrawLookup(benchmark::State& state) {
    std::vector<uint16_t> vram(524288, 0x1234);
    gpu_hd_textures_bind_vram(vram.data());
    const fs::path dir = scratch("lookup");
    if (state.range(0) >= 1 && state.range(0) <= 2) {
        std::ofstream(dir / "1-2.png") << "x";
        std::ofstream(dir / "Hashes.ini") << "\n";
        char error[256];
        gpu_hd_textures_configure(dir.c_str(), 1, 0, error, sizeof error);
        gpu_hd_textures_track_upload(960, 500, 16, 4, nullptr);
    }
    if (state.range(0) == 3) {
        const struct {
            int x, y;
            uint16_t fill;
        } replaced[] = {{976, 0, 0x5555}, {0, 496, 0x5656}};
        for (const auto& r : replaced) {
            const std::vector<uint16_t> words(256, r.fill);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) vram[size_t(r.y + y) * 1024 + size_t(r.x + x)] = r.fill;
            char name[32];
            std::snprintf(name, sizeof name, "%08X-index.png", hd_texture_crc32_words_le(words.data(), words.size()));
            std::ofstream(dir / name) << "x";
        }
        char error[256];
        gpu_hd_textures_configure(dir.c_str(), 1, 0, error, sizeof error);
        for (const auto& r : replaced) {
            gpu_hd_textures_begin_upload(r.x, r.y, 16, 16);
            gpu_hd_textures_track_upload(r.x, r.y, 16, 16, nullptr);
        }
    }
    if (state.range(0) == 2) {
        for (int page = 0; page < 16; page += 2) {
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 16; ++x) vram[size_t(y) * 1024 + size_t(page * 64 + x)] = uint16_t(page * 131 + y * 16 + x);
            gpu_hd_textures_begin_upload(page * 64, 0, 16, 64);
            gpu_hd_textures_track_upload(page * 64, 0, 16, 64, nullptr);
        }
    }
    measure_draw_lookups(state);
    gpu_hd_textures_shutdown();
    gpu_hd_textures_bind_vram(nullptr);
    fs::remove_all(dir);
}
BENCHMARK(BM_HdTexturesDrawLookup)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// 1000 textured draws as above against a name-keyed pack of 10,000 texture-upload pictures, none of
// which the draws sample.
void BM_HdTexturesNameKeyedNoMatch10000(benchmark::State& state) {
    std::vector<uint16_t> vram(524288, 0x1234);
    gpu_hd_textures_bind_vram(vram.data());
    const fs::path dir = scratch("name_keyed");
    fs::create_directories(dir / "replacements");
    for (uint64_t i = 0; i < 10000; ++i) {
        DuckTextureKey key{};
        key.texture_hash = 0x9E3779B97F4A7C15ull * (i + 1);
        key.palette_hash = 0xC2B2AE3D27D4EB4Full;
        key.source_width = 16;
        key.source_height = 16;
        key.region_width = 64;
        key.region_height = 16;
        key.palette_max = 15;
        char name[192];
        if (duck_texture_format_name(&key, name, sizeof name) == 1)
            std::ofstream(dir / "replacements" / (std::string(name) + ".png")) << "x";
    }
    char error[256];
    if (!gpu_hd_textures_configure(dir.c_str(), 1, 0, error, sizeof error)) state.SkipWithError(error);
    gpu_hd_textures_begin_upload(960, 500, 16, 4);
    gpu_hd_textures_track_upload(960, 500, 16, 4, nullptr);
    measure_draw_lookups(state);
    gpu_hd_textures_shutdown();
    gpu_hd_textures_bind_vram(nullptr);
    fs::remove_all(dir);
}
BENCHMARK(BM_HdTexturesNameKeyedNoMatch10000);

// One frame's textured draws on the emulation thread while dumping, each of the 50 sampling a
// 4-bit texture uploaded new for this frame; the PNG writes run on the pack's worker.
void BM_HdTexturesDumpFrame50(benchmark::State& state) {
    std::vector<uint16_t> vram(524288, 0);
    gpu_hd_textures_bind_vram(vram.data());
    const fs::path dir = scratch("dump");
    char error[256];
    if (!gpu_hd_textures_configure(dir.c_str(), 0, 1, error, sizeof error)) state.SkipWithError(error);
    uint16_t frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int k = 0; k < 50; ++k) {
            const int x = 64 * (k % 16), y = 256 + 16 * (k / 16);
            for (int r = 0; r < 16; ++r)
                for (int c = 0; c < 16; ++c) vram[size_t(y + r) * 1024 + size_t(x + c)] = uint16_t(frame * 977 + k * 31 + r * 16 + c);
            gpu_hd_textures_begin_upload(x, y, 16, 16);
            gpu_hd_textures_track_upload(x, y, 16, 16, nullptr);
        }
        timed_pass([&] {
            for (int k = 0; k < 50; ++k) {
                const int limits[4] = {0, 16 * (k / 16), 63, 16 * (k / 16) + 15};
                gpu_hd_textures_observe_draw(uint16_t(16 | (k % 16)), 0, 480, limits, 0, 0);
            }
        });
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    gpu_hd_textures_shutdown();
    gpu_hd_textures_bind_vram(nullptr);
    fs::remove_all(dir);
}
BENCHMARK(BM_HdTexturesDumpFrame50)->Iterations(100);

void BM_HdTexturePackOpen10000(benchmark::State& state) {
    const fs::path dir = scratch("open");
    for (int i = 0; i < 10000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%08X-%08X.png", 0x10000000u + unsigned(i), 0xABCDu);
        std::ofstream(dir / name) << "x";
    }
    for (auto _ : state) {
        timed_pass([&] {
            HdTexturePack* pack = nullptr;
            hd_texture_pack_create(dir.c_str(), &pack, nullptr, 0);
            benchmark::DoNotOptimize(pack);
            hd_texture_pack_destroy(pack);
        });
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
    fs::remove_all(dir);
}
BENCHMARK(BM_HdTexturePackOpen10000)->Unit(benchmark::kMillisecond);

void BM_TextureImageDecodePng1024(benchmark::State& state) {
    std::vector<uint8_t> rgba(1024 * 1024 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t((i * 7) ^ (i >> 12));
    int length = 0;
    unsigned char* png = stbi_write_png_to_mem(rgba.data(), 1024 * 4, 1024, 1024, 4, &length);
    for (auto _ : state) {
        timed_pass([&] {
            DecodedTextureImage image;
            std::string error;
            benchmark::DoNotOptimize(texture_image_decode(png, size_t(length), uint64_t(64) << 20, &image, &error));
        });
    }
    std::free(png);
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 1024);
}
BENCHMARK(BM_TextureImageDecodePng1024)->Unit(benchmark::kMillisecond);

}  // namespace
