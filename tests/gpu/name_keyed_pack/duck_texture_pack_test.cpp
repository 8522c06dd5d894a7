// Name-keyed packs: opening the folder, the file index and config.yaml.
#include "gpu/name_keyed_pack/duck_texture_pack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gpu/name_keyed_pack/duck_pack_internal.h"
#include "tests/support/scratch_dir.h"

namespace duck_texture_pack_test {

namespace fs = std::filesystem;

const std::string kC16 = "texupload-C16-0123456789ABCDEF-16x16-0-0-16x16";
const std::string kP8 = "texupload-P8-00000000000000AA-00000000000000BB-16x16-0-0-32x16-P0-255";
const std::string kPage = "texpage-P4-00000000000000CC-00000000000000DD-64x256-4-8-16x16-P0-15";

void write(const fs::path& path, const std::string& bytes = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

struct PackDeleter {
    void operator()(DuckTexturePack* p) const { duck_texture_pack_destroy(p); }
};
using Pack = std::unique_ptr<DuckTexturePack, PackDeleter>;

Pack open(const fs::path& root, std::string* error = nullptr) {
    DuckTexturePack* pack = reinterpret_cast<DuckTexturePack*>(1);
    char message[256] = "";
    const int result = duck_texture_pack_create(root.c_str(), &pack, message, sizeof message);
    if (error != nullptr) *error = message;
    EXPECT_EQ(result == 1, pack != nullptr);
    return Pack(pack);
}

DuckTexturePackInfo info_of(DuckTexturePack* pack) {
    DuckTexturePackInfo info{};
    duck_texture_pack_get_info(pack, &info);
    return info;
}

TEST(DuckPackOpen, MissingRootIsAnEmptyPackAndAFileRootFails) {
    testsupport::ScratchDir dir("duck_open");
    Pack empty = open(dir.path() / "nowhere");
    ASSERT_TRUE(empty);
    EXPECT_EQ(info_of(empty.get()).replacement_count, 0u);
    EXPECT_STREQ(info_of(empty.get()).root, (dir.path() / "nowhere").c_str());

    write(dir.path() / "file");
    std::string error;
    EXPECT_FALSE(open(dir.path() / "file", &error));
    EXPECT_EQ(error, "texture pack root is not a directory");
    DuckTexturePack* out = nullptr;
    char message[64] = "";
    EXPECT_EQ(duck_texture_pack_create("", &out, message, sizeof message), 0);
    EXPECT_STREQ(message, "texture pack root is unset");
    EXPECT_EQ(duck_texture_pack_create(nullptr, &out, nullptr, 0), 0);
}

TEST(DuckPackOpen, IndexesFilesAndNotesWhatItSkips) {
    testsupport::ScratchDir dir("duck_index");
    const fs::path repl = dir.path() / "replacements";
    write(repl / (kC16 + ".png"));
    write(repl / "sub" / (kP8 + ".webp"));
    write(repl / (kPage + ".jpg"));
    write(repl / "readme.txt");                 // no texture prefix: skipped silently
    write(repl / (kC16 + ".gif"));              // unsupported image format
    write(repl / "texupload-nonsense.png");     // bad name
    write(repl / "vram-write-0001.png");        // not indexed
    Pack pack = open(dir.path());
    ASSERT_TRUE(pack);
    const DuckTexturePackInfo info = info_of(pack.get());
    EXPECT_EQ(info.replacement_count, 3u);
    EXPECT_EQ(info.ignored_count, 3u);
    EXPECT_EQ(info.ambiguous_count, 0u);
    EXPECT_STREQ(info.message,
                 "unsupported replacement image format; invalid or unsupported replacement filename; "
                 "invalid or unsupported replacement filename");
    EXPECT_EQ(duck_texture_pack_revision(pack.get()), 1u);
}

TEST(DuckPackOpen, AReplacementsFolderOfAnyCaseOpensItsParent) {
    testsupport::ScratchDir dir("duck_repl");
    write(dir.path() / "RePlacements" / (kC16 + ".png"));
    Pack pack = open(dir.path() / "RePlacements" / "");
    ASSERT_TRUE(pack);
    EXPECT_EQ(info_of(pack.get()).replacement_count, 1u);
    EXPECT_STREQ(info_of(pack.get()).root, dir.path().c_str());
}

TEST(DuckPackOpen, SameKeyTwiceIsOneAmbiguousEntry) {
    testsupport::ScratchDir dir("duck_ambig");
    const fs::path repl = dir.path() / "replacements";
    write(repl / "a" / (kC16 + ".png"));
    write(repl / "b" / (kC16 + ".png"));
    write(repl / (kC16 + ".jpg"));
    write(repl / "texupload-C16-0123456789abcdef-16x16-0-0-16x16.webp");  // same key, lower-case hash
    Pack pack = open(dir.path());
    ASSERT_TRUE(pack);
    const DuckTexturePackInfo info = info_of(pack.get());
    EXPECT_EQ(info.replacement_count, 1u);
    EXPECT_EQ(info.ambiguous_count, 1u);
}

TEST(DuckPackOpen, NestingBeyondSixteenLevelsIsNotEntered) {
    testsupport::ScratchDir dir("duck_deep");
    fs::path deep = dir.path() / "replacements";
    for (int i = 0; i < 15; ++i) deep /= "d";
    write(deep / (kC16 + ".png"));                  // depth 15: indexed
    write(deep / "d" / (kP8 + ".png"));             // depth 16: noted
    write(deep / "e" / "f" / (kPage + ".png"));     // folder f at depth 16: noted, not entered
    Pack pack = open(dir.path());
    ASSERT_TRUE(pack);
    const DuckTexturePackInfo info = info_of(pack.get());
    EXPECT_EQ(info.replacement_count, 1u);
    EXPECT_EQ(info.ignored_count, 2u);
    EXPECT_STREQ(info.message, "replacement nesting exceeds 16 levels; replacement nesting exceeds 16 levels");
}

TEST(DuckPackOpen, LinksAreNotFollowed) {
    testsupport::ScratchDir dir("duck_links");
    write(dir.path() / "outside" / (kC16 + ".png"));
    fs::create_directories(dir.path() / "replacements");
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "replacements" / "linked");
    fs::create_symlink(dir.path() / "outside" / (kC16 + ".png"), dir.path() / "replacements" / (kP8 + ".png"));
    Pack pack = open(dir.path());
    ASSERT_TRUE(pack);
    EXPECT_EQ(info_of(pack.get()).replacement_count, 0u);
}

TEST(DuckPackConfig, NullPackReportsZerosAndDefaultsAreSet) {
    DuckTexturePackConfig config;
    std::memset(&config, 0xFF, sizeof config);
    duck_texture_pack_get_config(nullptr, &config);
    EXPECT_EQ(config.DumpTextureWidthThreshold, 0);
    EXPECT_FALSE(config.ReducePaletteRange);
    EXPECT_EQ(duck_texture_pack_linear_filter(nullptr), 0);
    EXPECT_EQ(duck_texture_pack_revision(nullptr), 0u);
    DuckTexturePackInfo info = info_of(nullptr);
    EXPECT_EQ(info.root, nullptr);

    testsupport::ScratchDir dir("duck_defaults");
    Pack pack = open(dir.path());
    duck_texture_pack_get_config(pack.get(), &config);
    EXPECT_EQ(config.DumpTextureWidthThreshold, 16);
    EXPECT_EQ(config.DumpTextureHeightThreshold, 16);
    EXPECT_EQ(config.DumpVRAMWriteWidthThreshold, 128);
    EXPECT_EQ(config.DumpVRAMWriteHeightThreshold, 128);
    EXPECT_TRUE(config.DumpVRAMWriteForceAlphaChannel);
    EXPECT_TRUE(config.ReducePaletteRange);
    EXPECT_FALSE(config.DumpTexturePages);
    EXPECT_EQ(config.MaxVRAMWriteSplits, 0);
}

struct ConfigCase {
    std::string yaml;
    std::string notes;
    uint16_t splits;
    bool pages;
    bool linear;
};

class DuckPackConfigLines : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(DuckPackConfigLines, SetOptionsOrNote) {
    testsupport::ScratchDir dir("duck_yaml");
    write(dir.path() / "config.yaml", GetParam().yaml);
    Pack pack = open(dir.path());
    ASSERT_TRUE(pack);
    DuckTexturePackConfig config{};
    duck_texture_pack_get_config(pack.get(), &config);
    EXPECT_EQ(config.MaxVRAMWriteSplits, GetParam().splits);
    EXPECT_EQ(config.DumpTexturePages, GetParam().pages);
    EXPECT_EQ(duck_texture_pack_linear_filter(pack.get()), GetParam().linear ? 1 : 0);
    EXPECT_EQ(info_of(pack.get()).message, GetParam().notes);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DuckPackConfigLines,
    ::testing::Values(
        ConfigCase{"DumpTexturePages: Yes\nReplacementScaleLinearFilter: true\n", "", 0, true, true},
        ConfigCase{"DumpTexturePages: maybe\n", "invalid config.yaml boolean: DumpTexturePages", 0, false, false},
        ConfigCase{"MaxVRAMWriteSplits: 70000\n", "invalid config.yaml integer: MaxVRAMWriteSplits", 0, false, false},
        ConfigCase{"MaxVRAMWriteSplits: 3\nMaxVRAMWriteSplits: -1\n", "invalid config.yaml integer: MaxVRAMWriteSplits",
                   3, false, false},
        ConfigCase{"MaxVRAMWriteSplits: 4 # four\n", "", 4, false, false},
        ConfigCase{"MaxVRAMWriteSplits: '4'\r\n", "", 4, false, false},
        ConfigCase{"\"MaxVRAMWriteSplits\": \"5\"\n# comment\n\n", "", 5, false, false},
        ConfigCase{"maxvramwritesplits: 4\n", "unsupported config.yaml option: maxvramwritesplits", 0, false, false},
        ConfigCase{"just text\n", "unsupported config.yaml syntax", 0, false, false},
        ConfigCase{"Outer: 1\n  Inner: 2\n",
                   "unsupported config.yaml option: Outer; unsupported nested config.yaml option: Inner", 0, false,
                   false},
        ConfigCase{"MaxHashCacheEntries: lots\n", "invalid config.yaml cache limit: MaxHashCacheEntries", 0, false,
                   false},
        ConfigCase{"MaxVRAMWriteSplits: 2\n" + std::string(5000, 'a') + ": 1\n", "oversized config.yaml line", 2, false,
                   false}));

TEST(DuckPackConfig, CacheLimitsAreClamped) {
    struct Case {
        std::string yaml;
        uint64_t hash_entries, snapshot_bytes, decode_bytes;
    };
    const uint64_t mib = 1048576;
    for (const Case& c : {Case{"", 256, 64 * mib, 64 * mib},
                          Case{"MaxHashCacheEntries: 100000\nMaxReplacementCacheVRAMUsage: 1000\n", 4096, 64 * mib,
                               64 * mib},
                          Case{"MaxHashCacheEntries: 7\nMaxHashCacheVRAMUsageMB: 0\nMaxReplacementCacheVRAMUsage: 3\n",
                               7, 0, 3 * mib},
                          Case{"MaxHashCacheVRAMUsageMB: 4294967296\n", 256, 64 * mib, 64 * mib}}) {
        testsupport::ScratchDir dir("duck_cache");
        write(dir.path() / "config.yaml", c.yaml);
        Pack pack = open(dir.path());
        ASSERT_TRUE(pack);
        EXPECT_EQ(pack->hash_cache_capacity, c.hash_entries) << c.yaml;
        EXPECT_EQ(pack->snapshot_budget, c.snapshot_bytes) << c.yaml;
        EXPECT_EQ(pack->worker.decode_budget, c.decode_bytes) << c.yaml;
    }
}

TEST(DuckPackConfig, SizeLimitIsOneMiB) {
    for (const size_t size : {size_t{1048576}, size_t{1048577}}) {
        testsupport::ScratchDir dir("duck_big");
        std::string yaml = "DumpTexturePages: on\n";
        yaml.resize(size, '#');
        yaml[size - 1] = '\n';
        write(dir.path() / "config.yaml", yaml);
        Pack pack = open(dir.path());
        DuckTexturePackConfig config{};
        duck_texture_pack_get_config(pack.get(), &config);
        EXPECT_EQ(config.DumpTexturePages, size == 1048576) << size;
        EXPECT_EQ(std::string(info_of(pack.get()).message), size == 1048576 ? "" : "config.yaml exceeds 1 MiB");
    }
}

TEST(DuckPackConfig, NotesStopGrowingButKeepCounting) {
    testsupport::ScratchDir dir("duck_notes");
    std::string yaml;
    for (int i = 0; i < 200; ++i) yaml += "Unknown" + std::to_string(i) + ": 1\n";
    write(dir.path() / "config.yaml", yaml);
    Pack pack = open(dir.path());
    const DuckTexturePackInfo info = info_of(pack.get());
    EXPECT_EQ(info.ignored_count, 200u);
    const size_t length = std::strlen(info.message);
    EXPECT_GE(length, 2048u);
    EXPECT_LT(length, 2048u + 64u);
}

TEST(DuckPackConfig, AliasesAddKeysThatNoFileHas) {
    testsupport::ScratchDir dir("duck_alias");
    const fs::path repl = dir.path() / "replacements";
    write(repl / (kC16 + ".png"));
    write(repl / "art" / "shared.png");
    write(dir.path() / "outside.png");
    const std::string other = "texupload-C16-1111111111111111-16x16-0-0-16x16";
    const std::string third = "texupload-C16-2222222222222222-16x16-0-0-16x16";
    write(dir.path() / "config.yaml",
          "Aliases:\n"
          "  " + kC16 + ": art/shared.png\n"           // a real file has this key: nothing added
          "  " + other + ": art/shared.png\n"          // added
          "  " + other + ": " + kC16 + ".png\n"        // second alias for one key: the first stays
          "  " + third + ": |\n"
          "      art/shared.png\n"                     // block value: added
          "  texupload-bad: art/shared.png\n"
          "  " + kP8 + ": ../outside.png\n"
          "  " + kP8 + ": /etc/passwd.png\n"
          "  " + kP8 + ": art/shared.txt\n"
          "  " + kP8 + ": art/missing.png\n"
          "  " + kP8 + ": >\n"
          "  art/shared.png\n"                         // block line indented too little
          "DumpTexturePages: 1\n"
          "  " + kPage + ": art/shared.png\n");        // the block ended
    Pack pack = open(dir.path());
    ASSERT_TRUE(pack);
    const DuckTexturePackInfo info = info_of(pack.get());
    EXPECT_EQ(info.replacement_count, 3u);
    EXPECT_EQ(info.ambiguous_count, 0u);
    EXPECT_EQ(std::string(info.message),
              "invalid alias key; unsupported alias path; unsupported alias path; unsupported alias path; "
              "alias target missing; unsupported alias block; unsupported config.yaml syntax; "
              "unsupported nested config.yaml option: " + kPage);
}

TEST(DuckPackConfig, AnAliasLeadingOutThroughALinkIsRefused) {
    testsupport::ScratchDir dir("duck_alias_link");
    write(dir.path() / "secret" / "x.png");
    fs::create_directories(dir.path() / "replacements");
    fs::create_directory_symlink(dir.path() / "secret", dir.path() / "replacements" / "out");
    write(dir.path() / "config.yaml", "Aliases:\n  " + kC16 + ": out/x.png\n");
    Pack pack = open(dir.path());
    EXPECT_EQ(info_of(pack.get()).replacement_count, 0u);
    EXPECT_STREQ(info_of(pack.get()).message, "alias target missing");
}

}  // namespace duck_texture_pack_test
