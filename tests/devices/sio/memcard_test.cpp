// Memory-card images: the formatted layout, loading and creating card files, the extension tail,
// publishing under temporary names, rebinding, replay cards, summaries, and saves that survive a
// kill in the middle.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "devices/sio/memcard.h"
#include "support/bounded_run.h"
#include "support/files.h"
#include "support/killed_save.h"
#include "support/scratch_dir.h"

namespace memcard_test {

namespace {

namespace fs = std::filesystem;
using testsupport::read_bytes;
using testsupport::write_bytes;

class Memcard : public ::testing::Test {
protected:
    void SetUp() override { memcard_reset_all(); }
    void TearDown() override { memcard_reset_all(); }
    testsupport::ScratchDir dir{"memcard"};
};

std::vector<uint8_t> sector_of(const std::vector<uint8_t>& image, int n) {
    return std::vector<uint8_t>(image.begin() + n * 128, image.begin() + n * 128 + 128);
}

std::vector<uint8_t> formatted_image() {
    std::vector<uint8_t> image(MEMCARD_IMAGE_BYTES);
    memcard_format(image.data());
    return image;
}

TEST_F(Memcard, FormattedLayout) {
    const std::vector<uint8_t> image = formatted_image();
    struct Row {
        int first, last;
        std::vector<uint8_t> head;  // leading bytes
        uint8_t checksum;           // byte 127
    };
    const Row rows[] = {
        {0, 0, {'M', 'C', 0, 0}, 0x0E},
        {1, 15, {0xA0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 0xA0},
        {16, 35, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 0x00},
        {36, 62, {0, 0, 0, 0}, 0x00},
        {63, 63, {'M', 'C', 0, 0}, 0x0E},
        {64, 1023, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFF},
    };
    for (const Row& row : rows) {
        for (int n = row.first; n <= row.last; ++n) {
            const std::vector<uint8_t> s = sector_of(image, n);
            ASSERT_EQ(std::vector<uint8_t>(s.begin(), s.begin() + long(row.head.size())), row.head) << "sector " << n;
            ASSERT_EQ(s[127], row.checksum) << "sector " << n;
            const uint8_t fill = n >= 64 ? 0xFF : 0x00;
            for (size_t i = row.head.size(); i < 127; ++i) ASSERT_EQ(s[i], fill) << "sector " << n << " byte " << i;
        }
    }
}

TEST_F(Memcard, EmptyFolderGetsTwoFormattedCards) {
    const fs::path folder = dir.path() / "cards" / "deeper";
    memcard_init(folder.c_str());
    for (const char* name : {"card1.mcd", "card2.mcd"}) {
        EXPECT_EQ(read_bytes(folder / name), formatted_image()) << name;
    }
    EXPECT_EQ(memcard_is_present(0), 1);
    EXPECT_EQ(memcard_is_present(1), 1);
}

TEST_F(Memcard, ShortFileIsNeitherLoadedNorOverwritten) {
    const std::vector<uint8_t> stub(1000, 0x42);
    ASSERT_TRUE(write_bytes(dir.path() / "card1.mcd", stub));
    memcard_init(dir.path().c_str());
    EXPECT_EQ(memcard_is_present(0), 0);
    EXPECT_EQ(memcard_is_present(1), 1);
    memcard_flush_all();
    EXPECT_EQ(read_bytes(dir.path() / "card1.mcd"), stub);
}

TEST_F(Memcard, ACardNotInItsSlotSaysWhy) {
    fs::create_directories(dir.path() / "short");
    ASSERT_TRUE(write_bytes(dir.path() / "short/card1.mcd", std::vector<uint8_t>(1000, 0x42)));
    fs::create_directories(dir.path() / "folder/card2.mcd");
    ASSERT_TRUE(write_bytes(dir.path() / "a-file", {1}));
    const std::string under_file = (dir.path() / "a-file/card.mcd").string();
    const std::string in_no_folder = (dir.path() / "no-folder/card.mcd").string();
    struct Case {
        std::string folder;
        MemcardSlotPaths paths;
        int slot;
        const char* reason;
        std::string detail;
    } cases[] = {
        {(dir.path() / "short").string(), {nullptr, 1, nullptr, 1}, 0, "its file is too short",
         (dir.path() / "short/card1.mcd").string() + " is 1000 bytes; a card holds 131072"},
        {(dir.path() / "folder").string(), {nullptr, 1, nullptr, 1}, 1, "a folder has the card's name",
         (dir.path() / "folder/card2.mcd").string() + " is a folder, not a card file"},
        {dir.path().string(), {under_file.c_str(), 1, nullptr, 0}, 0, "its file cannot be read",
         under_file + " cannot be read: Not a directory"},
        {dir.path().string(), {nullptr, 0, in_no_folder.c_str(), 1}, 1, "a new card cannot be written",
         "a new card cannot be written as " + in_no_folder + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        memcard_init_slots(c.folder.c_str(), &c.paths);
        EXPECT_EQ(memcard_is_present(c.slot), 0) << c.reason;
        EXPECT_STREQ(memcard_absence_reason(c.slot), c.reason);
        EXPECT_EQ(memcard_absence_detail(c.slot), c.detail);
        EXPECT_STREQ(memcard_absence_reason(1 - c.slot), "") << "a loaded, created or unbound slot has nothing to say";
    }
    memcard_init((dir.path() / "fresh").c_str());
    EXPECT_STREQ(memcard_absence_reason(0), "") << "a later init forgets the earlier absence";
    EXPECT_STREQ(memcard_absence_detail(0), "");
}

// A FIFO under the card's name would hold the start until someone wrote to it, a link to /dev/zero
// would be read as a card of zeros: both are refused, named, and left as they are.
TEST_F(Memcard, ACardThatIsNoRegularFileIsRefusedWithoutWaiting) {
    const std::string fifo = dir.file("card1.mcd");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir.file("card2.mcd");
    fs::create_symlink("/dev/zero", zero);
    const testsupport::BoundedRun run = testsupport::run_bounded([&] {
        memcard_init(dir.path().c_str());
        std::printf("%d %d|%s|%s|%s\n", memcard_is_present(0), memcard_is_present(1), memcard_absence_reason(0),
                    memcard_absence_detail(0), memcard_absence_detail(1));
        return 0;
    });
    ASSERT_TRUE(run.finished) << "the card reader waited on the FIFO: " << run.output;
    EXPECT_EQ(run.output, "0 0|its file cannot be read|" + fifo + " cannot be read: it is not a regular file|" + zero +
                              " cannot be read: it is not a regular file\n");
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(fs::is_symlink(zero));
}

TEST_F(Memcard, DisabledSlotAndExplicitPath) {
    const std::string own = dir.file("mine.mcd");
    const MemcardSlotPaths paths = {own.c_str(), 1, nullptr, 0};
    memcard_init_slots(dir.path().c_str(), &paths);
    EXPECT_TRUE(fs::exists(own));
    EXPECT_FALSE(fs::exists(dir.path() / "card1.mcd"));
    EXPECT_FALSE(fs::exists(dir.path() / "card2.mcd"));
    EXPECT_EQ(memcard_is_present(1), 0);
}

TEST_F(Memcard, TailIsKeptAcrossWrites) {
    std::vector<uint8_t> file = formatted_image();
    const std::vector<uint8_t> tail = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    file.insert(file.end(), tail.begin(), tail.end());
    ASSERT_TRUE(write_bytes(dir.path() / "card1.mcd", file));
    memcard_init(dir.path().c_str());
    const std::vector<uint8_t> data(128, 0x33);
    ASSERT_EQ(memcard_write_sector(0, 100, data.data()), 0);
    memcard_flush(0);
    ASSERT_EQ(memcard_last_flush_result(0), 0);
    const std::vector<uint8_t> after = read_bytes(dir.path() / "card1.mcd");
    ASSERT_EQ(after.size(), MEMCARD_IMAGE_BYTES + tail.size());
    EXPECT_EQ(std::vector<uint8_t>(after.end() - 10, after.end()), tail);
    EXPECT_EQ(sector_of(after, 100), data);
}

// A card file longer than a card and its extension part loads, but saving it would lose the rest:
// the start says so, and so does the first refused save (once, not once per sector).
TEST_F(Memcard, OverlongTailBlocksEveryWrite) {
    std::vector<uint8_t> file = formatted_image();
    file.resize(file.size() + MEMCARD_TAIL_MAX + 1, 0x77);
    const std::string card = (dir.path() / "card1.mcd").string();
    ASSERT_TRUE(write_bytes(card, file));
    testing::internal::CaptureStderr();
    memcard_init(dir.path().c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "psxzorv: memory card 1 is read only: " + card +
                  " is longer than a card and its extension part (262145 bytes, at most 262144); saves to it are "
                  "refused\n");
    ASSERT_EQ(memcard_is_present(0), 1) << "the image itself loads";
    const std::vector<uint8_t> data(128, 0x01);
    testing::internal::CaptureStderr();
    for (int n = 70; n < 73; ++n) {
        memcard_write_sector(0, n, data.data());
        memcard_flush(0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "psxzorv: memory card 1 not saved: the card file is longer than a card and its extension part, which "
              "would be lost (" + card + ")\n");
    EXPECT_EQ(memcard_last_flush_result(0), -2);
    EXPECT_EQ(read_bytes(card), file);
}

int g_encoded_calls = 0;
int refuse_nothing(int, uint8_t*, uint8_t*, int32_t) { return 0; }
int encode_three(int, uint8_t*, uint8_t* tail, int32_t capacity) {
    ++g_encoded_calls;
    if (capacity < 3) return -1;
    std::memcpy(tail, "abc", 3);
    return 3;
}

TEST_F(Memcard, CodecInstalledAfterLoadingRefusesToRewriteThatCard) {
    memcard_init(dir.path().c_str());
    g_encoded_calls = 0;
    memcard_set_extension_codec(refuse_nothing, encode_three);
    EXPECT_EQ(memcard_extension_codec_active(), 1);
    const std::vector<uint8_t> data(128, 0x02);
    memcard_write_sector(0, 80, data.data());
    testing::internal::CaptureStderr();
    memcard_flush(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "psxzorv: memory card 1 not saved: the card's extension part was read without the extension codec now "
              "in use (" + (dir.path() / "card1.mcd").string() + ")\n");
    EXPECT_EQ(memcard_last_flush_result(0), -2);
    EXPECT_EQ(g_encoded_calls, 0);
    EXPECT_EQ(memcard_replay_supported(), 0);

    memcard_init(dir.path().c_str());  // loaded with the codec installed
    memcard_write_sector(0, 80, data.data());
    memcard_flush(0);
    EXPECT_EQ(memcard_last_flush_result(0), 0);
    const std::vector<uint8_t> after = read_bytes(dir.path() / "card1.mcd");
    ASSERT_EQ(after.size(), MEMCARD_IMAGE_BYTES + 3u);
    EXPECT_EQ(std::string(after.end() - 3, after.end()), "abc");
    memcard_set_extension_codec(nullptr, encode_three);
    EXPECT_EQ(memcard_extension_codec_active(), 0) << "both hooks or none";
}

// Runs in a freshly started copy of this binary, whose first temporary name is the plain one.
[[noreturn]] void publish_past_leftover(const fs::path& folder) {
    const std::string path = (folder / "card.mcd").string();
    const std::string first = path + ".psxzorv-" + std::to_string(getpid()) + ".tmp";
    int code = write_bytes(first, {1, 2, 3}) ? 0 : 10;
    std::vector<uint8_t> image = formatted_image();
    image[5] = 0x5A;
    if (code == 0 && publish_card(path.c_str(), image.data(), nullptr, 0) != 0) code = 11;
    if (code == 0 && read_bytes(path) != image) code = 12;
    if (code == 0 && read_bytes(first) != std::vector<uint8_t>{1, 2, 3}) code = 13;
    // This copy of the binary made its own scratch and working folders; it ends without its
    // destructors, so it removes them itself.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    const fs::path work = fs::current_path(ignored);
    if (work.filename().string().rfind("work-", 0) == 0) fs::remove_all(work, ignored);
    std::_Exit(code);
}

TEST_F(Memcard, LeftoverTemporaryFileDoesNotBlockPublishing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(publish_past_leftover(dir.path()), testing::ExitedWithCode(0), "");
}

TEST_F(Memcard, PublishIntoAMissingFolderFailsWithoutAFile) {
    const std::string path = (dir.path() / "absent" / "card.mcd").string();
    EXPECT_EQ(publish_card(path.c_str(), formatted_image().data(), nullptr, 0), -1);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(Memcard, RebindDirWritesOnlyLoadedCards) {
    const fs::path old_folder = dir.path() / "old";
    fs::create_directories(old_folder);
    const std::vector<uint8_t> broken(500, 0x99);
    ASSERT_TRUE(write_bytes(old_folder / "card2.mcd", broken));
    memcard_init(old_folder.c_str());
    ASSERT_EQ(memcard_is_present(0), 1);
    ASSERT_EQ(memcard_is_present(1), 0);
    const std::vector<uint8_t> data(128, 0x44);
    memcard_write_sector(0, 90, data.data());

    const fs::path new_folder = dir.path() / "new";
    ASSERT_EQ(memcard_rebind_dir(new_folder.c_str()), 0);
    EXPECT_EQ(sector_of(read_bytes(new_folder / "card1.mcd"), 90), data);
    EXPECT_FALSE(fs::exists(new_folder / "card2.mcd")) << "a card that failed to load is not written as a blank";
    EXPECT_EQ(read_bytes(old_folder / "card2.mcd"), broken);
    EXPECT_EQ(memcard_rebind_dir(""), -1);
}

// A folder under which card paths reach exactly `length` characters ("…/card1.mcd"), made of
// folders of at most 200 characters.
fs::path folder_for_card_paths_of(const fs::path& base, size_t length) {
    const size_t card = std::string("/card1.mcd").size();
    fs::path folder = base;
    while (folder.string().size() + card < length) {
        const size_t left = length - card - folder.string().size() - 1;
        folder /= std::string(std::min<size_t>(left, 200), 'd');
    }
    fs::create_directories(folder);
    return folder;
}

TEST_F(Memcard, ACardPathLongerThanASlotHoldsIsNotCutToAnotherFile) {
    const fs::path fits = folder_for_card_paths_of(dir.path() / "fits", 511);
    memcard_init(fits.c_str());
    EXPECT_EQ(memcard_is_present(0), 1) << "a path of 511 characters is the longest a slot holds";
    EXPECT_TRUE(fs::exists(fits / "card1.mcd"));

    const fs::path too_long = folder_for_card_paths_of(dir.path() / "long", 512);
    const std::string card = (too_long / "card1.mcd").string();
    ASSERT_EQ(card.size(), 512u);
    memcard_init(too_long.c_str());
    EXPECT_EQ(memcard_is_present(0), 0);
    EXPECT_STREQ(memcard_absence_reason(0), "its path is too long");
    EXPECT_EQ(memcard_absence_detail(0), card + " is longer than 511 characters, the longest card path")
        << "the detail names the path whole";
    EXPECT_FALSE(fs::exists(card.substr(0, 511))) << "no card is made under the cut name";
    EXPECT_TRUE(fs::is_empty(too_long));

    // A loaded card asked to move where its path would not fit stays, and keeps saving, where it was.
    memcard_init(fits.c_str());
    ASSERT_EQ(memcard_is_present(0), 1);
    EXPECT_EQ(memcard_rebind_dir(too_long.c_str()), 0);
    EXPECT_EQ(memcard_rebind_path(0, card.c_str()), -1);
    EXPECT_EQ(memcard_rebind_paths(card.c_str(), nullptr), -1);
    const std::vector<uint8_t> data(128, 0x5A);
    memcard_write_sector(0, 7, data.data());
    memcard_flush_all();
    EXPECT_EQ(sector_of(read_bytes(fits / "card1.mcd"), 7), data);
    EXPECT_TRUE(fs::is_empty(too_long));
}

TEST_F(Memcard, RebindPathAndReload) {
    memcard_init(dir.path().c_str());
    const std::string other = (dir.path() / "sub" / "other.mcd").string();
    ASSERT_EQ(memcard_rebind_path(1, other.c_str()), 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "sub"));
    EXPECT_EQ(memcard_reload_bound(), 0);
    EXPECT_EQ(memcard_is_present(1), 0) << "no file there yet";
    ASSERT_EQ(memcard_format_file(other.c_str()), 0);
    memcard_reload_bound();
    EXPECT_EQ(memcard_is_present(1), 1);
    ASSERT_EQ(memcard_rebind_path(1, nullptr), 0);
    EXPECT_EQ(memcard_is_present(1), 0);
    EXPECT_EQ(memcard_rebind_path(2, other.c_str()), -1);
    EXPECT_EQ(memcard_format_file(""), -1);
}

TEST_F(Memcard, ReplayCardsNeverReachDisk) {
    memcard_init(dir.path().c_str());
    const std::vector<uint8_t> before = read_bytes(dir.path() / "card1.mcd");
    std::vector<uint8_t> images(2 * MEMCARD_IMAGE_BYTES, 0x11);
    EXPECT_EQ(memcard_replay_begin(images.data(), 4), -1);
    ASSERT_EQ(memcard_replay_begin(images.data(), 1), 0);
    EXPECT_EQ(memcard_is_present(1), 0);
    const std::vector<uint8_t> data(128, 0x22);
    ASSERT_EQ(memcard_write_sector(0, 100, data.data()), 0);
    memcard_flush_all();
    EXPECT_EQ(memcard_rebind_dir(dir.path().c_str()), -1);
    memcard_replay_end();
    EXPECT_EQ(read_bytes(dir.path() / "card1.mcd"), before);
    uint8_t sector[128];
    ASSERT_EQ(memcard_read_sector(0, 100, sector), 0);
    EXPECT_EQ(sector[0], 0xFF) << "the live card is back";
    EXPECT_EQ(memcard_is_present(1), 1);
}

TEST_F(Memcard, SummaryOfFormattedAndShortFiles) {
    const std::string card = dir.file("c.mcd");
    ASSERT_EQ(memcard_format_file(card.c_str()), 0);
    MemcardSummary s{};
    ASSERT_EQ(memcard_summary_path(card.c_str(), &s), 0);
    EXPECT_EQ(s.opened, 1);
    EXPECT_EQ(s.valid, 1);
    EXPECT_EQ(s.used_frames, 0);
    EXPECT_EQ(s.frame_count, 15);
    EXPECT_EQ(s.size, MEMCARD_IMAGE_BYTES);
    EXPECT_GT(s.mtime, 0);

    const std::string short_file = dir.file("s.mcd");
    ASSERT_TRUE(write_bytes(short_file, std::vector<uint8_t>(100, 'M')));
    ASSERT_EQ(memcard_summary_path(short_file.c_str(), &s), 0);
    EXPECT_EQ(s.opened, 1);
    EXPECT_EQ(s.valid, 0);
    EXPECT_EQ(s.size, 100);
    ASSERT_EQ(memcard_summary_path(dir.file("missing").c_str(), &s), 0);
    EXPECT_EQ(s.opened, 0);
    EXPECT_EQ(memcard_summary_path(card.c_str(), nullptr), -1);
}

TEST_F(Memcard, SectorAccessRejectsBadArguments) {
    memcard_init(dir.path().c_str());
    uint8_t sector[128] = {};
    EXPECT_EQ(memcard_read_sector(2, 0, sector), -1);
    EXPECT_EQ(memcard_read_sector(0, 1024, sector), -1);
    EXPECT_EQ(memcard_write_sector(0, -1, sector), -1);
    memcard_rebind_path(1, nullptr);
    EXPECT_EQ(memcard_write_sector(1, 0, sector), -1);
    EXPECT_EQ(memcard_last_flush_result(2), -1);
    EXPECT_EQ(memcard_import_raw(1, formatted_image().data()), -1) << "unbound";
    EXPECT_EQ(memcard_debug_read_buffer(0, MEMCARD_IMAGE_BYTES - 2, 16, sector), 2);
}

// Files of the folder whose names hold ".tmp".
int temporaries_in(const fs::path& folder) {
    int count = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        count += e.path().filename().string().find(".tmp") != std::string::npos ? 1 : 0;
    }
    return count;
}

// A child that saves the card over and over, each time the whole image filled with one value,
// and writes one byte to `done_fd` after every finished save.
[[noreturn]] void save_forever(const std::string& folder, int done_fd) {
    memcard_init(folder.c_str());
    std::vector<uint8_t> sector(128);
    for (uint32_t round = 1;; ++round) {
        std::fill(sector.begin(), sector.end(), uint8_t(round));
        for (int n = 0; n < MEMCARD_SECTORS; ++n) memcard_write_sector(0, n, sector.data());
        memcard_flush(0);
        const char done = 1;
        if (write(done_fd, &done, 1) != 1) _exit(1);
    }
}

TEST_F(Memcard, KillDuringSavesNeverLeavesABrokenCard) {
    memcard_init(dir.path().c_str());
    std::mt19937 random(12345);
    int saves_seen = 0;
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE(run);
        // One or two finished saves, then a kill at a random point of the next one: the kill
        // lands inside a save however slow the disk is.
        const int saves_before_kill = 1 + int(random() % 2);
        const useconds_t delay_us = useconds_t(random() % 10000);
        const testsupport::KilledSaver saver = testsupport::kill_during_saves(
            [&](int done_fd) { save_forever(dir.path().string(), done_fd); }, saves_before_kill, delay_us);
        const pid_t child = saver.pid;
        ASSERT_GE(child, 0);
        ASSERT_EQ(saver.saves, saves_before_kill);
        ASSERT_TRUE(saver.killed);
        // What a kill inside the write leaves, whether or not this one landed there.
        ASSERT_TRUE(write_bytes(dir.path() / ("card1.mcd.tmp." + std::to_string(child) + ".1"),
                                std::vector<uint8_t>(MEMCARD_IMAGE_BYTES, 0x77)));

        memcard_reset_all();
        memcard_init(dir.path().c_str());
        ASSERT_EQ(temporaries_in(dir.path()), 0) << "the next start removes what killed saves left";
        ASSERT_EQ(memcard_is_present(0), 1);
        const std::vector<uint8_t> image = read_bytes(dir.path() / "card1.mcd");
        ASSERT_EQ(image.size(), size_t(MEMCARD_IMAGE_BYTES));
        // One whole save or the formatted card, never a mixture.
        const bool formatted = image == formatted_image();
        const bool whole_save = std::all_of(image.begin(), image.end(), [&](uint8_t b) { return b == image[0]; });
        ASSERT_TRUE(formatted || whole_save) << "first byte " << int(image[0]);
        saves_seen += formatted ? 0 : 1;
    }
    EXPECT_GT(saves_seen, 0) << "the child never finished a save: the loop proved nothing";
}

TEST_F(Memcard, ALinkedCardIsSavedThroughItsLink) {
    fs::create_directories(dir.path() / "store");
    ASSERT_TRUE(write_bytes(dir.path() / "store" / "mine.mcd", formatted_image()));
    fs::create_directories(dir.path() / "cards");
    fs::create_symlink("../store/mine.mcd", dir.path() / "cards" / "card1.mcd");
    memcard_init((dir.path() / "cards").c_str());
    ASSERT_EQ(memcard_is_present(0), 1);
    const std::vector<uint8_t> data(128, 0x3C);
    memcard_write_sector(0, 70, data.data());
    memcard_flush(0);
    EXPECT_EQ(memcard_last_flush_result(0), 0);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "cards" / "card1.mcd"));
    EXPECT_EQ(sector_of(read_bytes(dir.path() / "store" / "mine.mcd"), 70), data);
    EXPECT_EQ(temporaries_in(dir.path() / "store"), 0);
}

// A write-protected card is one the player protected: the guest's save is refused ('N'), once
// said on standard error, and the file keeps its contents and mode. Other modes are kept.
TEST_F(Memcard, AProtectedCardRefusesSavesAndOtherModesAreKept) {
    const struct {
        mode_t mode;
        int result;
    } cases[] = {{0444, -1}, {0640, 0}, {0600, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        memcard_reset_all();
        const fs::path card = dir.path() / "card1.mcd";
        ASSERT_TRUE(write_bytes(card, formatted_image()));
        ASSERT_EQ(chmod(card.c_str(), c.mode), 0);
        memcard_init(dir.path().c_str());
        ASSERT_EQ(memcard_is_present(0), 1);
        const std::vector<uint8_t> data(128, 0x5A);
        testing::internal::CaptureStderr();
        for (int n = 64; n < 66; ++n) {
            memcard_write_sector(0, n, data.data());
            memcard_flush(0);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(memcard_last_flush_result(0), c.result);
        EXPECT_EQ(read_bytes(card) == formatted_image(), c.result != 0);
        struct stat st;
        ASSERT_EQ(stat(card.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(err, c.result == 0 ? "" : "psxzorv: memory card 1 not saved: the card file is write-protected (" +
                                               card.string() + ")\n");
        chmod(card.c_str(), 0644);
    }
}

}  // namespace

}  // namespace memcard_test
