// The replacement-texture session with a hash-named pack: opening and choosing the reader, draw
// lookups through the VRAM events, the counters, reloads that keep the tracking, resets, the
// restage list and the residency blob.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "gpu/hd_textures/hd_textures.h"
#include "gpu/hd_textures/hd_textures_image.h"
#include "gpu/hd_textures/hd_textures_session.h"
#include "gpu/textures/hd_texture_pack.h"
#include "pack_files.h"
#include "support/scratch_dir.h"

namespace hd_session_test {

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kPage4 = 0x0001;  // 4-bit page at x 64
constexpr int kLimits[4] = {0, 0, 63, 15};

class HdSession : public ::testing::Test {
protected:
    HdSession() : vram_(524288, 0) {
        for (int i = 0; i < 16; ++i) vram_[size_t(480) * 1024 + i] = uint16_t(0x7C00 + i);
    }
    void SetUp() override { gpu_hd_textures_bind_vram(vram_.data()); }
    void TearDown() override {
        gpu_hd_textures_suppress_dumps(0);
        gpu_hd_textures_shutdown();
        gpu_hd_textures_bind_vram(nullptr);
    }

    // Writes a 16 x 16-word upload into VRAM and reports it as the GPU front does.
    void upload(int x, int y, int w, int h, uint16_t fill) {
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) vram_[size_t((y + r) % 512) * 1024 + size_t((x + c) % 1024)] = fill;
        }
        gpu_hd_textures_begin_upload(x, y, w, h);
        gpu_hd_textures_track_upload(x, y, w, h, nullptr);
    }
    static uint32_t hash_of(int w, int h, uint16_t fill) {
        std::vector<uint16_t> words(size_t(w) * h, fill);
        return hd_texture_crc32_words_le(words.data(), words.size());
    }
    // A flat pack holding the index image of the 16 x 16 upload of `fill`.
    fs::path make_pack(const std::string& name, uint16_t fill, uint32_t rgba = 0x20C040FF) {
        const fs::path root = dir_.path() / name;
        fs::create_directories(root);
        char file[32];
        std::snprintf(file, sizeof file, "%08x-index.png", hash_of(16, 16, fill));
        EXPECT_TRUE(pack_files::write_png((root / file).string(), 256, 64, pack_files::solid(256, 64, rgba)));
        std::ofstream(root / "Hashes.ini") << "\n";
        return root;
    }
    void open(const fs::path& root, int replacements = 1, int dumps = 0) {
        char error[256] = "x";
        ASSERT_EQ(gpu_hd_textures_configure(root.c_str(), replacements, dumps, error, sizeof error), 1) << error;
    }
    // Looks the sprite's draw up until its image is decoded; the answer.
    int lookup(GpuHdTextureImage* image, const int* limits = kLimits, uint16_t texpage = kPage4) {
        for (int i = 0; i < 2000; ++i) {
            if (gpu_hd_textures_acquire_gl_draw(texpage, 0, 480, limits, 0, 0, image) == 1) return 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    }
    static GpuHdTextureDiag diag() {
        GpuHdTextureDiag d{};
        gpu_hd_textures_get_diag(&d);
        return d;
    }

    testsupport::ScratchDir dir_{"hd_session"};
    std::vector<uint16_t> vram_;
};

TEST_F(HdSession, ADrawOfATrackedUploadGetsItsImage) {
    open(make_pack("pack", 0x1111));
    upload(64, 0, 16, 16, 0x1111);
    GpuHdTextureImage image{};
    ASSERT_EQ(lookup(&image), 1);
    EXPECT_EQ(image.width, 256);
    EXPECT_EQ(image.height, 64);
    EXPECT_EQ(image.stride, 1024);
    EXPECT_EQ(image.kind, 5);
    EXPECT_EQ(image.extent_w, 64u);
    EXPECT_EQ(image.extent_h, 16u);
    EXPECT_EQ(image.origin_x, 0);
    EXPECT_EQ(image.key, (uint64_t(hash_of(16, 16, 0x1111)) << 32) | 0xFFFFFFFFu);
    EXPECT_EQ(image.pixels[1], 0xC0);
    gpu_hd_textures_release_image(&image);
    EXPECT_EQ(image.lease, nullptr);

    // A draw of the lower right quarter: the image still stands for the whole upload.
    const int quarter[4] = {33, 8, 63, 15};
    ASSERT_EQ(lookup(&image, quarter), 1);
    EXPECT_EQ(image.origin_x, 0);
    EXPECT_EQ(image.origin_y, 0);
    gpu_hd_textures_release_image(&image);
    // The same lookup for a renderer of a plugin's own.
    ASSERT_EQ(gpu_hd_textures_acquire_draw(kPage4, 0, 480, kLimits, 0, 0, &image), 1);
    EXPECT_EQ(image.pixels[1], 0xC0);
    gpu_hd_textures_release_image(&image);
    gpu_hd_textures_note_applied();
    gpu_hd_textures_note_gl_cache(0);
    gpu_hd_textures_note_gl_cache(1);
    const GpuHdTextureDiag d = diag();
    EXPECT_EQ(d.format, 1);
    EXPECT_EQ(d.replacement_count, 1u);
    EXPECT_GE(d.draw_queries, 2u);
    EXPECT_EQ(d.ready_draws, 3u);
    EXPECT_EQ(d.applied_draws, 1u);
    EXPECT_EQ(d.gl_uploads, 1u);
    EXPECT_EQ(d.gl_evictions, 1u);
}

TEST_F(HdSession, OverwritesResetsAndRefusedQueries) {
    open(make_pack("pack", 0x2222));
    GpuHdTextureImage image{};
    const struct {
        const char* name;
        void (*event)();
    } cases[] = {
        {"overwritten word", [] { gpu_hd_textures_invalidate(70, 3, 1, 1); }},
        {"invalidate wider than VRAM", [] { gpu_hd_textures_invalidate(0, 0, 1025, 1); }},
        {"whole-VRAM upload", [] { gpu_hd_textures_track_upload(0, 0, 1024, 512, nullptr); }},
        {"copy onto it", [] { gpu_hd_textures_begin_copy(0, 300, 66, 2, 4, 4); }},
        {"tracking reset", [] { gpu_hd_textures_reset_tracking(); }},
    };
    for (const auto& c : cases) {
        upload(64, 0, 16, 16, 0x2222);
        ASSERT_EQ(lookup(&image), 1) << c.name;
        gpu_hd_textures_release_image(&image);
        c.event();
        EXPECT_EQ(gpu_hd_textures_acquire_gl_draw(kPage4, 0, 480, kLimits, 0, 0, &image), 0) << c.name;
    }
    upload(64, 0, 16, 16, 0x2222);
    gpu_hd_textures_invalidate(0, 0, 0, 5);  // empty: ignored
    ASSERT_EQ(lookup(&image), 1);
    gpu_hd_textures_release_image(&image);
    const uint64_t before = diag().draw_queries;
    const int refused[][4] = {{-1, 0, 5, 5}, {0, 0, 256, 5}, {5, 0, 4, 5}};
    for (const auto& r : refused) EXPECT_EQ(gpu_hd_textures_acquire_gl_draw(kPage4, 0, 480, r, 0, 0, &image), 0);
    EXPECT_EQ(gpu_hd_textures_acquire_gl_draw(0x0181, 0, 480, kLimits, 0, 0, &image), 0);  // depth 3
    EXPECT_EQ(diag().draw_queries, before + 4);
    EXPECT_EQ(gpu_hd_textures_acquire_gl_draw(kPage4, 0, 480, kLimits, 0, 0, nullptr), 0);
}

TEST_F(HdSession, OpeningChoosesTheReaderAndRefusesWithItsMessage) {
    const fs::path named = dir_.path() / "-texture-replacements";
    fs::create_directories(named);
    const fs::path plain = dir_.path() / "game" / "replacements";
    fs::create_directories(plain);
    char error[256];
    EXPECT_EQ(gpu_hd_textures_configure(named.c_str(), 1, 0, error, sizeof error), 0);
    EXPECT_STREQ(error, "no numeric PNGs or Hashes.ini + replacement directory found");
    EXPECT_EQ(gpu_hd_textures_configure("", 1, 0, error, sizeof error), 0);
    EXPECT_STREQ(error, "Select an external texture-pack directory.");
    EXPECT_EQ(gpu_hd_textures_reload(error, sizeof error), 0);
    EXPECT_STREQ(error, "No texture-pack session is active.");
    open(plain, 0, 0);
    EXPECT_TRUE(fs::is_directory(dir_.path() / "game" / "dumps"));
    EXPECT_EQ(gpu_hd_textures_active(), 0);
    EXPECT_EQ(gpu_hd_textures_replacements_enabled(), 0);
    EXPECT_EQ(diag().format, 2);
    // A key-named picture in a folder without Hashes.ini is still a hash-named pack.
    const fs::path bare = dir_.path() / "bare";
    fs::create_directories(bare);
    ASSERT_TRUE(pack_files::write_png((bare / "1-2.png").string(), 1, 1, pack_files::solid(1, 1, 0)));
    open(bare, 1, 0);
    EXPECT_EQ(diag().format, 1);
    EXPECT_EQ(gpu_hd_textures_replacements_enabled(), 1);
    EXPECT_EQ(gpu_hd_textures_configure(nullptr, 0, 0, error, sizeof error), 1);
    EXPECT_EQ(diag().root[0], '\0');
    EXPECT_EQ(gpu_hd_textures_replacements_enabled(), 0);
}

// Under umask 000 the folders a session makes in a name-keyed pack are writable by their user alone:
// nobody else can plant pictures the game would draw.
TEST_F(HdSession, UnderAnOpenUmaskThePackFoldersAreTheUsersAlone) {
    const fs::path game = dir_.path() / "game";
    fs::create_directories(game);
    testsupport::ScopedUmask open_umask(0);
    open(game, 1, 1);
    for (const char* made : {"replacements", "dumps"}) {
        struct stat st;
        ASSERT_EQ(stat((game / made).c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 0777, 0755u) << made;
    }
}

TEST_F(HdSession, AFlatPackWhosePictureLeadsOutIsRefusedByName) {
    // No Hashes.ini: the folder is not hash-named by its look, only by its key-named picture.
    const fs::path outside = dir_.path() / "elsewhere.png";
    ASSERT_TRUE(pack_files::write_png(outside.string(), 1, 1, pack_files::solid(1, 1, 0)));
    const fs::path pack = dir_.path() / "pack";
    fs::create_directories(pack);
    fs::create_symlink(outside, pack / "1-2.png");
    char error[256] = "";
    EXPECT_EQ(gpu_hd_textures_configure(pack.c_str(), 1, 0, error, sizeof error), 0);
    EXPECT_STREQ(error, "replacement file resolves outside the pack folder: 1-2.png");
    EXPECT_FALSE(fs::exists(pack / "replacements"));
    EXPECT_FALSE(fs::exists(pack / "dumps"));
    EXPECT_EQ(diag().root[0], '\0');
}

TEST_F(HdSession, ReloadKeepsTheTrackingOfAnActiveSession) {
    const fs::path root = make_pack("pack", 0x3333);
    open(root);
    upload(64, 0, 16, 16, 0x3333);
    char error[256];
    ASSERT_EQ(gpu_hd_textures_reload(error, sizeof error), 1) << error;
    GpuHdTextureImage image{};
    ASSERT_EQ(lookup(&image), 1);
    gpu_hd_textures_release_image(&image);
    EXPECT_EQ(diag().ready_draws, 1u);  // the counters start again
    open(root, 0, 0);                   // inactive now
    open(root, 1, 0);                   // the same root, but the old session was inactive
    EXPECT_EQ(gpu_hd_textures_acquire_gl_draw(kPage4, 0, 480, kLimits, 0, 0, &image), 0);
}

TEST_F(HdSession, ResidencyRestoresTheTrackingOfItsOwnPackAndVram) {
    open(make_pack("pack", 0x4444));
    upload(64, 0, 16, 16, 0x4444);
    uint8_t* blob = nullptr;
    size_t size = 0;
    ASSERT_EQ(gpu_hd_textures_residency_save(&blob, &size), 1);
    ASSERT_GE(size, 16u + 24u);
    EXPECT_EQ(std::memcmp(blob, "PHDR", 4), 0);
    const std::vector<uint8_t> saved(blob, blob + size);
    std::free(blob);

    gpu_hd_textures_reset_tracking();
    ASSERT_EQ(gpu_hd_textures_residency_load(saved.data(), saved.size()), 1);
    GpuHdTextureImage image{};
    ASSERT_EQ(lookup(&image), 1);
    gpu_hd_textures_release_image(&image);

    std::vector<uint8_t> bad = saved;
    bad[4] = 3;  // version
    EXPECT_EQ(gpu_hd_textures_residency_load(bad.data(), bad.size()), 0);
    EXPECT_EQ(gpu_hd_textures_residency_load(saved.data(), 15), 0);
    vram_[7] ^= 1;  // VRAM changed since the save
    EXPECT_EQ(gpu_hd_textures_residency_load(saved.data(), saved.size()), 0);
    vram_[7] ^= 1;
    open(make_pack("other", 0x5555));  // another pack
    EXPECT_EQ(gpu_hd_textures_residency_load(saved.data(), saved.size()), 0);
    gpu_hd_textures_shutdown();
    EXPECT_EQ(gpu_hd_textures_residency_save(&blob, &size), 0);
    EXPECT_EQ(blob, nullptr);
}

TEST_F(HdSession, RestageRebuildsFromTheNewestMatchingUploads) {
    open(make_pack("pack", 0x6666));
    // 257 matching uploads in distinct places: page k (1..15), rows 16 j.
    auto place = [](int i, uint16_t* texpage, int* y) {
        *y = 16 * (i / 15);
        *texpage = uint16_t((1 + i % 15) | (*y >= 256 ? 0x10 : 0));
    };
    for (int i = 0; i < 257; ++i) {
        uint16_t texpage = 0;
        int y = 0;
        place(i, &texpage, &y);
        upload((texpage & 15) * 64, y, 16, 16, 0x6666);
    }
    upload(0, 300, 16, 16, 0x0001);  // not in the pack: not remembered
    gpu_hd_textures_restage();
    GpuHdTextureImage image{};
    for (const int i : {0, 1, 256}) {
        uint16_t texpage = 0;
        int y = 0;
        place(i, &texpage, &y);
        const int limits[4] = {0, y % 256, 63, y % 256 + 15};
        const int found = i == 0 ? gpu_hd_textures_acquire_gl_draw(texpage, 0, 480, limits, 0, 0, &image)
                                 : lookup(&image, limits, texpage);
        EXPECT_EQ(found, i == 0 ? 0 : 1) << i;  // the oldest fell off the list
        gpu_hd_textures_release_image(&image);
    }
    char listing[4096];
    EXPECT_EQ(gpu_hd_textures_debug_uploads_at(0, 300, listing, sizeof listing), 0);
    EXPECT_EQ(gpu_hd_textures_debug_uploads_at(64, 0, listing, sizeof listing), 0);
    EXPECT_EQ(gpu_hd_textures_debug_uploads_at(128, 0, listing, sizeof listing), 1);
}

TEST_F(HdSession, ObservationsCountOnlyWhileDumping) {
    open(make_pack("pack", 0x7777), 0, 1);
    gpu_hd_textures_observe_draw(kPage4, 0, 480, kLimits, 0, 0);
    gpu_hd_textures_observe_draw(kPage4, 0, 480, kLimits, 0, 0);
    gpu_hd_textures_observe_draw(kPage4, 0, 480, nullptr, 0, 0);
    EXPECT_EQ(diag().draw_queries, 2u);
    gpu_hd_textures_set_dump_enabled(0);
    gpu_hd_textures_observe_draw(kPage4, 0, 480, kLimits, 0, 0);
    EXPECT_EQ(diag().draw_queries, 2u);
    EXPECT_EQ(gpu_hd_textures_active(), 0);
}

TEST_F(HdSession, DiagnosticsAnswerWithoutASessionAndKeepTheirTextsForIt) {
    gpu_hd_textures_get_diag(nullptr);  // nothing to fill: no crash
    const GpuHdTextureDiag none = diag();
    ASSERT_NE(none.root, nullptr);
    ASSERT_NE(none.diagnostic, nullptr);
    EXPECT_STREQ(none.root, "");
    EXPECT_STREQ(none.diagnostic, "");

    const fs::path root = make_pack("pack", 0x8888);
    open(root, 0, 1);
    const GpuHdTextureDiag first = diag();
    EXPECT_EQ(diag().diagnostic, first.diagnostic) << "the same message, the same text";
    EXPECT_EQ(std::string(first.root), root.string());
    const std::string first_text = first.diagnostic;
    // The dump folder turns into a file: the flush that ends dumping fails and says so.
    upload(64, 0, 16, 16, 0x8888);
    gpu_hd_textures_observe_draw(kPage4, 0, 480, kLimits, 0, 0);
    fs::remove_all(root / "dumps");
    std::ofstream(root / "dumps") << "not a folder";
    gpu_hd_textures_set_dump_enabled(0);
    const GpuHdTextureDiag failed = diag();
    ASSERT_STRNE(failed.diagnostic, first_text.c_str());
    EXPECT_NE(failed.diagnostic, first.diagnostic);
    EXPECT_EQ(std::string(first.diagnostic), first_text) << "an earlier text stays readable";
}

TEST_F(HdSession, DumpSuppressionHoldsAcrossASessionOpenedDuringIt) {
    gpu_hd_textures_suppress_dumps(1);  // a replay is running before the pack opens
    open(make_pack("pack", 0x9999), 0, 1);
    upload(64, 0, 16, 16, 0x9999);
    gpu_hd_textures_observe_draw(kPage4, 0, 480, kLimits, 0, 0);
    GpuHdTextureDiag d = diag();
    EXPECT_EQ(d.draw_queries, 1u) << "a suppressed draw still counts";
    EXPECT_EQ(d.pending_dump_sources + d.dumped_textures, 0u) << "but is not recorded for dumping";
    gpu_hd_textures_suppress_dumps(0);
    gpu_hd_textures_observe_draw(kPage4, 0, 480, kLimits, 0, 0);
    d = diag();
    EXPECT_GT(d.pending_dump_sources + d.dumped_textures, 0u);
}

}  // namespace

}  // namespace hd_session_test
