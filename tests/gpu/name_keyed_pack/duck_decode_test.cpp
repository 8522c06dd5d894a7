// Name-keyed packs: the decode worker, its budget and bounds, lent images and preload.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gpu/name_keyed_pack/duck_pack_internal.h"
#include "gpu/name_keyed_pack/duck_texture_pack.h"
#include "support/eventually.h"
#include "tests/gpu/textures/pack_files.h"
#include "tests/support/scratch_dir.h"

namespace duck_decode_test {

namespace fs = std::filesystem;

struct PackDeleter {
    void operator()(DuckTexturePack* p) const { duck_texture_pack_destroy(p); }
};
using Pack = std::unique_ptr<DuckTexturePack, PackDeleter>;

// The file name of a C16 upload entry with hash `n`.
std::string name_for(uint64_t n) {
    DuckTextureKey key{};
    key.texture_hash = n;
    key.source_width = key.source_height = key.region_width = key.region_height = 8;
    key.texture_format = 2;
    return duck_texture_names::stem(key);
}

class DuckDecode : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"duck_decode"};

    // Entry numbers follow the sorted names, so hashes 1, 2, 3 ... give entries 1, 2, 3 ...
    void add_png(uint64_t n, int w, int h, uint32_t rgba) {
        fs::create_directories(dir.path() / "replacements");
        ASSERT_TRUE(pack_files::write_png((dir.path() / "replacements" / (name_for(n) + ".png")).string(), w, h,
                                          pack_files::solid(w, h, rgba)));
    }
    void add_bytes(uint64_t n, const std::string& bytes) {
        fs::create_directories(dir.path() / "replacements");
        std::ofstream(dir.path() / "replacements" / (name_for(n) + ".png"), std::ios::binary) << bytes;
    }
    Pack open(const std::string& yaml = "") {
        if (!yaml.empty()) std::ofstream(dir.path() / "config.yaml") << yaml;
        DuckTexturePack* pack = nullptr;
        EXPECT_EQ(duck_texture_pack_create(dir.path().c_str(), &pack, nullptr, 0), 1);
        return Pack(pack);
    }
};

// Asks until the worker has an answer; 0 only when it never came within a wait's cap.
int settle(DuckTexturePack* pack, uint64_t entry) {
    const int asks = int(std::chrono::milliseconds(testsupport::kProductWait).count() / 5);
    for (int i = 0; i < asks; ++i) {
        const int result = duck_texture_pack_request_decode(pack, entry);
        if (result != 0) return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

TEST_F(DuckDecode, RequestedImagesDecodeOnTheWorkerAndAreLentOut) {
    add_png(1, 4, 2, 0x11223344u);
    add_bytes(2, "not a picture");
    Pack pack = open();
    DuckTexturePixels pixels{};
    EXPECT_EQ(duck_texture_pack_acquire_decoded(pack.get(), 1, &pixels), 0);
    EXPECT_EQ(duck_texture_pack_request_decode(pack.get(), 1), 0);
    ASSERT_EQ(settle(pack.get(), 1), 1);
    ASSERT_EQ(duck_texture_pack_acquire_decoded(pack.get(), 1, &pixels), 1);
    EXPECT_EQ(pixels.width, 4u);
    EXPECT_EQ(pixels.height, 2u);
    EXPECT_EQ(pixels.stride, 16u);
    EXPECT_EQ(pixels.pixels[0], 0x11);
    EXPECT_EQ(pixels.pixels[31], 0x44);
    duck_texture_pixels_release(&pixels);
    EXPECT_EQ(pixels.handle, nullptr);
    duck_texture_pixels_release(nullptr);

    EXPECT_EQ(settle(pack.get(), 2), -1);
    EXPECT_EQ(duck_texture_pack_request_decode(pack.get(), 2), -1) << "no retry";
    EXPECT_EQ(duck_texture_pack_acquire_decoded(pack.get(), 2, &pixels), -1);
    EXPECT_EQ(duck_texture_pack_request_decode(pack.get(), 0), -1);
    EXPECT_EQ(duck_texture_pack_request_decode(pack.get(), 3), -1);
    EXPECT_EQ(duck_texture_pack_request_decode(nullptr, 1), -1);
    DuckTexturePackInfo info{};
    duck_texture_pack_get_info(pack.get(), &info);
    EXPECT_EQ(info.decoded_images, 1u);
    EXPECT_EQ(info.decoded_bytes, 32u);
}

TEST_F(DuckDecode, TheQueueHoldsThirtyTwo) {
    for (uint64_t n = 1; n <= 33; ++n) add_png(n, 1, 1, 0xFFFFFFFFu);
    Pack pack = open();
    {
        // A stopped worker takes nothing from the queue.
        std::lock_guard<std::mutex> hold(pack->worker.mutex);
        pack->worker.stop = true;
    }
    for (uint64_t n = 1; n <= 32; ++n) EXPECT_EQ(duck_texture_pack_request_decode(pack.get(), n), 0);
    EXPECT_EQ(duck_texture_pack_request_decode(pack.get(), 33), 0);
    std::lock_guard<std::mutex> hold(pack->worker.mutex);
    EXPECT_EQ(pack->worker.decode_queue.size(), 32u);
    EXPECT_EQ(pack->worker.decodes.count(33), 0u);
}

TEST_F(DuckDecode, TheBudgetEvictsTheLeastRecentlyUsedButLentImagesStay) {
    // 1 MiB images in a 3 MiB budget.
    for (uint64_t n = 1; n <= 4; ++n) add_png(n, 512, 512, 0x01020300u + uint32_t(n));
    Pack pack = open("MaxReplacementCacheVRAMUsage: 3\n");
    for (uint64_t n = 1; n <= 3; ++n) ASSERT_EQ(settle(pack.get(), n), 1);
    // Hand-outs count as use: 3 is lent first, then 1 and 2 are used, so 3 is the oldest.
    DuckTexturePixels lent{};
    ASSERT_EQ(duck_texture_pack_acquire_decoded(pack.get(), 3, &lent), 1);
    for (uint64_t n : {1u, 2u}) {
        DuckTexturePixels touch{};
        ASSERT_EQ(duck_texture_pack_acquire_decoded(pack.get(), n, &touch), 1);
        duck_texture_pixels_release(&touch);
    }
    ASSERT_EQ(settle(pack.get(), 4), 1);
    DuckTexturePackInfo info{};
    duck_texture_pack_get_info(pack.get(), &info);
    EXPECT_EQ(info.decode_evictions, 1u);
    EXPECT_EQ(info.decoded_bytes, 3u * 1048576);
    DuckTexturePixels gone{};
    EXPECT_EQ(duck_texture_pack_acquire_decoded(pack.get(), 3, &gone), 0);
    EXPECT_EQ(lent.pixels[1048576 - 1], 0x03) << "the lent image outlives its eviction";
    duck_texture_pixels_release(&lent);

    duck_texture_pack_set_decode_budget(pack.get(), 1048576 + 5);
    duck_texture_pack_get_info(pack.get(), &info);
    EXPECT_EQ(info.decoded_bytes, 1048576u);
    EXPECT_EQ(info.decode_evictions, 3u);
}

TEST_F(DuckDecode, ZeroBudgetRefusesRequestsButPreloadedImagesServe) {
    add_png(1, 2, 2, 0xAABBCCDDu);
    add_png(2, 2, 2, 0x00000000u);
    Pack pack = open("MaxReplacementCacheVRAMUsage: 0\n");
    EXPECT_EQ(duck_texture_pack_request_decode(pack.get(), 1), -1);

    // Preload probes within the decode budget: with none, nothing loads.
    TexturePreloadStats stats{};
    EXPECT_EQ(duck_texture_pack_preload(pack.get(), 1048576, 2, &stats), 0);
    EXPECT_EQ(stats.total, 2);
    EXPECT_EQ(stats.failed, 2);

    duck_texture_pack_set_decode_budget(pack.get(), 1048576);
    EXPECT_EQ(duck_texture_pack_preload(pack.get(), 0, 2, &stats), 0);
    EXPECT_EQ(stats.over_cap, 2);
    EXPECT_EQ(stats.loaded, 0);
    ASSERT_EQ(duck_texture_pack_preload(pack.get(), 32, 2, &stats), 1);
    EXPECT_EQ(stats.loaded, 2);
    EXPECT_EQ(stats.bytes, 32u);
    duck_texture_pack_set_decode_budget(pack.get(), 0);
    DuckTexturePixels pixels{};
    ASSERT_EQ(duck_texture_pack_acquire_decoded(pack.get(), 1, &pixels), 1) << "pinned images are never evicted";
    EXPECT_EQ(pixels.pixels[0], 0xAA);
    duck_texture_pixels_release(&pixels);
    EXPECT_EQ(duck_texture_pack_request_decode(pack.get(), 1), 1);

    ASSERT_EQ(duck_texture_pack_preload(pack.get(), 32, 2, &stats), 1);
    EXPECT_EQ(stats.loaded, 2) << "already resident, not loaded again";
    EXPECT_EQ(duck_texture_pack_preload(pack.get(), 31, 2, &stats), -1) << "below what is pinned";
    EXPECT_EQ(duck_texture_pack_preload(nullptr, 8, 2, &stats), -1);
}

// A picture that the preload or the worker cannot decode is named with the reason.
TEST_F(DuckDecode, APictureThatCannotBeDecodedIsNamedWithTheReason) {
    // A PNG header claiming 20000 x 16 pixels.
    std::string wide = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8) +
                       std::string("\0\0\x4e\x20\0\0\0\x10\x08\x06\0\0\0\0\0\0\0", 17);
    add_bytes(1, wide);
    add_bytes(2, "not a picture");
    add_png(3, 8, 8, 0x10203040u);
    Pack pack = open();
    const std::string first = (dir.path() / "replacements" / (name_for(1) + ".png")).string();
    const std::string second = (dir.path() / "replacements" / (name_for(2) + ".png")).string();
    testing::internal::CaptureStderr();
    TexturePreloadStats stats{};
    EXPECT_EQ(duck_texture_pack_preload(pack.get(), 1048576, 2, &stats), 0);
    const std::string preload = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stats.failed, 2);
    EXPECT_NE(preload.find("psxzorv: texture pack: cannot preload " + first +
                           ": texture image dimensions exceed 8192 pixels per side\n"),
              std::string::npos)
        << preload;
    EXPECT_NE(preload.find("cannot preload " + second + ": texture image must be PNG, JPEG, or WebP\n"),
              std::string::npos)
        << preload;
    testing::internal::CaptureStderr();
    EXPECT_EQ(settle(pack.get(), 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "psxzorv: texture pack: cannot decode " + first + ": texture image dimensions exceed 8192 pixels per side\n");
}

TEST_F(DuckDecode, AnEmptyPackPreloadsEverything) {
    Pack pack = open();
    TexturePreloadStats stats{};
    EXPECT_EQ(duck_texture_pack_preload(pack.get(), 0, 4, &stats), 1);
    EXPECT_EQ(stats.total, 0);
}

}  // namespace duck_decode_test
