// Matching draws of hash-named packs to tracked uploads, the decode thread and its budget, pixel
// handles that outlive eviction, and preload.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "gpu/textures/hd_texture_pack.h"
#include "pack_files.h"
#include "support/scratch_dir.h"

namespace hd_texture_match_test {

namespace {

namespace fs = std::filesystem;

std::string key_name(uint32_t texture, uint32_t palette) {
    char name[32];
    if (palette == 0xFFFFFFFFu) std::snprintf(name, sizeof name, "%08X-index.png", texture);
    else std::snprintf(name, sizeof name, "%08X-%08X.png", texture, palette);
    return name;
}

class HdMatch : public ::testing::Test {
protected:
    HdMatch() : vram_(524288, 0) {
        for (size_t i = 0; i < 16; ++i) vram_[size_t(480) * 1024 + i] = uint16_t(0x1000 + i);  // palette at (0, 480)
    }
    ~HdMatch() override { hd_texture_pack_destroy(pack_); }

    // Uploads w x h words of `fill` at (x, y) into VRAM; the hash of the upload.
    uint32_t texture_hash(uint32_t w, uint32_t h, uint16_t fill) {
        std::vector<uint16_t> words(size_t(w) * h, fill);
        return hd_texture_crc32_words_le(words.data(), words.size());
    }
    void upload(int x, int y, uint32_t w, uint32_t h, uint16_t fill) {
        std::vector<uint16_t> words(size_t(w) * h, fill);
        for (uint32_t r = 0; r < h; ++r) {
            for (uint32_t c = 0; c < w; ++c) vram_[size_t((y + r) % 512) * 1024 + (x + c) % 1024] = fill;
        }
        ASSERT_EQ(hd_texture_pack_track_upload(pack_, x, y, w, h, words.data(), words.size(), nullptr), 1);
    }
    void add_image(uint32_t texture, uint32_t palette, int w = 4, int h = 4, uint32_t rgba = 0x00FF00FF) {
        ASSERT_TRUE(pack_files::write_png(dir_.file(key_name(texture, palette)), w, h, pack_files::solid(w, h, rgba)));
    }
    void open() {
        char message[256];
        ASSERT_EQ(hd_texture_pack_create(dir_.path().c_str(), &pack_, message, sizeof message), 1) << message;
    }
    uint32_t palette_hash() { return hd_texture_hash_clut(vram_.data(), vram_.size(), 0, 480, 0); }
    int match(uint16_t texpage, uint8_t u0, uint8_t u1, uint8_t v0, uint8_t v1, HdTextureMatch* out,
              size_t words = 524288) {
        return hd_texture_pack_match_draw(pack_, texpage, 0, 480, u0, u1, v0, v1, vram_.data(), words, out);
    }
    // Asks until the decode thread answers; the final answer.
    int decoded(uint32_t texture, uint32_t palette) {
        for (int i = 0; i < 2000; ++i) {
            const int r = hd_texture_pack_request_decode(pack_, texture, palette);
            if (r != 0) return r;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    }

    testsupport::ScratchDir dir_{"hd_match"};
    std::vector<uint16_t> vram_;
    HdTexturePack* pack_ = nullptr;
};

TEST_F(HdMatch, ExactKeyThenIndexKeyAndTheirDepths) {
    const uint32_t t = texture_hash(16, 16, 0x1111);
    add_image(t, 0xFFFFFFFFu);
    add_image(0x99, 0x99);
    open();
    upload(64, 0, 16, 16, 0x1111);
    HdTextureMatch m{};
    ASSERT_EQ(match(0x0001, 0, 63, 0, 15, &m), 1);  // 4-bit page at x 64: 16 words
    EXPECT_EQ(m.texture_hash, t);
    EXPECT_EQ(m.palette_hash, 0xFFFFFFFFu);
    EXPECT_EQ(m.upload_width, 16);
    EXPECT_EQ(match(0x0081, 0, 31, 0, 15, &m), 1);  // 8-bit
    EXPECT_EQ(match(0x0101, 0, 15, 0, 15, &m), 0);  // 15-bit never takes an index key
    add_image(t, palette_hash());
    hd_texture_pack_destroy(pack_);
    pack_ = nullptr;
    open();
    upload(64, 0, 16, 16, 0x1111);
    ASSERT_EQ(match(0x0001, 4, 63, 2, 15, &m), 1);
    EXPECT_EQ(m.palette_hash, palette_hash());
    EXPECT_EQ(m.origin_x, 1);
    EXPECT_EQ(m.origin_y, 2);
    EXPECT_EQ(match(0x0001, 0, 63, 0, 15, &m, 524287), -1);
    EXPECT_EQ(match(0x0181, 0, 63, 0, 15, &m), -1);
}

TEST_F(HdMatch, CoverageDecides) {
    const uint32_t a = texture_hash(8, 16, 0x2222), b = texture_hash(8, 16, 0x3333);
    add_image(a, 0xFFFFFFFFu);
    add_image(b, 0xFFFFFFFFu);
    open();
    upload(64, 0, 8, 16, 0x2222);
    upload(72, 0, 8, 16, 0x3333);
    HdTextureMatch m{};
    EXPECT_EQ(match(0x0001, 0, 63, 0, 15, &m), 0);  // half in each
    EXPECT_EQ(match(0x0001, 0, 31, 0, 15, &m), 1);
    EXPECT_EQ(m.texture_hash, a);
    hd_texture_pack_invalidate(pack_, 66, 4, 1, 1);  // an overwritten word inside the sampled texels
    EXPECT_EQ(match(0x0001, 0, 31, 0, 15, &m), 0);
    EXPECT_EQ(match(0x0001, 0, 7, 0, 3, &m), 1);  // still covered above the cut
}

TEST_F(HdMatch, WrappedTexelRangeMustBeCoveredByOneUpload) {
    // Depth 2 page at x 960: u 250..255 wraps to columns 186..191 (page x + u runs past 1023).
    const uint32_t t = texture_hash(64, 8, 0x4444);
    add_image(t, 0);
    open();
    upload(960, 0, 64, 8, 0x4444);
    HdTextureMatch m{};
    EXPECT_EQ(match(0x010F, 250, 5, 0, 7, &m), 0);
    upload(186, 0, 6, 8, 0x4444);
    EXPECT_EQ(match(0x010F, 250, 5, 0, 7, &m), 0);  // the two pieces come from different uploads
    const uint32_t wide = texture_hash(256, 8, 0x7777);
    add_image(wide, 0);
    hd_texture_pack_destroy(pack_);
    pack_ = nullptr;
    open();
    upload(960, 0, 256, 8, 0x7777);  // runs on at column 0 up to 191
    ASSERT_EQ(match(0x010F, 250, 5, 0, 7, &m), 1);
    EXPECT_EQ(m.texture_hash, wide);
    EXPECT_EQ(m.origin_x, 250);
}

TEST_F(HdMatch, OnlyAPageHoldingAnUploadThePackReplacesCanMatch) {
    add_image(texture_hash(16, 16, 0x5555), 0);
    open();
    EXPECT_EQ(hd_texture_pack_page_replaceable(pack_, 0x0012), 0);  // nothing tracked yet
    // The game's own textures, which the pack does not replace, in the pages beside and above.
    upload(0, 256, 16, 16, 0x6666);
    upload(128, 0, 16, 16, 0x6666);
    EXPECT_EQ(hd_texture_pack_page_replaceable(pack_, 0x0010), 0);
    EXPECT_EQ(match(0x0010, 0, 0, 0, 15, nullptr), 0);
    upload(128, 256, 16, 16, 0x5555);
    const struct {
        const char* name;
        uint16_t texpage;
        int tracked;
    } cases[] = {
        {"4-bit page holding it", 0x0012, 1},  {"4-bit page beside it", 0x0010, 0},
        {"4-bit page above it", 0x0002, 0},    {"8-bit page over it", 0x0091, 1},
        {"16-bit page past the edge", 0x010E, 1}, {"reserved depth", 0x0180, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(hd_texture_pack_page_replaceable(pack_, c.texpage), c.tracked) << c.name;
    EXPECT_EQ(hd_texture_pack_page_replaceable(nullptr, 0x0012), 0);
    // Once the replaceable upload is overwritten, its page holds none again.
    hd_texture_pack_invalidate(pack_, 128, 256, 16, 16);
    EXPECT_EQ(hd_texture_pack_page_replaceable(pack_, 0x0012), 0);
}

// Replaced textures tracked far apart leave the pages between them, and the parts of their own pages
// they do not touch, without a query; overwriting one leaves the other's page replaceable.
TEST_F(HdMatch, ReplacedTexturesFarApartLeaveThePagesBetweenThemOutOfTheQuery) {
    add_image(texture_hash(16, 16, 0x5555), 0xFFFFFFFFu);
    add_image(texture_hash(16, 16, 0x5656), 0xFFFFFFFFu);
    open();
    upload(960, 0, 16, 16, 0x5555);
    upload(0, 496, 16, 16, 0x5656);
    const struct {
        const char* name;
        uint16_t texpage;
        int replaceable;
    } cases[] = {
        {"4-bit page of the first", 0x000F, 1}, {"4-bit page of the second", 0x0010, 1},
        {"4-bit page between", 0x0005, 0},      {"4-bit page below the first", 0x001F, 0},
        {"4-bit page above the second", 0x0000, 0}, {"16-bit page over the second", 0x0110, 1},
        {"16-bit page between", 0x0104, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(hd_texture_pack_page_replaceable(pack_, c.texpage), c.replaceable) << c.name;
    HdTextureMatch m{};
    EXPECT_EQ(match(0x0005, 0, 15, 0, 15, &m), 0);
    EXPECT_EQ(match(0x000F, 0, 15, 0, 15, &m), 1);
    // The lower rows of the first one's page hold no replaceable upload: a draw there needs no look.
    EXPECT_EQ(match(0x000F, 0, 15, 64, 79, &m), 0);
    hd_texture_pack_invalidate(pack_, 960, 0, 16, 16);
    EXPECT_EQ(hd_texture_pack_page_replaceable(pack_, 0x000F), 0);
    EXPECT_EQ(hd_texture_pack_page_replaceable(pack_, 0x0010), 1);
    hd_texture_pack_reset_tracking(pack_);
    EXPECT_EQ(hd_texture_pack_page_replaceable(pack_, 0x0010), 0);
}

TEST_F(HdMatch, AmbiguousKeyMatchesNothing) {
    const uint32_t t = texture_hash(16, 16, 0x5555);
    add_image(t, 0xFFFFFFFFu);
    char same[32];
    std::snprintf(same, sizeof same, "%x-INDEX.png", t);
    ASSERT_TRUE(pack_files::write_png(dir_.file(same), 1, 1, pack_files::solid(1, 1, 0)));
    const uint32_t u = texture_hash(16, 16, 0x6666);
    add_image(u, 0xFFFFFFFFu);
    open();
    upload(64, 0, 16, 16, 0x5555);
    HdTextureMatch m{};
    m.serial = 7;
    EXPECT_EQ(match(0x0001, 0, 63, 0, 15, &m), 2);
    EXPECT_EQ(m.serial, 0u);
    EXPECT_EQ(hd_texture_pack_request_decode(pack_, t, 0xFFFFFFFFu), -1);
    upload(128, 0, 16, 16, 0x6666);
    upload(128, 16, 16, 16, 0x6666);
    EXPECT_EQ(match(0x0002, 0, 63, 0, 15, &m), 1);
}

TEST_F(HdMatch, DecodeThreadBudgetAndHandles) {
    add_image(1, 1, 8, 8, 0x102030FF);
    add_image(2, 2, 8, 8);
    add_image(3, 3, 8, 8);
    ASSERT_TRUE(pack_files::write_bytes(dir_.file("00000004-00000004.png"), {}));
    ASSERT_TRUE(pack_files::write_bytes(dir_.file("00000005-00000005.png"), {1, 2, 3}));
    open();
    HdTexturePixels px{};
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack_, 1, 1, &px), 0);  // acquiring does not queue
    EXPECT_EQ(decoded(1, 1), 1);
    ASSERT_EQ(hd_texture_pack_acquire_decoded(pack_, 1, 1, &px), 1);
    EXPECT_EQ(px.width, 8u);
    EXPECT_EQ(px.stride, 32u);
    EXPECT_EQ(px.pixels[0], 0x10);
    hd_texture_pixels_release(&px);
    EXPECT_EQ(decoded(4, 4), -1);
    EXPECT_EQ(decoded(5, 5), -1);
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack_, 5, 5, &px), -1);
    EXPECT_EQ(px.pixels, nullptr);
    EXPECT_EQ(hd_texture_pack_request_decode(pack_, 9, 9), -1);

    // Room for one image: the older one goes, its handle keeps its pixels.
    ASSERT_EQ(hd_texture_pack_acquire_decoded(pack_, 1, 1, &px), 1);
    hd_texture_pack_set_decode_budget(pack_, 8 * 8 * 4);
    EXPECT_EQ(decoded(2, 2), 1);
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack_, 1, 1, nullptr), -1);
    HdTexturePixels gone{};
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack_, 1, 1, &gone), 0);
    EXPECT_EQ(px.pixels[0], 0x10);
    hd_texture_pixels_release(&px);
    EXPECT_EQ(px.holder, nullptr);
    hd_texture_pixels_release(nullptr);

    hd_texture_pack_set_decode_budget(pack_, 0);
    EXPECT_EQ(hd_texture_pack_request_decode(pack_, 2, 2), -1);
    EXPECT_EQ(hd_texture_pack_request_decode(pack_, 3, 3), -1);
}

// A PNG signature and an IHDR that claims w x h, and nothing after it.
std::vector<uint8_t> png_claiming(uint32_t w, uint32_t h) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (const uint32_t v : {w, h}) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    }
    b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return b;
}

TEST_F(HdMatch, HostilePicturesFailTheirKeyAndNothingElse) {
    const std::vector<uint8_t> good = pack_files::png_bytes(16, 16, pack_files::solid(16, 16, 0xFF0000FF));
    std::vector<uint8_t> claims = png_claiming(8192, 8192);
    claims.resize(10);
    const std::vector<uint8_t> animated = {'R', 'I', 'F', 'F', 22, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8',
                                           'X', 10, 0, 0, 0, 0x02, 0, 0, 0, 3, 0, 0, 3, 0, 0};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int answer;
    } cases[] = {
        {"truncated png", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)), -1},
        {"100000 x 1", png_claiming(100000, 1), -1},
        {"claims 8192 square in 10 bytes", claims, -1},
        {"animated webp", animated, -1},
        {"still webp", pack_files::webp_bytes(4, 4, pack_files::solid(4, 4, 0x00FF00FF)), 1},
        {"good png", good, 1},
    };
    uint32_t key = 1;
    for (const auto& c : cases) {
        char name[32];
        std::snprintf(name, sizeof name, "%08X-%08X.png", key, key);
        ASSERT_TRUE(pack_files::write_bytes(dir_.file(name), c.bytes));
        ++key;
    }
    open();
    key = 1;
    for (const auto& c : cases) {
        EXPECT_EQ(decoded(key, key), c.answer) << c.name;
        ++key;
    }
}

TEST_F(HdMatch, TheThirtyThirdQueuedRequestIsNotQueued) {
    add_image(100, 100, 1024, 1024);  // keeps the decode thread busy while the queue fills
    for (uint32_t k = 1; k <= 33; ++k) add_image(k, k, 1, 1);
    open();
    EXPECT_EQ(hd_texture_pack_request_decode(pack_, 100, 100), 0);
    for (uint32_t k = 1; k <= 33; ++k) EXPECT_EQ(hd_texture_pack_request_decode(pack_, k, k), 0);
    for (uint32_t k = 1; k <= 31; ++k) EXPECT_EQ(decoded(k, k), 1) << k;
    EXPECT_EQ(decoded(100, 100), 1);
    // Key 33 found the queue full and left no entry: only now is it queued.
    HdTexturePixels px{};
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack_, 33, 33, &px), 0);
    EXPECT_EQ(decoded(33, 33), 1);
}

TEST_F(HdMatch, PreloadPinsAndASecondPassDecodesNothing) {
    add_image(1, 1, 8, 8);
    add_image(2, 2, 8, 8);
    add_image(3, 3, 16, 16);
    ASSERT_TRUE(pack_files::write_bytes(dir_.file("00000004-00000004.png"), {9}));
    open();
    TexturePreloadStats s{};
    EXPECT_EQ(hd_texture_pack_preload(pack_, 8 * 8 * 4 * 2, 4, &s), 0);
    EXPECT_EQ(s.total, 4);
    EXPECT_EQ(s.loaded + s.over_cap, 3);
    EXPECT_EQ(s.failed, 1);
    EXPECT_LE(s.bytes, uint64_t(8 * 8 * 4 * 2));
    EXPECT_EQ(hd_texture_pack_preload(pack_, s.bytes - 1, 4, &s), -1);
    EXPECT_EQ(hd_texture_pack_preload(pack_, 1 << 20, 4, &s), 0);
    EXPECT_EQ(s.loaded, 3);
    EXPECT_EQ(s.bytes, uint64_t(8 * 8 * 4 * 2 + 16 * 16 * 4));
    hd_texture_pack_set_decode_budget(pack_, 0);
    EXPECT_EQ(hd_texture_pack_request_decode(pack_, 3, 3), 1);  // pinned entries stay
    EXPECT_EQ(hd_texture_pack_preload(nullptr, 1, 1, &s), -1);
}

}  // namespace

}  // namespace hd_texture_match_test
