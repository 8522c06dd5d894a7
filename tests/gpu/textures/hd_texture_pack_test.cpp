// Hash-named packs: key grammar of file names and Hashes.ini, the flat and nested layouts, the
// identity, the refusals with their messages, and the two hashes that make a key.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "gpu/textures/hd_texture_pack.h"
#include "pack_files.h"
#include "runtime/crc32.h"
#include "support/scratch_dir.h"
#include "support/unreadable_file.h"

namespace hd_texture_pack_test {

namespace {

namespace fs = std::filesystem;

void touch_png(const fs::path& path) {
    ASSERT_TRUE(pack_files::write_png(path.string(), 1, 1, pack_files::solid(1, 1, 0xFF0000FF)));
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct Opened {
    HdTexturePack* pack = nullptr;
    std::string message;
    int result = 0;
    explicit Opened(const std::string& root) {
        char buffer[256] = "stale";
        result = hd_texture_pack_create(root.c_str(), &pack, buffer, sizeof buffer);
        message = buffer;
    }
    ~Opened() { hd_texture_pack_destroy(pack); }
    HdTexturePackInfo info() const {
        HdTexturePackInfo i{};
        hd_texture_pack_get_info(pack, &i);
        return i;
    }
};

TEST(HdTexturePackKeys, FileNamesThatAreKeysAndThoseThatAreNot) {
    const struct {
        const char* name;
        int counted;
    } cases[] = {
        {"1-2.png", 1},          {"ABCDEF01-index.PNG", 1}, {"abcdef01-InDeX.png", 1}, {"00000003-0000000f.png", 1},
        {"123456789-1.png", 0},  {"-1.png", 0},             {"1-.png", 0},             {"1-2-3.png", 0},
        {"1_2.png", 0},          {"1-2.png.bak", 0},        {"1-2.x.png", 0},          {"0x1-2.png", 0},
        {"+1-2.png", 0},         {"1-2 .png", 0},           {"1-indexx.png", 0},       {"1-2.jpg", 0},
    };
    for (const auto& c : cases) {
        testsupport::ScratchDir dir("hd_keys");
        touch_png(dir.path() / "5-5.png");
        touch_png(dir.path() / c.name);
        Opened opened(dir.path().string());
        ASSERT_EQ(opened.result, 1) << c.name << ": " << opened.message;
        EXPECT_EQ(opened.info().png_count, uint64_t(1 + c.counted)) << c.name;
    }
}

TEST(HdTexturePackKeys, DifferentSpellingsOfOneKeyAreAmbiguous) {
    const struct {
        const char* a;
        const char* b;
        uint32_t texture, palette;
    } cases[] = {{"ABCDEF01-index.png", "abcdef01-INDEX.png", 0xABCDEF01, 0xFFFFFFFF},
                 {"1-2.png", "00000001-00000002.png", 1, 2}};
    for (const auto& c : cases) {
        testsupport::ScratchDir dir("hd_ambiguous");
        touch_png(dir.path() / c.a);
        touch_png(dir.path() / c.b);
        touch_png(dir.path() / "7-7.png");
        Opened opened(dir.path().string());
        ASSERT_EQ(opened.result, 1) << opened.message;
        const HdTexturePackInfo info = opened.info();
        EXPECT_EQ(info.png_count, 3u);
        EXPECT_EQ(info.ambiguous_count, 1u);
        EXPECT_EQ(info.replacement_count, 1u);
        HdTextureEntryInfo entry{1, 1, "x", "y"};
        EXPECT_EQ(hd_texture_pack_lookup(opened.pack, c.texture, c.palette, &entry), 2);
        EXPECT_EQ(entry.path, nullptr);
        EXPECT_EQ(hd_texture_pack_lookup(opened.pack, 7, 7, &entry), 1);
        EXPECT_EQ(hd_texture_pack_has_texture(opened.pack, c.texture), 1);
    }
}

TEST(HdTexturePackHashesIni, SkipsWhatIsNotAKeyAndKeepsTheLaterAlias) {
    testsupport::ScratchDir dir("hd_ini");
    touch_png(dir.path() / "a-b.png");
    write_text(dir.path() / "Hashes.ini",
               "   # a-b = comment\n[section]\nab=no dash\na-b =\n0xa-b = prefixed\n"
               "a-b = first\r\n  A-B\t=  second  \r\n9-9 = nobody\n");
    Opened opened(dir.path().string());
    ASSERT_EQ(opened.result, 1) << opened.message;
    EXPECT_EQ(opened.info().alias_count, 2u);
    EXPECT_EQ(opened.info().replacement_count, 1u);
    HdTextureEntryInfo entry{};
    ASSERT_EQ(hd_texture_pack_lookup(opened.pack, 0xA, 0xB, &entry), 1);
    EXPECT_STREQ(entry.alias, "second");
    EXPECT_EQ(hd_texture_pack_lookup(opened.pack, 9, 9, &entry), 0);
}

// Runs `open` while a watchdog stands by: should it wait on `fifo` for more than 20 s, the watchdog
// opens the FIFO's other end to release it and the answer is true ("it hung").
template <typename Open>
bool hangs_on(const fs::path& fifo, Open open) {
    std::atomic<bool> done{false}, hung{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 2000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done) return;
        hung = true;
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    open();
    done = true;
    watchdog.join();
    return hung;
}

TEST(HdTexturePackHashesIni, OnlyARegularFileOfAtMost16MiBIsRead) {
    testsupport::ScratchDir dir("hd_ini_bounds");
    const fs::path pack = dir.path() / "pack";
    fs::create_directories(pack);
    touch_png(pack / "a-b.png");
    // In the pack's parent: a FIFO, which no writer ever opens.
    ASSERT_EQ(::mkfifo((dir.path() / "Hashes.ini").c_str(), 0600), 0);
    bool hung = hangs_on(dir.path() / "Hashes.ini", [&] {
        Opened opened(pack.string());
        EXPECT_EQ(opened.result, 1) << opened.message;
        EXPECT_EQ(opened.info().alias_count, 0u);
    });
    EXPECT_FALSE(hung);
    // In the pack: an alias, then zeros past 16 MiB; and exactly 16 MiB, which is read.
    for (const uintmax_t size : {uintmax_t(16) << 20, (uintmax_t(16) << 20) + 1}) {
        write_text(pack / "Hashes.ini", "a-b = named\n");
        fs::resize_file(pack / "Hashes.ini", size);
        Opened opened(pack.string());
        ASSERT_EQ(opened.result, 1) << opened.message;
        EXPECT_EQ(opened.info().alias_count, size == uintmax_t(16) << 20 ? 1u : 0u) << size;
    }
}

TEST(HdTexturePackHashesIni, AnAliasFileThatCannotBeReadIsNamedWithItsReason) {
    for (const testsupport::UnreadableFile& c : testsupport::kUnreadableFiles) {
        testsupport::ScratchDir dir("hd_ini_named");
        touch_png(dir.path() / "a-b.png");
        const fs::path ini = dir.path() / "Hashes.ini";
        ASSERT_TRUE(testsupport::make_unreadable_file(ini, c, "a-b = named\n")) << c.kind;
        testing::internal::CaptureStderr();
        bool hung = hangs_on(ini, [&] {
            Opened opened(dir.path().string());
            EXPECT_EQ(opened.result, 1) << opened.message;
            EXPECT_EQ(opened.info().alias_count, 0u);
        });
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(hung) << c.kind;
        EXPECT_NE(err.find("psxzorv: texture pack: " + ini.string() + " ignored"), std::string::npos) << c.kind << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.kind << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.kind << ": " << err;
    }
}

TEST(HdTexturePackLayouts, FlatAndNestedGiveOneIdentity) {
    testsupport::ScratchDir dir("hd_layouts");
    const fs::path nested = dir.path() / "nested";
    const fs::path inner = nested / "Game-Texture-Replacements";
    fs::create_directories(inner);
    fs::create_directories(inner / "sub");
    write_text(nested / "Hashes.ini", "1-2 = hero\n");
    touch_png(inner / "1-2.png");
    touch_png(inner / "3-index.png");
    touch_png(inner / "sub" / "9-9.png");  // subfolders are not scanned
    const fs::path other = dir.path() / "other";
    fs::create_directories(other);
    touch_png(other / "00000001-00000002.PNG");
    touch_png(other / "00000003-INDEX.png");

    Opened by_root(nested.string()), by_inner(inner.string()), by_other(other.string());
    ASSERT_EQ(by_root.result, 1) << by_root.message;
    ASSERT_EQ(by_inner.result, 1) << by_inner.message;
    ASSERT_EQ(by_other.result, 1) << by_other.message;
    EXPECT_EQ(by_root.info().png_count, 2u);
    EXPECT_EQ(by_inner.info().png_count, 2u);
    EXPECT_EQ(std::string(by_root.info().replacement_dir), inner.lexically_normal().string());
    EXPECT_NE(hd_texture_pack_identity(by_root.pack), 0u);
    EXPECT_EQ(hd_texture_pack_identity(by_root.pack), hd_texture_pack_identity(by_inner.pack));
    EXPECT_EQ(hd_texture_pack_identity(by_root.pack), hd_texture_pack_identity(by_other.pack));
    HdTextureEntryInfo entry{};
    ASSERT_EQ(hd_texture_pack_lookup(by_inner.pack, 1, 2, &entry), 1);
    EXPECT_STREQ(entry.alias, "hero");  // the flat folder reads its parent's Hashes.ini
    EXPECT_EQ(by_other.info().alias_count, 0u);
}

TEST(HdTexturePackLayouts, IdentityIsFnv1aOfTheSortedKeys) {
    testsupport::ScratchDir dir("hd_identity");
    touch_png(dir.path() / "2-1.png");
    touch_png(dir.path() / "1-2.png");
    Opened opened(dir.path().string());
    uint32_t hash = 0x811C9DC5u;
    for (const uint64_t key : {0x0000000100000002ull, 0x0000000200000001ull}) {
        for (int i = 0; i < 8; ++i) hash = (hash ^ uint32_t((key >> (8 * i)) & 0xFF)) * 0x01000193u;
    }
    EXPECT_EQ(hd_texture_pack_identity(opened.pack), hash);
    EXPECT_EQ(hd_texture_pack_identity(nullptr), 0u);
}

TEST(HdTexturePackOpen, RefusalsCarryTheirMessages) {
    testsupport::ScratchDir dir("hd_refusals");
    const fs::path empty = dir.path() / "empty";
    fs::create_directories(empty);
    const fs::path two = dir.path() / "two";
    fs::create_directories(two / "a-texture-replacements");
    fs::create_directories(two / "B-TEXTURE-REPLACEMENTS");
    write_text(two / "Hashes.ini", "");
    const fs::path none = dir.path() / "none";
    fs::create_directories(none / "x-texture-replacements");
    write_text(none / "Hashes.ini", "");
    touch_png(none / "x-texture-replacements" / "notakey.png");
    const fs::path dangling = dir.path() / "dangling";
    fs::create_directories(dangling);
    touch_png(dangling / "1-1.png");
    fs::create_symlink(dir.path() / "nowhere", dangling / "2-2.png");
    const fs::path file = dir.path() / "file.txt";
    write_text(file, "x");
    // Links that lead out of the pack: a picture, the replacement folder, Hashes.ini.
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside / "x-texture-replacements");
    touch_png(outside / "3-3.png");
    touch_png(outside / "x-texture-replacements" / "4-4.png");
    write_text(outside / "Hashes.ini", "1-1 = hero\n");
    const fs::path leaves_file = dir.path() / "leaves_file";
    fs::create_directories(leaves_file);
    touch_png(leaves_file / "1-1.png");
    fs::create_symlink(outside / "3-3.png", leaves_file / "3-3.png");
    const fs::path leaves_folder = dir.path() / "leaves_folder";
    fs::create_directories(leaves_folder);
    write_text(leaves_folder / "Hashes.ini", "");
    fs::create_directory_symlink(outside / "x-texture-replacements", leaves_folder / "x-texture-replacements");
    const fs::path leaves_ini = dir.path() / "leaves_ini";
    fs::create_directories(leaves_ini / "x-texture-replacements");
    touch_png(leaves_ini / "x-texture-replacements" / "1-1.png");
    fs::create_symlink(outside / "Hashes.ini", leaves_ini / "Hashes.ini");
    const struct {
        std::string root;
        const char* message;
    } cases[] = {
        {empty.string(), "no numeric PNGs or Hashes.ini + replacement directory found"},
        {two.string(), "pack root must contain exactly one *-texture-replacements directory"},
        {none.string(), "replacement directory has no numeric PNGs"},
        {dangling.string(), "failed to scan replacement directory"},
        {file.string(), "HD asset root is not a directory"},
        {leaves_file.string(), "replacement file resolves outside the pack folder: 3-3.png"},
        {leaves_folder.string(), "replacement directory resolves outside the pack folder"},
        {leaves_ini.string(), "Hashes.ini resolves outside the pack folder"},
        {(dir.path() / "missing").string(), "HD asset root is not a directory"},
    };
    for (const auto& c : cases) {
        Opened opened(c.root);
        EXPECT_EQ(opened.result, 0) << c.root;
        EXPECT_EQ(opened.pack, nullptr);
        EXPECT_EQ(opened.message, c.message) << c.root;
    }
    char buffer[64];
    EXPECT_EQ(hd_texture_pack_create(empty.c_str(), nullptr, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "out_pack is null");
}

TEST(HdTexturePackOpen, LinksThatStayInsideThePackAreFollowed) {
    testsupport::ScratchDir dir("hd_inner_links");
    const fs::path root = dir.path() / "pack";
    const fs::path store = root / "store";
    fs::create_directories(store);
    fs::create_directories(root / "x-texture-replacements");
    touch_png(store / "original.png");
    write_text(store / "aliases.ini", "5-5 = hero\n");
    fs::create_symlink("../store/original.png", root / "x-texture-replacements" / "5-5.png");
    fs::create_symlink(store / "aliases.ini", root / "Hashes.ini");
    // The pack itself may be reached through a link from outside.
    fs::create_directory_symlink(root, dir.path() / "linked");
    for (const fs::path& opened_root : {root, dir.path() / "linked"}) {
        Opened opened(opened_root.string());
        ASSERT_EQ(opened.result, 1) << opened.message;
        HdTextureEntryInfo entry{};
        ASSERT_EQ(hd_texture_pack_lookup(opened.pack, 5, 5, &entry), 1);
        EXPECT_STREQ(entry.alias, "hero");
    }
}

TEST(HdTexturePackOpen, RootComesFromTheEnvironmentWhenNotGiven) {
    testsupport::ScratchDir dir("hd_env");
    touch_png(dir.path() / "1-1.png");
    const char* before = std::getenv("PSXZORV_HD_TEXTURE_ROOT");
    const std::string saved = before != nullptr ? before : "";
    unsetenv("PSXZORV_HD_TEXTURE_ROOT");
    {
        Opened unset("");
        EXPECT_EQ(unset.message, "HD asset root is unset (PSXZORV_HD_TEXTURE_ROOT)");
    }
    setenv("PSXZORV_HD_TEXTURE_ROOT", dir.path().c_str(), 1);
    {
        HdTexturePack* pack = nullptr;
        EXPECT_EQ(hd_texture_pack_create(nullptr, &pack, nullptr, 0), 1);
        hd_texture_pack_destroy(pack);
    }
    if (before != nullptr) setenv("PSXZORV_HD_TEXTURE_ROOT", saved.c_str(), 1);
    else unsetenv("PSXZORV_HD_TEXTURE_ROOT");
}

TEST(HdTexturePackHashes, TextureAndPaletteHashes) {
    const uint16_t words[2] = {0x3412, 0x7856};
    const uint8_t bytes[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(hd_texture_crc32_words_le(words, 2), crc32_compute(bytes, 4));
    EXPECT_EQ(hd_texture_crc32_words_le(nullptr, 2), 0u);
    EXPECT_EQ(hd_texture_crc32_words_le(words, 0), 0u);

    std::vector<uint16_t> vram(524288);
    for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint16_t(i * 7 + 1);
    std::vector<uint16_t> expect;
    for (int c : {1020, 1021, 1022, 1023, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) expect.push_back(vram[1024 + c]);
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size(), 1020, 513, 0), hd_texture_crc32_words_le(expect.data(), 16));
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size() - 1, 0, 0, 0), 0u);
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size(), 0, 0, 2), 0u);
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size(), 0, 5, 1),
              hd_texture_crc32_words_le(vram.data() + 5 * 1024, 256));
}

}  // namespace

}  // namespace hd_texture_pack_test
