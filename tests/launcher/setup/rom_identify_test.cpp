// Cartridge images: header skips, digests against the game's fingerprints and known dumps, verdicts,
// notes, the report and the enhanced-audio offer.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/setup/content_hashes.h"
#include "launcher/model/image_report.h"
#include "launcher/model/launcher_model.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace rom_identify_test {

namespace {

std::string sha1_text(const std::string& data, bool upper = false) {
    uint8_t digest[20];
    zorvui_sha1_compute(data.data(), data.size(), digest);
    char hex[41];
    zorvui_sha1_hex(digest, hex);
    std::string text = hex;
    if (upper) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

uint32_t crc_of(const std::string& data) { return zorvui_crc32_compute(data.data(), data.size()); }

std::string crc_text(const std::string& data, const char* format = "%08X") {
    char text[9];
    std::snprintf(text, sizeof text, format, crc_of(data));
    return text;
}

class RomIdentify : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"rom_identify"};
    std::string rom = dir.file("game.sfc");
    const std::string data = "cartridge contents";
    ZorvLauncherCGameInfo game{};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();

    void SetUp() override {
        game.system_name = "SUPER NINTENDO";
        game.title = "Test Game";
        game.disc_selection_locked = 1;  // the hint is the image; no cache files are read
    }
    void select(const std::string& content) {
        ASSERT_TRUE(testsupport::write_text(rom, content));
        launcher_model_init(m.get(), nullptr, &game, rom.c_str());
    }
    std::string headline() {
        char text[64];
        return launcher_model_rom_headline(m.get(), text, sizeof text);
    }
};

TEST_F(RomIdentify, DeclaredDigestsDecideTheVerdict) {
    const std::string sha1 = sha1_text(data, true);
    const std::string other_sha1 = sha1_text("other");
    uint8_t sha256[64] = {};
    zorvui_sha256_compute(data.data(), data.size(), sha256 + 32);  // second entry of the list
    const char* sha1_right[] = {other_sha1.c_str(), sha1.c_str()};
    const char* sha1_wrong[] = {other_sha1.c_str()};
    struct Case {
        const char* name;
        bool crc_known;
        uint32_t crc;
        const uint8_t* sha256;
        const char* const* sha1;
        int64_t sha1_count;
        int verdict;
    };
    const Case cases[] = {
        {"nothing declared", false, 0, nullptr, nullptr, 0, 2},
        {"CRC right", true, crc_of(data), nullptr, nullptr, 0, 1},
        {"CRC wrong", true, crc_of(data) ^ 1, nullptr, nullptr, 0, 4},
        {"CRC right, SHA-1 wrong", true, crc_of(data), nullptr, sha1_wrong, 1, 4},
        {"SHA-256 right", false, 0, sha256, nullptr, 0, 1},
        {"SHA-256 right, SHA-1 right in any case", false, 0, sha256, sha1_right, 2, 1},
        {"SHA-1 wrong", false, 0, nullptr, sha1_wrong, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game.rom_crc32_known = c.crc_known ? 1 : 0;
        game.rom_crc32 = c.crc;
        game.rom_sha256 = c.sha256;
        game.rom_sha256_count = c.sha256 != nullptr ? 2 : 0;
        game.rom_sha1 = c.sha1;
        game.rom_sha1_count = c.sha1_count;
        select(data);
        EXPECT_EQ(m->fingerprint_verdict, c.verdict);
        EXPECT_EQ(launcher_model_rom_verified(m.get()), c.verdict == 1 ? 1 : 0);
        EXPECT_EQ(m->crc32_hex, crc_text(data));
        EXPECT_EQ(m->sha1_hex, sha1_text(data));
    }
    game.rom_crc32_known = 1;
    game.rom_crc32 = 0x1234ABCD;
    game.rom_sha1 = nullptr;
    game.rom_sha1_count = 0;
    game.rom_sha256 = nullptr;
    game.rom_sha256_count = 0;
    game.wrong_rom_note = "Use the first print.";
    select(data);
    EXPECT_STREQ(m->image_note,
                 "This file matches no known dump: it may be another revision or region, a hack, a translation or a "
                 "bad dump. Test Game needs the ROM it was built from (CRC32 1234ABCD). Use the first print.");
    EXPECT_EQ(headline(), "ROM not recognized");
}

TEST_F(RomIdentify, KnownDumpsNameTheImage) {
    const std::string sha1 = sha1_text(data);
    const std::string crc_lower = crc_text(data, "%08x");
    const std::string wrong_sha1 = sha1_text("x");
    const ZorvLauncherCKnownRom beta{"Beta", nullptr, nullptr, crc_lower.c_str(), 0, "Betas crash."};
    const ZorvLauncherCKnownRom retail{"Retail", nullptr, sha1.c_str(), crc_lower.c_str(), 1, nullptr};
    const ZorvLauncherCKnownRom other{"Rev 1", wrong_sha1.c_str(), nullptr, nullptr, 1, nullptr};
    const ZorvLauncherCKnownRom empty{"No digests", nullptr, nullptr, nullptr, 1, nullptr};
    struct Case {
        const char* name;
        std::vector<ZorvLauncherCKnownRom> rows;
        int verdict;
        const char* identified;
        std::string note;
    };
    const Case cases[] = {
        {"supported row", {other, retail}, 1, "Retail", ""},
        {"later supported row replaces an unsupported one", {beta, retail}, 1, "Retail", ""},
        {"unsupported row", {beta, other}, 3, "Beta",
         "This is Beta. Test Game needs Rev 1 (SHA-256 " + wrong_sha1 + "). Betas crash."},
        {"no row matches", {other, empty}, 4, "",
         "This file matches no known dump: it may be another revision or region, a hack, a translation or a bad "
         "dump. Test Game needs Rev 1 (SHA-256 " + wrong_sha1 + ") or No digests."},
        {"only unsupported rows, none matching", {ZorvLauncherCKnownRom{"X", wrong_sha1.c_str(), nullptr, nullptr, 0, nullptr}}, 2, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game.known_roms = c.rows.data();
        game.known_rom_count = static_cast<int32_t>(c.rows.size());
        select(data);
        EXPECT_EQ(m->fingerprint_verdict, c.verdict);
        EXPECT_STREQ(m->identified_as, c.identified);
        EXPECT_EQ(m->image_note, c.note);
    }
}

int name_dump(void* user, const uint8_t* data, size_t size, char* out, size_t out_size) {
    *static_cast<size_t*>(user) = size;
    if (size == 0 || data[0] != 'c') return 0;
    std::snprintf(out, out_size, "It is the demo.");
    return 1;
}

TEST_F(RomIdentify, UnknownDumpCanBeNamedByTheGame) {
    size_t seen = 0;
    game.rom_crc32_known = 1;
    game.name_unknown_dump = name_dump;
    game.name_unknown_dump_user = &seen;
    select(data);
    EXPECT_EQ(seen, data.size());
    EXPECT_EQ(std::string(m->image_note), "This file matches no known dump. It is the demo. Test Game needs the ROM it "
                                          "was built from (CRC32 00000000).");
}

TEST_F(RomIdentify, HeadersAreSkippedBeforeHashing) {
    std::string body(1024 * 1024, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
    const std::string copier = std::string(512, 'H') + body;
    ASSERT_EQ(copier.size(), 1049088u);
    select(copier);
    EXPECT_EQ(m->crc32_hex, crc_text(body));
    EXPECT_STREQ(m->image_size_text, "1.00 MB (8 Mbit)");

    const std::string nes = std::string("NES\x1A", 4) + std::string(12, '\0') + "program";
    select(nes);
    EXPECT_EQ(m->crc32_hex, crc_text("program"));
    select(std::string("NES\x1A", 4) + std::string(12, '\0'));  // 16 bytes: nothing to skip
    EXPECT_EQ(m->crc32_hex, crc_text(std::string("NES\x1A", 4) + std::string(12, '\0')));
}

TEST_F(RomIdentify, ArchivesAndUnreadableFiles) {
    game.rom_crc32_known = 1;
    const struct {
        std::string content;
        const char* kind;
    } archives[] = {
        {std::string("PK\x03\x04rest", 8), "ZIP"}, {std::string("PK\x07\x08", 4), "ZIP"},
        {std::string("\x1F\x8B", 2), "gzip"},      {std::string("7z\xBC\xAF\x27\x1C..", 8), "7-Zip"},
        {std::string("Rar!\x1A\x07\x00", 7), "RAR"},
    };
    for (const auto& a : archives) {
        select(a.content);
        EXPECT_EQ(m->fingerprint_verdict, 5) << a.kind;
        EXPECT_EQ(std::string(m->image_note), std::string("This is a ") + a.kind +
                                                  " archive, not a ROM. Extract it first, then select the ROM file "
                                                  "that was inside.");
        EXPECT_EQ(headline(), "Archive, not a ROM");
    }
    select(std::string("PK\x01\x02", 4));
    EXPECT_EQ(m->fingerprint_verdict, 4);

    select("");
    EXPECT_EQ(m->fingerprint_verdict, 6);
    EXPECT_STREQ(m->image_note, "This file is empty.");
    EXPECT_STREQ(m->image_size_text, "--");
    launcher_model_init(m.get(), nullptr, &game, dir.file("gone.sfc").c_str());
    EXPECT_EQ(m->fingerprint_verdict, 6);
    EXPECT_STREQ(m->image_note, "This file could not be opened. It may have been moved or deleted.");
    EXPECT_EQ(headline(), "ROM unreadable");
}

TEST_F(RomIdentify, DiscImagesAreNotHashed) {
    game.system_name = "PLAYSTATION";
    game.rom_crc32_known = 1;
    select(data);
    EXPECT_EQ(m->fingerprint_verdict, 0);
    EXPECT_STREQ(m->sha1_hex, "");
    EXPECT_EQ(headline(), "Disc not recognized");
}

TEST_F(RomIdentify, ReportListsDigestsIdentityRequirementAndNote) {
    const std::string sha1 = sha1_text(data);
    const ZorvLauncherCKnownRom rows[] = {{"Retail", nullptr, sha1.c_str(), nullptr, 1, nullptr}};
    game.known_roms = rows;
    game.known_rom_count = 1;
    select(data);
    char report[4096];
    const int length = launcher_model_rom_report(m.get(), report, sizeof report);
    uint8_t sha256[32];
    zorvui_sha256_compute(data.data(), data.size(), sha256);
    std::string sha256_hex;
    for (uint8_t b : sha256) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", b);
        sha256_hex += pair;
    }
    const std::string expected = "Test Game: ROM verified\nFile: " + rom + "\nSHA-256: " + sha256_hex +
                                 "\nSHA-1: " + sha1 + "\nCRC32: " + crc_text(data) +
                                 "\nIdentified as: Retail\nRequired: Retail (SHA-1 " + sha1 + ")\n";
    EXPECT_EQ(std::string(report), expected);
    EXPECT_EQ(length, static_cast<int>(expected.size()));
}

TEST_F(RomIdentify, EnhancedAudioIsOfferedForTheMatchingImage) {
    game.msu1_offered = 1;
    game.msu1_patch_path = "audio.ips";
    game.rom_crc32_known = 1;
    game.rom_crc32 = crc_of(data);
    select(data);
    EXPECT_TRUE(m->msu1_offer);
    select("another dump");
    EXPECT_FALSE(m->msu1_offer);
    game.msu1_patch_path = "";
    select(data);
    EXPECT_FALSE(m->msu1_offer);
}

}  // namespace

}  // namespace rom_identify_test
