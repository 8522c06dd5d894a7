// Name-keyed packs: dumping draws' textures as PNG files under dumps/, named for replacements/.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <pthread.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "gpu/name_keyed_pack/duck_pack_internal.h"
#include "gpu/name_keyed_pack/duck_texture_pack.h"
#include "tests/support/scratch_dir.h"

namespace duck_dump_test {

namespace fs = std::filesystem;

struct PackDeleter {
    void operator()(DuckTexturePack* p) const { duck_texture_pack_destroy(p); }
};
using Pack = std::unique_ptr<DuckTexturePack, PackDeleter>;

constexpr uint16_t kPalette[4] = {0x0000, 0x001F, 0x7FFF, 0x8000};

class DuckDump : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"duck_dump"};
    std::vector<uint16_t> vram = std::vector<uint16_t>(1024 * 512);

    // A 4-bit texture of 16 x 16 words at (640, 0): index 1 inside, 2 on the border, 3 in the corner.
    void SetUp() override {
        for (uint32_t v = 0; v < 16; ++v)
            for (uint32_t w = 0; w < 16; ++w) {
                uint16_t word = 0;
                for (uint32_t k = 0; k < 4; ++k) {
                    const uint32_t u = w * 4 + k;
                    const uint32_t index = (u == 0 && v == 0) ? 3 : (u == 0 || v == 0 || u == 63 || v == 15) ? 2 : 1;
                    word = uint16_t(word | index << (4 * k));
                }
                vram[v * 1024 + 640 + w] = word;
            }
        for (int i = 0; i < 16; ++i) vram[480 * 1024 + i] = i < 4 ? kPalette[i] : 0x1234;
    }

    Pack open(const std::string& yaml = "") {
        if (!yaml.empty()) std::ofstream(dir.path() / "config.yaml") << yaml;
        DuckTexturePack* pack = nullptr;
        EXPECT_EQ(duck_texture_pack_create(dir.path().c_str(), &pack, nullptr, 0), 1);
        EXPECT_EQ(duck_texture_pack_track_upload(pack, 640, 0, 16, 16, vram.data(), vram.size()), 1);
        return Pack(pack);
    }

    HdTextureDrawQuery query(uint8_t u1 = 63, uint16_t clut_x = 0) const {
        return HdTextureDrawQuery{640, 0, 0, 0, u1, 0, 15, clut_x, 480, vram.data(), vram.size()};
    }

    std::vector<std::string> dumps() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir.path() / "dumps", ec)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DuckDump, ADrawIsRecordedOnceAndAgainWhenSemiTransparent) {
    Pack pack = open();
    const HdTextureDrawQuery q = query();
    char message[256] = "";
    EXPECT_EQ(duck_texture_pack_dump_draw(pack.get(), &q, 0, message, sizeof message), 1);
    EXPECT_EQ(duck_texture_pack_dump_draw(pack.get(), &q, 0, message, sizeof message), 0);
    EXPECT_EQ(duck_texture_pack_dump_draw(pack.get(), &q, 1, message, sizeof message), 1);
    EXPECT_EQ(duck_texture_pack_dump_draw(pack.get(), &q, 1, message, sizeof message), 0);
    EXPECT_EQ(pack->palette_record_count, 1u);
    EXPECT_EQ(duck_texture_pack_dump_draw(nullptr, &q, 0, message, sizeof message), -1);
}

// Thread creation fails while new threads ask for a stack of 1 TiB by default.
struct NoNewThreads {
    pthread_attr_t before{};
    bool set = false;
    NoNewThreads() {
        if (::pthread_getattr_default_np(&before) != 0) return;
        pthread_attr_t huge;
        ::pthread_attr_init(&huge);
        set = ::pthread_attr_setstacksize(&huge, size_t(1) << 40) == 0 && ::pthread_setattr_default_np(&huge) == 0;
        ::pthread_attr_destroy(&huge);
    }
    ~NoNewThreads() {
        if (set) ::pthread_setattr_default_np(&before);
        ::pthread_attr_destroy(&before);
    }
    // Whether a thread really cannot start.
    static bool effective() {
        try {
            std::thread([] {}).join();
            return false;
        } catch (const std::system_error&) {
            return true;
        }
    }
};

TEST_F(DuckDump, AWorkerThatCannotStartFailsTheFlushAndTheCheckpointWithTheReason) {
    Pack pack = open();
    const HdTextureDrawQuery q = query();
    ASSERT_EQ(duck_texture_pack_dump_draw(pack.get(), &q, 1, nullptr, 0), 1);
    char checkpoint[256] = "", flush[256] = "";
    int checkpointed = 0, flushed = 0;
    {
        NoNewThreads limit;
        if (!limit.set || !NoNewThreads::effective()) GTEST_SKIP() << "thread creation cannot be made to fail here";
        checkpointed = duck_texture_pack_checkpoint_dumps(pack.get(), checkpoint, sizeof checkpoint);
        flushed = duck_texture_pack_flush_dumps(pack.get(), flush, sizeof flush);
    }
    EXPECT_EQ(checkpointed, -1);
    EXPECT_STREQ(checkpoint, "texture dump worker thread could not be started");
    EXPECT_EQ(flushed, -1);
    EXPECT_STREQ(flush, "texture dump worker thread could not be started");
    EXPECT_TRUE(dumps().empty());
}

TEST_F(DuckDump, TheFlushWritesAPngOfTheTexelsUnderItsKeyName) {
    Pack pack = open("ReducePaletteRange: off\n");
    const HdTextureDrawQuery q = query();
    ASSERT_EQ(duck_texture_pack_dump_draw(pack.get(), &q, 1, nullptr, 0), 1);
    ASSERT_EQ(duck_texture_pack_flush_dumps(pack.get(), nullptr, 0), 1);
    const std::vector<std::string> names = dumps();
    ASSERT_EQ(names.size(), 1u);
    DuckTextureKey key{};
    ASSERT_EQ(duck_texture_parse_name(names[0].c_str(), &key), 1) << names[0];
    EXPECT_EQ(key.texture_hash, duck_texture_hash_rect(vram.data(), vram.size(), 640, 0, 16, 16));
    EXPECT_EQ(key.palette_hash, duck_texture_hash_words_le(&vram[480 * 1024], 16));
    EXPECT_EQ(key.region_width, 64);
    EXPECT_EQ(key.semi_transparent, 1);
    EXPECT_EQ(key.palette_max, 15);
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load((dir.path() / "dumps" / names[0]).c_str(), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 16);
    auto px = [&](int u, int v) { return std::vector<int>(pixels + (v * 64 + u) * 4, pixels + (v * 64 + u) * 4 + 4); };
    EXPECT_EQ(px(5, 5), (std::vector<int>{255, 0, 0, 255}));      // index 1: red
    EXPECT_EQ(px(63, 7), (std::vector<int>{255, 255, 255, 255}));  // index 2: white
    EXPECT_EQ(px(0, 0), (std::vector<int>{0, 0, 0, 143}));         // 0x8000 in a semi-transparent use
    stbi_image_free(pixels);
    DuckTexturePackInfo info{};
    duck_texture_pack_get_info(pack.get(), &info);
    EXPECT_EQ(info.dumped_textures, 1u);
    // Dumped once per history: the same use again writes nothing new.
    ASSERT_EQ(duck_texture_pack_dump_draw(pack.get(), &q, 1, nullptr, 0), 1);
    ASSERT_EQ(duck_texture_pack_flush_dumps(pack.get(), nullptr, 0), 1);
    EXPECT_EQ(dumps().size(), 1u);
}

TEST_F(DuckDump, TwoPalettesGiveTwoDumpsAndTheRangeIsReduced) {
    for (int i = 0; i < 16; ++i) vram[480 * 1024 + 16 + i] = 0x03E0;
    Pack pack = open();
    const HdTextureDrawQuery a = query(), b = query(63, 16);
    ASSERT_EQ(duck_texture_pack_dump_draw(pack.get(), &a, 0, nullptr, 0), 1);
    ASSERT_EQ(duck_texture_pack_dump_draw(pack.get(), &b, 0, nullptr, 0), 1);
    ASSERT_EQ(duck_texture_pack_flush_dumps(pack.get(), nullptr, 0), 1);
    const std::vector<std::string> names = dumps();
    ASSERT_EQ(names.size(), 2u);
    DuckTextureKey key{};
    ASSERT_EQ(duck_texture_parse_name(names[0].c_str(), &key), 1);
    EXPECT_EQ(key.palette_min, 1);
    EXPECT_EQ(key.palette_max, 3);
    // Over the first max - min + 1 words of the palette, from word 0.
    const uint64_t first = duck_texture_hash_words_le(&vram[480 * 1024], 3);
    const uint64_t second = duck_texture_hash_words_le(&vram[480 * 1024 + 16], 3);
    DuckTextureKey other{};
    ASSERT_EQ(duck_texture_parse_name(names[1].c_str(), &other), 1);
    EXPECT_TRUE((key.palette_hash == first && other.palette_hash == second) ||
                (key.palette_hash == second && other.palette_hash == first));
}

TEST_F(DuckDump, UsesBelowTheThresholdsAreNotDumped) {
    struct Case {
        uint8_t u1, v1;
        size_t files;
    };
    for (const Case c : {Case{11, 15, 0}, Case{15, 15, 1}, Case{15, 14, 0}}) {
        fs::remove_all(dir.path() / "dumps");
        Pack pack = open();
        const HdTextureDrawQuery q{640, 0, 0, 0, c.u1, 0, c.v1, 0, 480, vram.data(), vram.size()};
        ASSERT_EQ(duck_texture_pack_dump_draw(pack.get(), &q, 0, nullptr, 0), 1);
        ASSERT_EQ(duck_texture_pack_flush_dumps(pack.get(), nullptr, 0), 1);
        EXPECT_EQ(dumps().size(), c.files) << int(c.u1) << " " << int(c.v1);
    }
}

TEST_F(DuckDump, AnExistingFileIsKeptAndAWriteFailureLatches) {
    {
        Pack pack = open();
        const HdTextureDrawQuery q = query();
        ASSERT_EQ(duck_texture_pack_dump_draw(pack.get(), &q, 0, nullptr, 0), 1);
        ASSERT_EQ(duck_texture_pack_flush_dumps(pack.get(), nullptr, 0), 1);
        const std::string name = dumps().at(0);
        std::ofstream(dir.path() / "dumps" / name, std::ios::trunc) << "mine";
        duck_texture_pack_reset_dump(pack.get());  // a new history: the name is dumped again
        ASSERT_EQ(duck_texture_pack_dump_draw(pack.get(), &q, 0, nullptr, 0), 1);
        ASSERT_EQ(duck_texture_pack_flush_dumps(pack.get(), nullptr, 0), 1);
        std::ifstream in(dir.path() / "dumps" / name);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
        EXPECT_EQ(dumps().size(), 1u) << "no temporary file is left";
    }
    fs::remove_all(dir.path() / "dumps");
    std::ofstream(dir.path() / "dumps") << "a file where the folder goes";
    Pack pack = open();
    const HdTextureDrawQuery q = query();
    char message[256] = "";
    ASSERT_EQ(duck_texture_pack_dump_draw(pack.get(), &q, 0, message, sizeof message), 1);
    EXPECT_EQ(duck_texture_pack_flush_dumps(pack.get(), message, sizeof message), -1);
    EXPECT_EQ(std::string(message).rfind("cannot create texture dump directory: ", 0), 0u) << message;
    const HdTextureDrawQuery other = query(31);
    EXPECT_EQ(duck_texture_pack_dump_draw(pack.get(), &other, 0, message, sizeof message), -1);
    EXPECT_EQ(std::string(message).rfind("cannot create texture dump directory: ", 0), 0u);
    duck_texture_pack_reset_dump(pack.get());
    fs::remove(dir.path() / "dumps");
    EXPECT_EQ(duck_texture_pack_dump_draw(pack.get(), &other, 0, message, sizeof message), 1);
    EXPECT_EQ(duck_texture_pack_flush_dumps(pack.get(), message, sizeof message), 1) << message;
    EXPECT_EQ(dumps().size(), 1u);
}

}  // namespace duck_dump_test
