// Name-keyed packs: matching a draw to replacement parts, palettes, semi-transparency, caches, bounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gpu/name_keyed_pack/duck_pack_internal.h"
#include "gpu/name_keyed_pack/duck_texture_pack.h"
#include "tests/support/scratch_dir.h"

namespace duck_match_test {

namespace fs = std::filesystem;

struct PackDeleter {
    void operator()(DuckTexturePack* p) const { duck_texture_pack_destroy(p); }
};
using Pack = std::unique_ptr<DuckTexturePack, PackDeleter>;

class DuckMatch : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"duck_match"};
    std::vector<uint16_t> vram = std::vector<uint16_t>(1024 * 512);

    void SetUp() override {
        for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<uint16_t>(i * 31 + (i >> 10) * 7);
    }

    void add_file(const DuckTextureKey& key, const std::string& extension = ".png") {
        char name[192];
        ASSERT_EQ(duck_texture_format_name(&key, name, sizeof name), 1);
        fs::create_directories(dir.path() / "replacements");
        std::ofstream(dir.path() / "replacements" / (std::string(name) + extension)) << "x";
    }

    Pack open() {
        DuckTexturePack* pack = nullptr;
        EXPECT_EQ(duck_texture_pack_create(dir.path().c_str(), &pack, nullptr, 0), 1);
        return Pack(pack);
    }

    // A 16-bit page entry for the 16x16 region at (8, 4) of the page at (256, 256).
    DuckTextureKey page_region() const {
        DuckTextureKey page{};
        page.texture_hash = duck_texture_hash_rect(vram.data(), vram.size(), 256 + 8, 256 + 4, 16, 16);
        page.source_kind = 1;
        page.texture_format = 2;
        page.source_width = 256;
        page.source_height = 256;
        page.region_x = 8;
        page.region_y = 4;
        page.region_width = 16;
        page.region_height = 16;
        return page;
    }

    DuckTextureKey c16_upload(uint32_t x, uint32_t y, uint16_t w, uint16_t h) const {
        DuckTextureKey key{};
        key.texture_hash = duck_texture_hash_rect(vram.data(), vram.size(), x, y, w, h);
        key.source_width = w;
        key.source_height = h;
        key.region_width = w;
        key.region_height = h;
        key.texture_format = 2;
        return key;
    }

    HdTextureDrawQuery query(uint16_t page_x, uint8_t depth, uint8_t u0, uint8_t u1, uint8_t v0, uint8_t v1,
                             uint16_t clut_x = 0, uint16_t clut_y = 0) const {
        return HdTextureDrawQuery{page_x, 0, depth, u0, u1, v0, v1, clut_x, clut_y, vram.data(), vram.size()};
    }
};

TEST_F(DuckMatch, AnUploadNamingOneEntryGivesOnePart) {
    DuckTextureKey whole = c16_upload(64, 0, 16, 16);
    DuckTextureKey half = whole;
    half.region_width = 8;
    add_file(whole);
    Pack pack = open();
    ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 64, 0, 16, 16, vram.data(), vram.size()), 1);
    const HdTextureDrawQuery q = query(64, 2, 0, 15, 0, 15);
    DuckTextureMatch parts[4];
    uint64_t count = 9;
    ASSERT_EQ(duck_texture_pack_match_parts(pack.get(), &q, 0, parts, 4, &count), 1);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(parts[0].entry, 1u);
    EXPECT_EQ(parts[0].image_x, 0);
    EXPECT_EQ(parts[0].part_w, 16);
    EXPECT_EQ(parts[0].part_h, 16);
    DuckTextureMatch one{};
    EXPECT_EQ(duck_texture_pack_match(pack.get(), &q, &one), 1);
    EXPECT_STREQ(one.path, pack->entries[0].path.c_str());

    // The same texture drawn from page 0: origin moves by the upload's offset in the page.
    const HdTextureDrawQuery from_page0 = query(0, 2, 64, 79, 0, 15);
    ASSERT_EQ(duck_texture_pack_match_draw(pack.get(), &from_page0, 0, &one), 1);
    EXPECT_EQ(one.image_x, 64);

    fs::remove_all(dir.path() / "replacements");
    add_file(half);
    Pack partial = open();
    ASSERT_EQ(duck_texture_pack_track_upload(partial.get(), 64, 0, 16, 16, vram.data(), vram.size()), 1);
    EXPECT_EQ(duck_texture_pack_match(partial.get(), &q, &one), 0) << "the file covers only half the draw";
    EXPECT_EQ(duck_texture_pack_match_parts(partial.get(), &q, 0, parts, 4, &count), 1);
    EXPECT_EQ(parts[0].part_w, 8);
    EXPECT_EQ(duck_texture_pack_match_parts(partial.get(), &q, 0, parts, 0, &count), -1) << "capacity too small";
}

TEST_F(DuckMatch, PalettesHashTheWholeRangeOrTheUsedWordsFromTheClut) {
    DuckTextureKey full{};
    full.texture_hash = duck_texture_hash_rect(vram.data(), vram.size(), 128, 0, 4, 4);
    full.palette_hash = duck_texture_hash_words_le(&vram[480 * 1024 + 32], 16);
    full.source_width = 4;
    full.source_height = 4;
    full.region_width = 16;
    full.region_height = 4;
    full.palette_max = 15;
    DuckTextureKey part = full;
    part.region_height = 2;
    part.palette_min = 2;
    part.palette_max = 9;
    part.palette_hash = duck_texture_hash_words_le(&vram[480 * 1024 + 32], 8);  // from the clut itself
    add_file(full);
    add_file(part);
    Pack pack = open();
    ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 128, 0, 4, 4, vram.data(), vram.size()), 1);
    const HdTextureDrawQuery q = query(128, 0, 0, 15, 0, 3, 32, 480);
    DuckTextureMatch parts[4];
    uint64_t count = 0;
    ASSERT_EQ(duck_texture_pack_match_parts(pack.get(), &q, 0, parts, 4, &count), 1);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(parts[0].image_h, 4) << "larger image first";
    EXPECT_EQ(parts[1].key.palette_min, 2);
    const HdTextureDrawQuery other_clut = query(128, 0, 0, 15, 0, 3, 48, 480);
    EXPECT_EQ(duck_texture_pack_match_parts(pack.get(), &other_clut, 0, parts, 4, &count), 0);
}

TEST_F(DuckMatch, SemiTransparentTwinsGiveOnePartChosenByTheDraw) {
    DuckTextureKey opaque = c16_upload(0, 0, 8, 8);
    DuckTextureKey semi = opaque;
    semi.semi_transparent = 1;
    add_file(opaque);
    add_file(semi);
    Pack pack = open();
    ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 0, 0, 8, 8, vram.data(), vram.size()), 1);
    const HdTextureDrawQuery q = query(0, 2, 0, 7, 0, 7);
    DuckTextureMatch m{};
    ASSERT_EQ(duck_texture_pack_match_draw(pack.get(), &q, 0, &m), 1);
    EXPECT_EQ(m.key.semi_transparent, 0);
    ASSERT_EQ(duck_texture_pack_match_draw(pack.get(), &q, 5, &m), 1);
    EXPECT_EQ(m.key.semi_transparent, 1);
}

TEST_F(DuckMatch, MoreThan64PartsOrOverBudgetAnswerMinusOneAndNoteOnce) {
    std::fill(vram.begin(), vram.begin() + 1024 * 2, uint16_t{0x1234});
    add_file(c16_upload(0, 0, 1, 1));
    Pack pack = open();
    for (uint32_t x = 0; x < 65; ++x)
        ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), x, 0, 1, 1, vram.data(), vram.size()), 1);
    DuckTextureMatch parts[64];
    uint64_t count = 7;
    const HdTextureDrawQuery q = query(0, 2, 0, 255, 0, 0);
    EXPECT_EQ(duck_texture_pack_match_parts(pack.get(), &q, 0, parts, 64, &count), -1);
    EXPECT_EQ(count, 0u);
    DuckTexturePackInfo info{};
    duck_texture_pack_get_info(pack.get(), &info);
    EXPECT_EQ(info.ignored_count, 0u) << "too many parts is no budget failure";

    for (uint32_t x = 65; x < 256; ++x)
        ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), x, 0, 1, 1, vram.data(), vram.size()), 1);
    ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 0, 1, 1, 1, vram.data(), vram.size()), 1);
    const HdTextureDrawQuery two_rows = query(0, 2, 0, 255, 0, 1);
    EXPECT_EQ(duck_texture_pack_match_parts(pack.get(), &two_rows, 0, parts, 64, &count), -1);  // 257 candidates
    EXPECT_EQ(duck_texture_pack_match_parts(pack.get(), &two_rows, 1, parts, 64, &count), -1);
    duck_texture_pack_get_info(pack.get(), &info);
    EXPECT_EQ(info.ignored_count, 1u);
    EXPECT_STREQ(info.message, "page candidate geometry/hash budget exceeded");
}

TEST_F(DuckMatch, RepeatedQueriesComeFromTheCacheUntilTrackingChanges) {
    add_file(c16_upload(0, 0, 8, 8));
    Pack pack = open();
    ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 0, 0, 8, 8, vram.data(), vram.size()), 1);
    const HdTextureDrawQuery q = query(0, 2, 0, 7, 0, 7);
    DuckTextureMatch m{};
    ASSERT_EQ(duck_texture_pack_match(pack.get(), &q, &m), 1);
    pack->sources[0]->used = 0;
    ASSERT_EQ(duck_texture_pack_match(pack.get(), &q, &m), 1);
    EXPECT_EQ(pack->sources[0]->used, 0) << "answered from the cache";
    ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 500, 0, 8, 8, vram.data(), vram.size()), 1);
    ASSERT_EQ(duck_texture_pack_match(pack.get(), &q, &m), 1);
    EXPECT_EQ(pack->sources[0]->used, 1) << "an upload clears the caches";
    const uint64_t revision = duck_texture_pack_revision(pack.get());
    duck_texture_pack_invalidate(pack.get(), 200, 100, 1, 1);  // inside the cached query's texture page
    EXPECT_TRUE(pack->match_caches.empty());
    EXPECT_EQ(duck_texture_pack_revision(pack.get()), revision + 1);
}

TEST_F(DuckMatch, PageEntriesHashTheirRegionThroughTheHashCache) {
    add_file(page_region());
    Pack pack = open();
    HdTextureDrawQuery q = query(256, 2, 8, 23, 4, 19);
    q.page_y = 256;
    DuckTextureMatch m{};
    ASSERT_EQ(duck_texture_pack_match(pack.get(), &q, &m), 1);
    EXPECT_EQ(m.image_x, 8);
    EXPECT_EQ(m.image_y, 4);
    ASSERT_EQ(pack->hash_cache.size(), 1u);
    vram[(256 + 5) * 1024 + 256 + 9] ^= 1;
    duck_texture_pack_invalidate(pack.get(), 256 + 9, 256 + 5, 1, 1);
    EXPECT_TRUE(pack->hash_cache.empty());
    EXPECT_EQ(duck_texture_pack_match(pack.get(), &q, &m), 0);
}

TEST_F(DuckMatch, AmbiguousEntriesAndUnusableQueries) {
    add_file(c16_upload(0, 0, 8, 8), ".png");
    add_file(c16_upload(0, 0, 8, 8), ".webp");
    Pack pack = open();
    ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 0, 0, 8, 8, vram.data(), vram.size()), 1);
    HdTextureDrawQuery q = query(0, 2, 0, 7, 0, 7);
    DuckTextureMatch m{};
    EXPECT_EQ(duck_texture_pack_match(pack.get(), &q, &m), 2);
    q.page_y = 100;
    EXPECT_EQ(duck_texture_pack_match(pack.get(), &q, &m), 0);
    q = query(960, 2, 0, 7, 0, 7);  // a 15-bit page would pass the right edge
    EXPECT_EQ(duck_texture_pack_match(pack.get(), &q, &m), 0);
    q = query(0, 2, 9, 7, 0, 7);
    EXPECT_EQ(duck_texture_pack_match(pack.get(), &q, &m), 0);
    uint64_t count = 0;
    EXPECT_EQ(duck_texture_pack_match_parts(pack.get(), &q, 0, nullptr, 0, nullptr), -1);
    EXPECT_EQ(duck_texture_pack_match_parts(nullptr, &q, 0, nullptr, 0, &count), -1);
    EXPECT_EQ(duck_texture_pack_match(pack.get(), &q, nullptr), -1);
}

// A pack with entries of every kind and tracking near some of them, built twice from one folder.
class DuckMatchCells : public DuckMatch {
protected:
    void SetUp() override {
        DuckMatch::SetUp();
        add_file(c16_upload(64, 0, 16, 16));
        DuckTextureKey four_bit{};
        four_bit.texture_hash = duck_texture_hash_rect(vram.data(), vram.size(), 128, 0, 4, 4);
        four_bit.palette_hash = duck_texture_hash_words_le(&vram[480 * 1024 + 32], 16);
        four_bit.source_width = 4;
        four_bit.source_height = 4;
        four_bit.region_width = 16;
        four_bit.region_height = 4;
        four_bit.palette_max = 15;
        add_file(four_bit);
        add_file(page_region());
    }

    // The same tracking change on both packs.
    void track(DuckTexturePack* a, DuckTexturePack* b, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        EXPECT_EQ(duck_texture_pack_track_upload(a, x, y, w, h, vram.data(), vram.size()),
                  duck_texture_pack_track_upload(b, x, y, w, h, vram.data(), vram.size()));
    }
};

TEST_F(DuckMatchCells, TheCellsGiveTheFullSearchsAnswersAndUsesOnATableOfDraws) {
    Pack indexed = open(), full = open();
    for (DuckTexturePack* p : {indexed.get(), full.get()}) p->config.MaxVRAMWriteSplits = 1;
    track(indexed.get(), full.get(), 64, 0, 16, 16);
    track(indexed.get(), full.get(), 128, 0, 4, 4);
    track(indexed.get(), full.get(), 600, 300, 32, 8);  // no entry names it: unused until a draw reads it
    track(indexed.get(), full.get(), 900, 100, 8, 8);
    const uint8_t rects[][4] = {{0, 255, 0, 255}, {0, 15, 0, 15}, {8, 23, 4, 19}, {64, 79, 0, 15}, {128, 191, 40, 111}};
    size_t draws = 0, searches_indexed = 0, searches_full = 0, pages_skipped = 0;
    for (int round = 0; round < 3; ++round) {
        for (uint16_t page_x = 0; page_x < 1024; page_x += 64) {
            for (uint16_t page_y : {0, 256}) {
                for (uint8_t depth = 0; depth < 3; ++depth) {
                    for (const auto& rect : rects) {
                        for (int semi = 0; semi < 2; ++semi) {
                            HdTextureDrawQuery q = query(page_x, depth, rect[0], rect[1], rect[2], rect[3], 32, 480);
                            q.page_y = page_y;
                            DuckTextureMatch a[64], b[64];
                            uint64_t na = 0, nb = 0;
                            const uint16_t texpage = uint16_t(page_x / 64 | (page_y != 0 ? 16 : 0) | depth << 7);
                            const int page_may = duck_texture_pack_page_may_match(indexed.get(), texpage);
                            std::vector<uint8_t> used_before;
                            for (const auto& source : full->sources) used_before.push_back(source->used);
                            const size_t cached_a = indexed->match_caches.size(), cached_b = full->match_caches.size();
                            const int ra = duck_texture_pack_match_parts(indexed.get(), &q, semi, a, 64, &na);
                            const auto r = duck_pack::query_rect(q);
                            const int rb = r ? duck_pack::search_parts(*full, q, *r, semi, b, 64, &nb) : 0;
                            searches_indexed += indexed->match_caches.size() != cached_a;
                            searches_full += full->match_caches.size() != cached_b;
                            SCOPED_TRACE(testing::Message() << "round " << round << " page " << page_x << "," << page_y
                                                            << " depth " << int(depth) << " u " << int(rect[0]) << " semi "
                                                            << semi);
                            ASSERT_EQ(ra, rb);
                            ASSERT_EQ(na, nb);
                            if (page_may == 0) {
                                // The session skips such a page's draws: the search would find
                                // nothing and mark nothing.
                                ASSERT_EQ(rb, 0);
                                for (size_t i = 0; i < used_before.size(); ++i)
                                    ASSERT_EQ(full->sources[i]->used, used_before[i]) << "source " << i;
                                ++pages_skipped;
                            }
                            for (uint64_t i = 0; i < na; ++i) {
                                EXPECT_EQ(a[i].entry, b[i].entry);
                                EXPECT_EQ(a[i].image_x, b[i].image_x);
                                EXPECT_EQ(a[i].image_y, b[i].image_y);
                                EXPECT_EQ(a[i].part_x, b[i].part_x);
                                EXPECT_EQ(a[i].part_y, b[i].part_y);
                                EXPECT_EQ(a[i].part_w, b[i].part_w);
                                EXPECT_EQ(a[i].part_h, b[i].part_h);
                            }
                            ASSERT_EQ(indexed->sources.size(), full->sources.size());
                            for (size_t i = 0; i < indexed->sources.size(); ++i)
                                ASSERT_EQ(indexed->sources[i]->used, full->sources[i]->used) << "source " << i;
                            ASSERT_EQ(indexed->hash_cache.size(), full->hash_cache.size());
                            ++draws;
                        }
                    }
                }
            }
            // Tracking changes between the draws: a new upload beside a used one, an upload cut, one
            // dropped (it was split once already) and a texture uploaded afresh.
            if (page_x == 320) track(indexed.get(), full.get(), 632, 300, 16, 8);
            if (page_x == 512) {
                for (DuckTexturePack* p : {indexed.get(), full.get()}) duck_texture_pack_invalidate(p, 70, 4, 2, 2);
            }
            if (page_x == 768) {
                for (DuckTexturePack* p : {indexed.get(), full.get()}) duck_texture_pack_invalidate(p, 64, 0, 1, 1);
            }
        }
        track(indexed.get(), full.get(), 64, 0, 16, 16);
        track(indexed.get(), full.get(), 40 + 100 * round, 200, 8, 8);
    }
    EXPECT_EQ(draws, 3u * 16 * 2 * 3 * 5 * 2);
    EXPECT_LT(searches_indexed, searches_full / 2) << "the cells spared searches";
    EXPECT_GT(pages_skipped, draws / 4) << "whole pages held nothing";
}

TEST_F(DuckMatchCells, ADrawFarFromEveryCandidateIsAnsweredWithoutASearch) {
    Pack pack = open();
    ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 64, 0, 16, 16, vram.data(), vram.size()), 1);
    ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 900, 100, 8, 8, vram.data(), vram.size()), 1);
    DuckTextureMatch parts[4];
    uint64_t count = 9;
    const HdTextureDrawQuery far = query(512, 1, 0, 127, 0, 63);  // the page entry is a 15-bit one
    EXPECT_EQ(duck_texture_pack_match_parts(pack.get(), &far, 0, parts, 4, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(pack->match_caches.empty()) << "no search ran";
    // A draw over the unused upload that no entry names searches, marks it used, and the next
    // draw there needs no search.
    const HdTextureDrawQuery over_unused = query(896, 0, 0, 255, 100, 107);
    EXPECT_EQ(duck_texture_pack_match_parts(pack.get(), &over_unused, 0, parts, 4, &count), 0);
    EXPECT_EQ(pack->match_caches.size(), 1u);
    EXPECT_EQ(pack->sources[1]->used, 1);
    pack->match_caches.clear();
    EXPECT_EQ(duck_texture_pack_match_parts(pack.get(), &over_unused, 0, parts, 4, &count), 0);
    EXPECT_TRUE(pack->match_caches.empty());
    // A draw near a named upload still finds it.
    const HdTextureDrawQuery near = query(64, 2, 0, 15, 0, 15);
    EXPECT_EQ(duck_texture_pack_match_parts(pack.get(), &near, 0, parts, 4, &count), 1);
}

}  // namespace duck_match_test
