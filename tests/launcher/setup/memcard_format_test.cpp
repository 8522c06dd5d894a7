// New memory cards: the formatted image, never written over an existing file, and the model's slot
// taking the new card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devices/sio/memcard.h"
#include "launcher/model/launcher_model.h"
#include "launcher/setup/memcard_format.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace memcard_format_test {

namespace {

TEST(MemcardFormat, NewCardIsAFormattedImage) {
    testsupport::ScratchDir dir("memcard_format");
    const std::string path = dir.file("new.mcd");
    ASSERT_EQ(zorvui_memcard_format_file(path.c_str()), 0);
    const std::vector<uint8_t> card = testsupport::read_bytes(path);
    ASSERT_EQ(card.size(), 131072u);
    EXPECT_EQ(card[0], 'M');
    EXPECT_EQ(card[1], 'C');
    uint8_t x = 0;
    for (int i = 0; i < 127; ++i) x ^= card[i];
    EXPECT_EQ(card[127], x);
    EXPECT_EQ(card[127], 0x0E);
    EXPECT_TRUE(std::equal(card.begin(), card.begin() + 128, card.begin() + 63 * 128));
    for (int f = 1; f <= 15; ++f) {
        const uint8_t* e = card.data() + f * 128;
        EXPECT_EQ(e[0], 0xA0) << f;
        EXPECT_EQ(e[8], 0xFF) << f;
        EXPECT_EQ(e[9], 0xFF) << f;
        EXPECT_EQ(e[127], 0xA0) << f;
        EXPECT_EQ(e[1], 0) << f;
    }
    for (int f = 16; f <= 35; ++f) {
        const uint8_t* e = card.data() + f * 128;
        EXPECT_EQ(e[0] & e[1] & e[2] & e[3] & e[8] & e[9], 0xFF) << f;
        EXPECT_EQ(e[4] | e[10] | e[127], 0) << f;
    }
    EXPECT_EQ(card[36 * 128 + 5], 0);
    for (size_t i = 8192; i < card.size(); ++i) {
        ASSERT_EQ(card[i], 0xFF) << i;
    }
}

// The product's card code reads the new card as a valid, empty one, byte for byte its own format.
TEST(MemcardFormat, TheProductsCardCodeReadsTheNewCard) {
    testsupport::ScratchDir dir("memcard_format");
    const std::string path = dir.file("new.mcd");
    ASSERT_EQ(zorvui_memcard_format_file(path.c_str()), 0);
    MemcardSummary summary{};
    ASSERT_EQ(memcard_summary_path(path.c_str(), &summary), 0);
    EXPECT_EQ(summary.opened, 1);
    EXPECT_EQ(summary.valid, 1);
    EXPECT_EQ(summary.used_frames, 0);
    EXPECT_EQ(summary.size, 131072);
    std::vector<uint8_t> own(MEMCARD_IMAGE_BYTES);
    memcard_format(own.data());
    EXPECT_EQ(testsupport::read_bytes(path), own);
}

TEST(MemcardFormat, ExistingFileIsNeverOverwritten) {
    testsupport::ScratchDir dir("memcard_format");
    const std::string path = dir.file("mine.mcd");
    ASSERT_TRUE(testsupport::write_text(path, "keep"));
    EXPECT_EQ(zorvui_memcard_format_file(path.c_str()), -1);
    EXPECT_EQ(testsupport::read_text(path), "keep");
    EXPECT_EQ(zorvui_memcard_format_file(dir.file("no/such/folder.mcd").c_str()), -1);
    EXPECT_EQ(zorvui_memcard_format_file(""), -1);
}

int g_inspections = 0;
int fake_inspect(const char*, ZorvLauncherCMemcard* out) {
    ++g_inspections;
    out->valid = 1;
    return 1;
}

TEST(MemcardFormat, ModelSlotTakesTheNewCardOnlyWhenItWasCreated) {
    testsupport::ScratchDir dir("memcard_format");
    ZorvLauncherCGameInfo game{};
    game.memcard_inspect = fake_inspect;
    ZorvLauncherCSettings settings{};
    std::snprintf(settings.memcard_path[1], sizeof settings.memcard_path[1], "/cards/old.mcd");
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), &settings, &game, nullptr);
    const std::string taken = dir.file("taken.mcd");
    ASSERT_TRUE(testsupport::write_text(taken, "x"));
    EXPECT_EQ(launcher_model_new_memcard(m.get(), 1, taken.c_str()), 0);
    EXPECT_STREQ(m->settings.memcard_path[1], "/cards/old.mcd");
    EXPECT_FALSE(m->card_new[1]);
    EXPECT_EQ(launcher_model_new_memcard(m.get(), 2, dir.file("a.mcd").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.mcd")));

    g_inspections = 0;
    const std::string fresh = dir.file("fresh.mcd");
    EXPECT_EQ(launcher_model_new_memcard(m.get(), 1, fresh.c_str()), 1);
    EXPECT_STREQ(m->settings.memcard_path[1], fresh.c_str());
    EXPECT_TRUE(m->card_new[1]);
    EXPECT_EQ(g_inspections, 1);
    EXPECT_TRUE(m->card_valid[1]);
    EXPECT_EQ(std::filesystem::file_size(fresh), 131072u);
}

}  // namespace

}  // namespace memcard_format_test
