// The image headline and report: the media noun of the console, the verdicts and the report lines.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/model/image_report.h"
#include "launcher/model/launcher_model.h"

namespace image_report_test {

namespace {

TEST(ImageReport, HeadlineNamesTheVerdictWithTheMediaNoun) {
    struct Case {
        const char* system;
        const char* image;
        int32_t verdict;
        const char* headline;
    };
    const Case cases[] = {
        {"PLAYSTATION", "/d/game.cue", 0, "Disc not recognized"},  // discs are not hashed
        {"PLAYSTATION", "", 0, "No Disc loaded"},
        {"SUPER NINTENDO", "/r/game.sfc", 1, "ROM verified"},
        {"SUPER NINTENDO", "/r/game.sfc", 2, "ROM not verified"},
        {"SUPER NINTENDO", "/r/game.sfc", 3, "Wrong ROM"},
        {"SUPER NINTENDO", "/r/game.sfc", 4, "ROM not recognized"},
        {"SUPER NINTENDO", "/r/game.zip", 5, "Archive, not a ROM"},
        {"SUPER NINTENDO", "/r/game.sfc", 6, "ROM unreadable"},
        {"SUPER NINTENDO", "", 0, "No ROM loaded"},
    };
    for (const Case& c : cases) {
        ZorvLauncherCGameInfo game{};
        game.system_name = c.system;
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), nullptr, &game, c.image);
        m->fingerprint_verdict = c.verdict;
        char headline[64];
        EXPECT_STREQ(launcher_model_rom_headline(m.get(), headline, sizeof headline), c.headline) << c.headline;
        EXPECT_EQ(launcher_model_rom_verified(m.get()), c.verdict == 1 ? 1 : 0) << c.headline;
    }
}

TEST(ImageReport, ReportLinesAndTheirLimit) {
    ZorvLauncherCGameInfo game{};
    game.system_name = "PLAYSTATION";
    game.title = "Quest";
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &game, "/d/quest.cue");
    EXPECT_STREQ(launcher_model_rom_path(m.get()), "/d/quest.cue");
    char report[256];
    const std::string expected = "Quest: Disc not recognized\nFile: /d/quest.cue\n";
    EXPECT_EQ(launcher_model_rom_report(m.get(), report, sizeof report), static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(report), expected);
    // A line that does not fit whole is left out.
    char small[30];
    EXPECT_EQ(launcher_model_rom_report(m.get(), small, sizeof small), 27);
    EXPECT_STREQ(small, "Quest: Disc not recognized\n");
    launcher_model_set_rom(m.get(), nullptr);
    launcher_model_rom_report(m.get(), report, sizeof report);
    EXPECT_STREQ(report, "Quest: No Disc loaded\nFile: (none)\n");
}

TEST(ImageReport, FingerprintIsDeclaredByAnyDigestOrASupportedDump) {
    const uint8_t sha256[32] = {};
    const char* const sha1[] = {"da39a3ee5e6b4b0d3255bfef95601890afd80709"};
    const ZorvLauncherCKnownRom unsupported[] = {{"Beta", nullptr, nullptr, "12345678", 0, nullptr}};
    const ZorvLauncherCKnownRom supported[] = {{"Retail", nullptr, nullptr, "12345678", 1, nullptr}};
    struct Case {
        const char* name;
        void (*set)(ZorvLauncherCGameInfo&, const void*, const void*, const void*, const void*);
        int has;
    };
    const Case cases[] = {
        {"nothing", [](ZorvLauncherCGameInfo&, const void*, const void*, const void*, const void*) {}, 0},
        {"crc", [](ZorvLauncherCGameInfo& g, const void*, const void*, const void*, const void*) { g.rom_crc32_known = 1; }, 1},
        {"sha-256 list",
         [](ZorvLauncherCGameInfo& g, const void* d, const void*, const void*, const void*) {
             g.rom_sha256 = static_cast<const uint8_t*>(d);
             g.rom_sha256_count = 1;
         },
         1},
        {"sha-1 list",
         [](ZorvLauncherCGameInfo& g, const void*, const void* s, const void*, const void*) {
             g.rom_sha1 = static_cast<const char* const*>(s);
             g.rom_sha1_count = 1;
         },
         1},
        {"unsupported dump only",
         [](ZorvLauncherCGameInfo& g, const void*, const void*, const void* u, const void*) {
             g.known_roms = static_cast<const ZorvLauncherCKnownRom*>(u);
             g.known_rom_count = 1;
         },
         0},
        {"supported dump",
         [](ZorvLauncherCGameInfo& g, const void*, const void*, const void*, const void* s) {
             g.known_roms = static_cast<const ZorvLauncherCKnownRom*>(s);
             g.known_rom_count = 1;
         },
         1},
    };
    for (const Case& c : cases) {
        ZorvLauncherCGameInfo game{};
        game.system_name = "SUPER NINTENDO";
        c.set(game, sha256, sha1, unsupported, supported);
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), nullptr, &game, nullptr);
        EXPECT_EQ(launcher_model_rom_has_fingerprint(m.get()), c.has) << c.name;
    }
}

}  // namespace

}  // namespace image_report_test
