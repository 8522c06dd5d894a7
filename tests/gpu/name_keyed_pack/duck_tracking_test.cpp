// Name-keyed packs: tracked VRAM sources under uploads, overwrites, copies, resets and reopening.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "gpu/name_keyed_pack/duck_pack_internal.h"
#include "gpu/name_keyed_pack/duck_texture_pack.h"
#include "tests/support/scratch_dir.h"

namespace duck_tracking_test {

namespace fs = std::filesystem;

struct PackDeleter {
    void operator()(DuckTexturePack* p) const { duck_texture_pack_destroy(p); }
};
using Pack = std::unique_ptr<DuckTexturePack, PackDeleter>;

Pack open(const fs::path& root, const std::string& yaml = "") {
    fs::create_directories(root);
    if (!yaml.empty()) std::ofstream(root / "config.yaml") << yaml;
    DuckTexturePack* pack = nullptr;
    EXPECT_EQ(duck_texture_pack_create(root.c_str(), &pack, nullptr, 0), 1);
    return Pack(pack);
}

std::vector<uint16_t> vram_pattern() {
    std::vector<uint16_t> vram(1024 * 512);
    for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<uint16_t>(i * 7 + (i >> 10));
    return vram;
}

struct R {
    int32_t x, y;
    uint32_t w, h, splits;
    bool operator==(const R&) const = default;
};

std::vector<R> uploads(const DuckTexturePack& pack) {
    std::vector<R> out;
    for (const duck_pack::Upload& u : pack.uploads) out.push_back({u.rect.x, u.rect.y, u.rect.w, u.rect.h, u.splits});
    return out;
}

void PrintTo(const R& r, std::ostream* os) { *os << r.x << "," << r.y << " " << r.w << "x" << r.h << " s" << r.splits; }

TEST(DuckTracking, UploadSnapshotsAndHashesTheRectangle) {
    testsupport::ScratchDir dir("duck_track");
    Pack pack = open(dir.path());
    std::vector<uint16_t> vram = vram_pattern();
    ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 64, 32, 16, 8, vram.data(), vram.size()), 1);
    ASSERT_EQ(pack->sources.size(), 1u);
    EXPECT_EQ(pack->sources[0]->hash, duck_texture_hash_rect(vram.data(), vram.size(), 64, 32, 16, 8));
    EXPECT_EQ(pack->sources[0]->words[17], vram[33 * 1024 + 65]);
    EXPECT_EQ(pack->snapshot_bytes, 2u * 16 * 8);
    DuckTexturePackInfo info{};
    duck_texture_pack_get_info(pack.get(), &info);
    EXPECT_EQ(info.snapshot_bytes, 256u);
    EXPECT_EQ(duck_texture_pack_revision(pack.get()), 1u) << "an upload alone keeps the revision";
}

TEST(DuckTracking, RefusedUploadsStillInvalidate) {
    testsupport::ScratchDir dir("duck_refused");
    Pack pack = open(dir.path());
    std::vector<uint16_t> vram = vram_pattern();
    ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 1016, 0, 8, 8, vram.data(), vram.size()), 1);
    EXPECT_EQ(duck_texture_pack_track_upload(pack.get(), 1016, 0, 16, 16, vram.data(), vram.size()), 0);
    EXPECT_TRUE(pack->uploads.empty());
    EXPECT_TRUE(pack->sources.empty()) << "the unused source retires";
    EXPECT_EQ(duck_texture_pack_track_upload(pack.get(), 0, 0, 8, 8, vram.data(), vram.size() - 1), 0);
    EXPECT_EQ(duck_texture_pack_track_upload(pack.get(), 0, 0, 8, 8, nullptr, vram.size()), 0);
    EXPECT_EQ(duck_texture_pack_track_upload(pack.get(), 0, 0, 0, 8, vram.data(), vram.size()), 0);
    EXPECT_EQ(duck_texture_pack_track_upload(nullptr, 0, 0, 8, 8, vram.data(), vram.size()), 0);
}

TEST(DuckTracking, InvalidationWrapsToTheFourCorners) {
    testsupport::ScratchDir dir("duck_wrap");
    Pack pack = open(dir.path());
    std::vector<uint16_t> vram = vram_pattern();
    for (const auto& [x, y] : {std::pair{0u, 0u}, {1020u, 0u}, {0u, 508u}, {1020u, 508u}, {500u, 200u}})
        ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), x, y, 4, 4, vram.data(), vram.size()), 1);
    duck_texture_pack_invalidate(pack.get(), 1020, 508, 8, 8);
    EXPECT_EQ(uploads(*pack), (std::vector<R>{{500, 200, 4, 4, 0}}));
    EXPECT_EQ(pack->sources.size(), 1u);
    EXPECT_EQ(duck_texture_pack_revision(pack.get()), 2u);
    duck_texture_pack_invalidate(pack.get(), 0, 0, 100, 100);  // overlaps nothing
    EXPECT_EQ(duck_texture_pack_revision(pack.get()), 2u);
    duck_texture_pack_invalidate(pack.get(), 0, 0, 1025, 1);  // wider than VRAM: a reset
    EXPECT_TRUE(pack->uploads.empty());
    EXPECT_EQ(pack->snapshot_bytes, 0u);
    EXPECT_EQ(duck_texture_pack_revision(pack.get()), 3u);
}

TEST(DuckTracking, SplitsFollowMaxVramWriteSplits) {
    testsupport::ScratchDir dir("duck_splits");
    std::vector<uint16_t> vram = vram_pattern();
    {
        Pack pack = open(dir.path() / "none");
        ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 0, 0, 64, 64, vram.data(), vram.size()), 1);
        duck_texture_pack_invalidate(pack.get(), 24, 24, 16, 16);
        EXPECT_TRUE(pack->uploads.empty());
    }
    Pack pack = open(dir.path() / "one", "MaxVRAMWriteSplits: 1\n");
    ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 0, 0, 64, 64, vram.data(), vram.size()), 1);
    duck_texture_pack_invalidate(pack.get(), 24, 24, 16, 16);
    EXPECT_EQ(uploads(*pack), (std::vector<R>{{0, 0, 64, 24, 1}, {0, 40, 64, 24, 1}, {0, 24, 24, 16, 1},
                                              {40, 24, 24, 16, 1}}));
    EXPECT_EQ(pack->sources.size(), 1u) << "the pieces share the source";
    duck_texture_pack_invalidate(pack.get(), 0, 0, 1, 1);
    EXPECT_EQ(uploads(*pack).size(), 3u) << "a second cut drops the piece";
    duck_texture_pack_invalidate(pack.get(), 0, 0, 64, 64);
    EXPECT_TRUE(pack->uploads.empty()) << "a covering write drops every piece";
    EXPECT_TRUE(pack->sources.empty());
}

TEST(DuckTracking, CoalescingJoinsStripsUntilASourceIsUsed) {
    testsupport::ScratchDir dir("duck_coalesce");
    Pack pack = open(dir.path(), "MaxVRAMWriteCoalesceHeight: 8\nMaxVRAMWriteCoalesceWidth: 4\n");
    std::vector<uint16_t> vram = vram_pattern();
    for (uint32_t y : {0u, 8u, 16u}) ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 0, y, 64, 8, vram.data(), vram.size()), 1);
    EXPECT_EQ(uploads(*pack), (std::vector<R>{{0, 0, 64, 24, 0}}));
    ASSERT_EQ(pack->sources.size(), 1u);
    EXPECT_EQ(pack->sources[0]->hash, duck_texture_hash_rect(vram.data(), vram.size(), 0, 0, 64, 24));
    EXPECT_EQ(pack->snapshot_bytes, 2u * 64 * 24);
    ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 64, 0, 4, 24, vram.data(), vram.size()), 1);
    EXPECT_EQ(uploads(*pack), (std::vector<R>{{0, 0, 68, 24, 0}}));
    pack->sources.back()->used = 1;
    ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 0, 24, 68, 8, vram.data(), vram.size()), 1);
    EXPECT_EQ(uploads(*pack), (std::vector<R>{{0, 0, 68, 24, 0}, {0, 24, 68, 8, 0}}));
    ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 0, 32, 68, 9, vram.data(), vram.size()), 1);
    EXPECT_EQ(uploads(*pack).size(), 3u) << "taller than the limit";
}

TEST(DuckTracking, SnapshotBudgetRetiresTheOldestAndRefusesTheTooLarge) {
    testsupport::ScratchDir dir("duck_budget");
    std::vector<uint16_t> vram = vram_pattern();
    {
        // Two halves of VRAM fill a 1 MiB budget; cut pieces keep the first source alive, so the next
        // capture retires it with all its pieces.
        Pack pack = open(dir.path() / "one", "MaxHashCacheVRAMUsageMB: 1\nMaxVRAMWriteSplits: 1\n");
        ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 0, 0, 1024, 256, vram.data(), vram.size()), 1);
        ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 0, 256, 1024, 256, vram.data(), vram.size()), 1);
        EXPECT_EQ(pack->snapshot_bytes, 1048576u);
        ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 8, 8, 8, 8, vram.data(), vram.size()), 1);
        EXPECT_EQ(uploads(*pack), (std::vector<R>{{0, 256, 1024, 256, 0}, {8, 8, 8, 8, 0}}));
        EXPECT_EQ(pack->sources.size(), 2u);
        EXPECT_EQ(pack->snapshot_bytes, 524288u + 128u);
    }
    Pack zero = open(dir.path() / "zero", "MaxHashCacheVRAMUsageMB: 0\n");
    EXPECT_EQ(duck_texture_pack_track_upload(zero.get(), 0, 0, 1, 1, vram.data(), vram.size()), 0);
    DuckTexturePackInfo info{};
    duck_texture_pack_get_info(zero.get(), &info);
    EXPECT_STREQ(info.message, "upload snapshot exceeds bounded authoring budget");
}

TEST(DuckTracking, AtMost8192SourcesTheOldestRetiringFirst) {
    testsupport::ScratchDir dir("duck_count");
    std::vector<uint16_t> vram = vram_pattern();
    Pack pack = open(dir.path());
    for (uint32_t i = 0; i < 8200; ++i)
        ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), i % 1024, i / 1024, 1, 1, vram.data(), vram.size()), 1);
    EXPECT_EQ(pack->sources.size(), 8192u);
    EXPECT_EQ(pack->uploads.size(), 8192u);
    EXPECT_EQ(pack->uploads.front().rect.x, 8);
    EXPECT_EQ(pack->snapshot_bytes, 2u * 8192);
}

TEST(DuckTracking, CopiesRehashUploadsThatCoverTheDestination) {
    testsupport::ScratchDir dir("duck_copy");
    std::vector<uint16_t> vram = vram_pattern();
    Pack pack = open(dir.path(), "ConvertCopiesToWrites: on\n");
    ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 0, 0, 32, 32, vram.data(), vram.size()), 1);
    ASSERT_EQ(duck_texture_pack_track_upload(pack.get(), 100, 0, 8, 8, vram.data(), vram.size()), 1);
    const uint64_t revision = duck_texture_pack_revision(pack.get());
    ASSERT_EQ(duck_texture_pack_begin_copy(pack.get(), 200, 200, 4, 4, 8, 8, vram.data(), vram.size()), 1);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) vram[(4 + y) * 1024 + 4 + x] = vram[(200 + y) * 1024 + 200 + x];
    ASSERT_EQ(duck_texture_pack_end_copy(pack.get(), vram.data(), vram.size()), 1);
    EXPECT_EQ(uploads(*pack), (std::vector<R>{{100, 0, 8, 8, 0}, {0, 0, 32, 32, 0}}));
    EXPECT_EQ(pack->uploads.back().source->hash, duck_texture_hash_rect(vram.data(), vram.size(), 0, 0, 32, 32));
    EXPECT_GT(duck_texture_pack_revision(pack.get()), revision);
    EXPECT_EQ(duck_texture_pack_end_copy(pack.get(), vram.data(), vram.size()), 0) << "nothing pending";
    EXPECT_EQ(duck_texture_pack_begin_copy(pack.get(), 1020, 0, 96, 0, 8, 8, vram.data(), vram.size()), 0);
    EXPECT_EQ(uploads(*pack), (std::vector<R>{{0, 0, 32, 32, 0}})) << "a refused copy still invalidates";

    Pack plain = open(dir.path() / "plain");
    ASSERT_EQ(duck_texture_pack_track_upload(plain.get(), 0, 0, 32, 32, vram.data(), vram.size()), 1);
    ASSERT_EQ(duck_texture_pack_begin_copy(plain.get(), 200, 200, 4, 4, 8, 8, vram.data(), vram.size()), 1);
    ASSERT_EQ(duck_texture_pack_end_copy(plain.get(), vram.data(), vram.size()), 1);
    EXPECT_TRUE(plain->uploads.empty()) << "without ConvertCopiesToWrites a copy is an overwrite";
}

TEST(DuckTracking, CarryOverClonesSourcesAndMarksUsesPendingAtAnotherRoot) {
    testsupport::ScratchDir dir("duck_carry");
    std::vector<uint16_t> vram = vram_pattern();
    Pack old_pack = open(dir.path() / "a", "MaxVRAMWriteSplits: 1\n");
    ASSERT_EQ(duck_texture_pack_track_upload(old_pack.get(), 0, 0, 64, 64, vram.data(), vram.size()), 1);
    ASSERT_EQ(duck_texture_pack_track_upload(old_pack.get(), 300, 0, 8, 8, vram.data(), vram.size()), 1);
    duck_texture_pack_invalidate(old_pack.get(), 24, 24, 16, 16);
    old_pack->sources[0]->records.push_back(duck_pack::PaletteRecord{});
    old_pack->palette_record_count = 1;

    Pack same = open(dir.path() / "a");
    ASSERT_EQ(duck_texture_pack_copy_tracking(same.get(), old_pack.get()), 1);
    EXPECT_EQ(uploads(*same), uploads(*old_pack));
    ASSERT_EQ(same->sources.size(), 2u);
    EXPECT_EQ(same->uploads[0].source, same->uploads[3].source) << "shared sources share one clone";
    EXPECT_NE(same->sources[0], old_pack->sources[0]);
    EXPECT_EQ(same->sources[0]->owner, same.get());
    EXPECT_EQ(same->sources[0]->pending, 0);
    EXPECT_EQ(same->snapshot_bytes, old_pack->snapshot_bytes);
    EXPECT_EQ(same->palette_record_count, 1u);

    Pack other = open(dir.path() / "b");
    ASSERT_EQ(duck_texture_pack_copy_tracking(other.get(), old_pack.get()), 1);
    EXPECT_EQ(other->sources[0]->pending, 1);
    EXPECT_EQ(other->sources[1]->pending, 0) << "no records, nothing to dump";
    DuckTexturePackInfo info{};
    duck_texture_pack_get_info(other.get(), &info);
    EXPECT_EQ(info.pending_dump_sources, 1u);
    EXPECT_EQ(info.pending_palette_records, 1u);

    Pack small = open(dir.path() / "c", "MaxHashCacheVRAMUsageMB: 0\n");
    EXPECT_EQ(duck_texture_pack_copy_tracking(small.get(), old_pack.get()), 0);
    EXPECT_TRUE(small->uploads.empty());
    EXPECT_EQ(duck_texture_pack_copy_tracking(old_pack.get(), old_pack.get()), 1);
    EXPECT_EQ(duck_texture_pack_copy_tracking(nullptr, old_pack.get()), 0);
}

}  // namespace duck_tracking_test
