// The product's memory-card service over its table: views of fixture cards, copy, delete, MCS
// export and import, the revision checks, Save Card with verified backups, and a card changed on
// disk behind the service.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/launcher/model/card_fixture.h"
#include "launcher/card_manager/card_image.h"
#include "launcher/card_manager/card_service.h"
#include "support/scratch_dir.h"

namespace card_service_test {

namespace {

namespace fs = std::filesystem;
using card_fixture::put_save;
using card_fixture::read_bytes;
using card_fixture::write_bytes;

class CardService : public ::testing::Test {
protected:
    void SetUp() override {
        for (int c = 0; c < 2; ++c) path_[c] = dir_.file("card" + std::to_string(c + 1) + ".mcd");
        ASSERT_TRUE(card_fixture::write_two_cards(path_[0], path_[1]));
        svc_ = psx_card_service();
        instance_ = svc_->create();
        ASSERT_NE(instance_, nullptr);
        ASSERT_EQ(send(ZORV_CARD_OPEN, 0, path_[0]), "");
        ASSERT_EQ(send(ZORV_CARD_OPEN, 1, path_[1]), "");
    }
    void TearDown() override { svc_->destroy(instance_); }

    // The service's message, "" when the request succeeded.
    std::string send(uint32_t op, int card, const std::string& path = "", uint64_t save = 0, int target = 0,
                     int confirmed = 0, int64_t revision = -1) {
        ZorvLauncherCCardRequest r{};
        r.op = op;
        r.card = card;
        r.target = target;
        r.confirmed = confirmed;
        r.save_index = save;
        r.revision = revision < 0 ? view(card)->revision : static_cast<uint64_t>(revision);
        r.path = path.c_str();
        char error[1024] = {};
        return svc_->command(instance_, &r, error, sizeof error) != 0 ? "" : (error[0] != '\0' ? error : "?");
    }
    const ZorvLauncherCCardView* view(int card) { return svc_->view(instance_, card); }
    std::vector<std::string> names(int card) {
        std::vector<std::string> out;
        const ZorvLauncherCCardView* v = view(card);
        for (uint64_t i = 0; i < v->save_count; ++i) out.push_back(v->saves[i].file_name);
        return out;
    }
    void set_backups() {
        fs::create_directories(dir_.path() / "backup-a");
        fs::create_directories(dir_.path() / "backup-b");
        ASSERT_EQ(send(ZORV_CARD_BACKUP_PRIMARY, 0, dir_.file("backup-a")), "");
        ASSERT_EQ(send(ZORV_CARD_BACKUP_SECONDARY, 0, dir_.file("backup-b")), "");
    }

    testsupport::ScratchDir dir_{"card-service"};
    std::string path_[2];
    const ZorvLauncherCCardService* svc_ = nullptr;
    void* instance_ = nullptr;
};

TEST_F(CardService, ViewsTheSavesOfAFixtureCard) {
    EXPECT_EQ(svc_->version, 1u);
    const ZorvLauncherCCardView* v = view(0);
    EXPECT_STREQ(v->path, path_[0].c_str());
    EXPECT_EQ(v->loaded, 1u);
    EXPECT_EQ(v->valid, 1u);
    EXPECT_EQ(v->structure_ok, 1u);
    EXPECT_EQ(v->writable, 1u);
    EXPECT_EQ(v->dirty, 0u);
    EXPECT_STREQ(v->message, "");
    EXPECT_EQ(v->free_blocks, 12);
    EXPECT_EQ(v->block_mask, 0x7u);
    ASSERT_EQ(v->save_count, 2u);
    const ZorvLauncherCCardSave& s = v->saves[0];
    EXPECT_STREQ(s.file_name, "BESLES-12345QUARREL");
    EXPECT_STREQ(s.title, "Quarrelmoor save");
    EXPECT_STREQ(s.raw_title, "Quarrelmoor save");
    EXPECT_STREQ(s.region, "Europe");
    EXPECT_STREQ(s.game_id, "SLES-12345");
    EXPECT_EQ(s.size, 16384u);
    EXPECT_EQ(s.block_count, 2u);
    EXPECT_EQ(s.icon_frame_count, 2u);
    EXPECT_EQ(s.icon_frames[0][0], 255) << "red";
    EXPECT_EQ(s.icon_frames[0][3], 255) << "opaque";
    EXPECT_EQ(s.icon_frames[0][7], 0) << "colour 0 is transparent";
    EXPECT_STREQ(v->saves[1].region, "North America");
    EXPECT_EQ(view(1)->save_count, 0u);
    EXPECT_EQ(view(2), nullptr);
}

TEST_F(CardService, CopiesIntoTheOtherDraftOnly) {
    const auto disk = read_bytes(path_[1]);
    const uint64_t before = view(1)->revision;
    EXPECT_EQ(send(ZORV_CARD_COPY, 0, "", 0, 1), "");
    EXPECT_EQ(names(1), std::vector<std::string>{"BESLES-12345QUARREL"});
    EXPECT_EQ(view(1)->dirty, 1u);
    EXPECT_NE(view(1)->revision, before);
    EXPECT_EQ(read_bytes(path_[1]), disk) << "drafts never touch the disk";
    EXPECT_EQ(send(ZORV_CARD_COPY, 0, "", 0, 1), "Memory Card 2 already holds BESLES-12345QUARREL.");
    EXPECT_EQ(send(ZORV_CARD_COPY, 0, "", 0, 0), "The save is already on Memory Card 1.");
    EXPECT_EQ(send(ZORV_CARD_COPY, 0, "", 5, 1), "That save is no longer on the card; select it again.");
}

TEST_F(CardService, RequestsPreparedAgainstAnOlderRevisionAreRefused) {
    const int64_t old = static_cast<int64_t>(view(0)->revision);
    ASSERT_EQ(send(ZORV_CARD_DELETE, 0, "", 1, 0, 1), "");
    const char* stale = "The card changed since this save was chosen; select it again.";
    EXPECT_EQ(send(ZORV_CARD_COPY, 0, "", 0, 1, 0, old), stale);
    EXPECT_EQ(send(ZORV_CARD_DELETE, 0, "", 0, 0, 1, old), stale);
    EXPECT_EQ(send(ZORV_CARD_EXPORT, 0, dir_.file("x.mcs"), 0, 0, 0, old), stale);
    EXPECT_EQ(send(ZORV_CARD_SAVE, 0, "", 0, 0, 1, old), stale);
    EXPECT_EQ(send(ZORV_CARD_DELETE, 0, "", 0, 0, 0), "Deleting a save needs the player's confirmation.");
    EXPECT_EQ(names(0), std::vector<std::string>{"BESLES-12345QUARREL"});
    EXPECT_FALSE(fs::exists(dir_.file("x.mcs")));
}

TEST_F(CardService, DiscardGoesBackToTheDiskState) {
    ASSERT_EQ(send(ZORV_CARD_DELETE, 0, "", 0, 0, 1), "");
    EXPECT_EQ(view(0)->dirty, 1u);
    ASSERT_EQ(send(ZORV_CARD_DISCARD, 0, "", 0, 0, 1), "");
    EXPECT_EQ(view(0)->dirty, 0u);
    EXPECT_EQ(view(0)->save_count, 2u);
}

TEST_F(CardService, ExportAndImportAnMcsFile) {
    const std::string mcs = dir_.file("quarrel.mcs");
    ASSERT_EQ(send(ZORV_CARD_EXPORT, 0, mcs, 0), "");
    EXPECT_EQ(fs::file_size(mcs), 128u + 2 * 8192u);
    EXPECT_EQ(view(0)->dirty, 0u) << "an export changes no card";
    EXPECT_EQ(send(ZORV_CARD_EXPORT, 0, mcs, 0), "Export never replaces an existing file: " + mcs);
    ASSERT_EQ(send(ZORV_CARD_IMPORT, 1, mcs), "");
    ASSERT_EQ(names(1), std::vector<std::string>{"BESLES-12345QUARREL"});
    EXPECT_EQ(view(1)->saves[0].block_count, 2u);
    EXPECT_STREQ(view(1)->saves[0].title, "Quarrelmoor save");
    const std::string junk = dir_.file("junk.mcs");
    ASSERT_TRUE(testsupport::write_text(junk, "not a save"));
    EXPECT_EQ(send(ZORV_CARD_IMPORT, 0, junk), "Not a PS1 single-save (MCS) file.");
}

TEST_F(CardService, SaveCardWritesAfterVerifiedBackups) {
    ASSERT_EQ(send(ZORV_CARD_DELETE, 0, "", 1, 0, 1), "");
    const auto original = read_bytes(path_[0]);
    EXPECT_EQ(send(ZORV_CARD_SAVE, 0, "", 0, 0, 1), "Choose the primary and secondary backup folders before saving.");
    ASSERT_EQ(send(ZORV_CARD_BACKUP_PRIMARY, 0, dir_.path().string()), "");
    ASSERT_EQ(send(ZORV_CARD_BACKUP_SECONDARY, 0, dir_.path().string() + "/."), "");
    EXPECT_EQ(send(ZORV_CARD_SAVE, 0, "", 0, 0, 1), "The two backup folders must exist and be different folders.");
    EXPECT_EQ(send(ZORV_CARD_BACKUP_PRIMARY, 0, dir_.file("missing")), "Not a folder: " + dir_.file("missing"));
    set_backups();
    EXPECT_EQ(send(ZORV_CARD_SAVE, 0, "", 0, 0, 0), "Saving a card needs the player's confirmation.");
    EXPECT_EQ(read_bytes(path_[0]), original);
    ASSERT_EQ(send(ZORV_CARD_SAVE, 0, "", 0, 0, 1), "");
    EXPECT_EQ(view(0)->dirty, 0u);
    for (const char* folder : {"backup-a", "backup-b"}) {
        std::vector<fs::path> kept{fs::directory_iterator(dir_.path() / folder), fs::directory_iterator()};
        ASSERT_EQ(kept.size(), 1u) << folder;
        EXPECT_EQ(read_bytes(kept[0].string()), original) << "the disk card before the write";
    }
    // The written file is a card the product's reader takes, with the one save left.
    MemcardSummary summary{};
    ASSERT_EQ(memcard_summary_path(path_[0].c_str(), &summary), 0);
    EXPECT_EQ(summary.valid, 1);
    EXPECT_EQ(summary.used_frames, 2);
    const card_image::Listing listing = card_image::read(read_bytes(path_[0]));
    EXPECT_TRUE(listing.structure_ok) << listing.problem;
    ASSERT_EQ(listing.saves.size(), 1u);
    EXPECT_EQ(listing.saves[0].file_name, "BESLES-12345QUARREL");
    // A second save of the same disk state reuses the verified backup.
    ASSERT_EQ(send(ZORV_CARD_DELETE, 0, "", 0, 0, 1), "");
    ASSERT_EQ(send(ZORV_CARD_SAVE, 0, "", 0, 0, 1), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path() / "backup-a"), fs::directory_iterator()), 2);
}

TEST_F(CardService, ACardChangedOnDiskBehindTheServiceIsNotOverwritten) {
    set_backups();
    ASSERT_EQ(send(ZORV_CARD_COPY, 0, "", 1, 1), "");
    std::vector<uint8_t> other = card_fixture::formatted();
    put_save(other, {5}, "BISLPS-00002ELSEWHERE", "Written by the game");
    ASSERT_TRUE(write_bytes(path_[1], other));
    EXPECT_EQ(send(ZORV_CARD_SAVE, 1, "", 0, 0, 1), "Memory Card 2 changed on disk since it was opened; use Refresh before saving.");
    EXPECT_EQ(read_bytes(path_[1]), other);
    EXPECT_TRUE(fs::is_empty(dir_.path() / "backup-a"));
}

// A draft whose file changed or vanished behind the service is kept by Save As to a new file; the
// changed file stays as it is and the backups hold the card as it was opened.
TEST_F(CardService, SaveAsKeepsADraftWhoseFileChangedOrVanished) {
    std::vector<uint8_t> other = card_fixture::formatted();
    put_save(other, {5}, "BISLPS-00002ELSEWHERE", "Written by the game");
    const struct {
        const char* what;
        bool vanish;
    } cases[] = {{"changed", false}, {"vanished", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_bytes(path_[1], card_fixture::formatted()));
        ASSERT_EQ(send(ZORV_CARD_OPEN, 1, path_[1]), "");
        const std::vector<uint8_t> opened = read_bytes(path_[1]);
        fs::remove_all(dir_.path() / "backup-a");
        fs::remove_all(dir_.path() / "backup-b");
        set_backups();
        ASSERT_EQ(send(ZORV_CARD_COPY, 0, "", 1, 1), "");
        if (c.vanish) {
            ASSERT_TRUE(fs::remove(path_[1]));
        } else {
            ASSERT_TRUE(write_bytes(path_[1], other));
        }
        EXPECT_NE(send(ZORV_CARD_SAVE, 1, "", 0, 0, 1), "") << "the file behind the draft is not overwritten";
        const std::string rescue = dir_.file(std::string("rescue-") + c.what + ".mcd");
        ASSERT_EQ(send(ZORV_CARD_SAVE_AS, 1, rescue, 0, 0, 1), "");
        EXPECT_STREQ(view(1)->path, rescue.c_str());
        EXPECT_EQ(view(1)->dirty, 0u);
        ASSERT_EQ(card_image::read(read_bytes(rescue)).saves.size(), 1u);
        EXPECT_EQ(card_image::read(read_bytes(rescue)).saves[0].file_name, "BASLUS-00001OPTIONS");
        if (c.vanish) {
            EXPECT_FALSE(fs::exists(path_[1]));
        } else {
            EXPECT_EQ(read_bytes(path_[1]), other);
        }
        for (const char* folder : {"backup-a", "backup-b"}) {
            std::vector<fs::path> kept{fs::directory_iterator(dir_.path() / folder), fs::directory_iterator()};
            ASSERT_EQ(kept.size(), 1u) << folder;
            EXPECT_EQ(read_bytes(kept[0].string()), opened) << folder;
        }
    }
}

TEST_F(CardService, SaveAsNeverReplacesAFileAndReadOnlyCardsOnlySaveAs) {
    set_backups();
    ASSERT_EQ(send(ZORV_CARD_DELETE, 0, "", 0, 0, 1), "");
    EXPECT_EQ(send(ZORV_CARD_SAVE_AS, 0, path_[1], 0, 0, 1), "Save As never replaces an existing file: " + path_[1]);
    const std::string copy = dir_.file("copy.mcd");
    ASSERT_EQ(send(ZORV_CARD_SAVE_AS, 0, copy, 0, 0, 1), "");
    EXPECT_STREQ(view(0)->path, copy.c_str());
    EXPECT_EQ(card_image::read(read_bytes(copy)).saves.size(), 1u);
    EXPECT_EQ(card_image::read(read_bytes(path_[0])).saves.size(), 2u) << "the old file stays";

    ASSERT_EQ(::chmod(path_[1].c_str(), 0444), 0);
    ASSERT_EQ(send(ZORV_CARD_OPEN, 1, path_[1]), "");
    EXPECT_EQ(view(1)->writable, 0u);
    ASSERT_EQ(send(ZORV_CARD_COPY, 0, "", 0, 1), "");
    EXPECT_EQ(send(ZORV_CARD_SAVE, 1, "", 0, 0, 1), "Disk file is read-only: use Save Card As.");
}

TEST_F(CardService, ADamagedCardCanBeInspectedButNotEdited) {
    std::vector<uint8_t> bad = card_fixture::formatted();
    put_save(bad, {4, 6}, "BESLES-00003BROKEN", "Broken");
    bad[6 * 128] = 0x51;  // the chain's last block claims to start a save
    card_fixture::seal(&bad[6 * 128]);
    const std::string path = dir_.file("bad.mcd");
    ASSERT_TRUE(write_bytes(path, bad));
    ASSERT_EQ(send(ZORV_CARD_OPEN, 1, path), "");
    EXPECT_EQ(view(1)->valid, 1u);
    EXPECT_EQ(view(1)->structure_ok, 0u);
    EXPECT_STRNE(view(1)->message, "");
    EXPECT_EQ(send(ZORV_CARD_COPY, 0, "", 0, 1), "Memory Card 2 has errors or unsupported features; it can only be inspected.");
    EXPECT_EQ(send(ZORV_CARD_DELETE, 1, "", 0, 0, 1), "Memory Card 2 has errors or unsupported features; it can only be inspected.");

    ASSERT_TRUE(testsupport::write_text(path, "short"));
    EXPECT_EQ(send(ZORV_CARD_OPEN, 1, path), "Not a 128 KiB PS1 memory card image: " + path);
    EXPECT_STREQ(view(1)->path, path.c_str()) << "the loaded draft stays";
    EXPECT_EQ(send(99, 0), "Unknown card operation 99.");
}

// Card and MCS files are regular files of a bounded size, checked before they are read: a huge
// file, a device, a pipe or a folder each get a clear message at once, and the loaded draft stays.
TEST_F(CardService, FilesThatAreNoCardAreRefusedBeforeTheyAreRead) {
    const std::string huge = dir_.file("huge.mcd");
    {
        std::ofstream(huge).put('\0');
    }
    fs::resize_file(huge, uint64_t(1) << 30);  // sparse: no disk space used
    const std::string zero = dir_.file("zero.mcd");
    fs::create_symlink("/dev/zero", zero);
    const std::string pipe = dir_.file("pipe.mcd");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = dir_.file("folder.mcd");
    fs::create_directory(folder);
    const std::string missing = dir_.file("missing.mcd");
    const struct {
        uint32_t op;
        std::string path;
        std::string message;
    } cases[] = {
        {ZORV_CARD_OPEN, huge, "Not a 128 KiB PS1 memory card image: " + huge},
        {ZORV_CARD_OPEN, zero, "Cannot read " + zero + ": it is not a regular file"},
        {ZORV_CARD_OPEN, pipe, "Cannot read " + pipe + ": it is not a regular file"},
        {ZORV_CARD_OPEN, folder, "Cannot read " + folder + ": it is a folder"},
        {ZORV_CARD_OPEN, missing, "Cannot read " + missing + ": No such file or directory"},
        {ZORV_CARD_IMPORT, huge, "Not a PS1 single-save (MCS) file."},
        {ZORV_CARD_IMPORT, zero, "Cannot read " + zero + ": it is not a regular file"},
        {ZORV_CARD_IMPORT, folder, "Cannot read " + folder + ": it is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(send(c.op, 1, c.path), c.message);
        EXPECT_STREQ(view(1)->path, path_[1].c_str()) << "the loaded draft stays";
    }
}

TEST(CardImage, ReadsChainsAndBlockMasks) {
    std::vector<uint8_t> card = card_fixture::formatted();
    put_save(card, {1, 15}, "BASLUS-00004ENDS", "Ends");
    const card_image::Listing l = card_image::read(card);
    EXPECT_TRUE(l.structure_ok) << l.problem;
    EXPECT_EQ(l.used_mask, 0x4001);
    EXPECT_EQ(l.free_blocks, 13);
    ASSERT_EQ(l.saves.size(), 1u);
    EXPECT_EQ(l.saves[0].blocks, (std::vector<int>{1, 15}));
}

TEST(CardImage, ShiftJisTitlesBecomeUtf8) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Plain", "Plain"},
        {"\x82\x60\x82\x81\x82\x4F\x81\x40\x81\x7C", "Aa0 -"},
        {"\xB1", "\xEF\xBD\xB1"},
        {"\x88\x9F", "?"},
        {"\x82", "?"},
    };
    for (const Case& c : cases) EXPECT_EQ(card_image::title_utf8(c.in), c.out) << c.out;
}

}  // namespace

}  // namespace card_service_test
