// Replay files: writer round trips, what the writer refuses, the name, and one crafted file per
// refusal of the replay reader.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "route_files.h"
#include "state/replays/replay_file.h"

namespace replay_file_test {

namespace {

using namespace routetest;

struct Reading {
    const char* error = nullptr;
    std::unique_ptr<InputRouteV3Description> d{new InputRouteV3Description};
    std::vector<InputDualshockStep> steps = std::vector<InputDualshockStep>(kInputRouteSteps);
    std::vector<InputRouteMarker> markers = std::vector<InputRouteMarker>(kInputRouteMarkers);
    std::vector<InputRouteCheckpoint> checkpoints = std::vector<InputRouteCheckpoint>(kInputRouteCheckpoints);
    std::unique_ptr<ReplayFileInfo> info{new ReplayFileInfo};
};

std::unique_ptr<Reading> read_file(FILE* file) {
    auto r = std::make_unique<Reading>();
    r->error = input_route_v3_read_ex(file, r->d.get(), r->steps.data(), r->markers.data(), r->checkpoints.data(),
                                      r->info.get());
    return r;
}

std::unique_ptr<Reading> read_bytes(const std::vector<uint8_t>& bytes) {
    FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    auto r = read_file(file);
    std::fclose(file);
    return r;
}

std::unique_ptr<Reading> read_path(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    auto r = read_file(file);
    std::fclose(file);
    return r;
}

std::vector<uint8_t> u32s(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> p;
    for (uint32_t v : values) put32(&p, v);
    return p;
}

class ReplayFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/replay_file_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ram_.assign(2u << 20, 0);
        for (size_t i = 0; i < ram_.size(); ++i) ram_[i] = uint8_t(i * 7 + (i >> 12));
        for (uint32_t f = 0; f < 10; ++f) {
            const uint16_t buttons = f < 4 ? 0xFFFF : 0xFFBF;
            const uint8_t last = f < 6 ? 0x80 : 0x10;
            entries_.insert(entries_.end(), {uint8_t(buttons), uint8_t(buttons >> 8), 0x81, 0x7F, 0x80, last});
        }
        cards_.assign(2 * kReplayCardBytes, 0);
        for (size_t i = 0; i < cards_.size(); ++i) cards_[i] = uint8_t(i >> 17 ? 0xC2 : 0xC1);
        thumbnail_.assign(kReplayThumbWidth * kReplayThumbHeight, 0xFF102030u);
        std::strcpy(identity_.pin, std::string(40, 'b').c_str());
        std::strcpy(identity_.serial, "SLUS-00001");
        std::strcpy(identity_.bios, "scph1001");
        std::strcpy(identity_.boot_mode, "hle");
        identity_.digest_kind = 1;
        std::memset(identity_.digest, 0x5A, 32);
        identity_.present = 1;
        digests_ = {{0, 1, 2, 3, 4}, {6, 5, 6, 7, 8}};
        anchor_ = std::vector<uint8_t>(1001, 0xAA);
        r_ = ReplayRecording{};
        r_.frames = 9;
        r_.entries = entries_.data();
        r_.cycle = 0x123456789ull;
        r_.ram = ram_.data();
        r_.digests = digests_.data();
        r_.digest_count = 2;
        r_.anchor = anchor_.data();
        r_.anchor_size = uint32_t(anchor_.size());
        r_.cards = cards_.data();
        r_.product = "exe_sha256=ab\nplatform=linux-x86_64\n";
        r_.settings = "renderer=software\n";
        r_.thumbnail = thumbnail_.data();
        r_.identity = &identity_;
        r_.title = "Quarrelmoor";
        r_.frame_rate = 60.0;
        r_.start_time = 0;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const char* name) const { return dir_ + "/" + name; }
    size_t files() const {
        return size_t(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()));
    }

    std::string dir_;
    std::vector<uint8_t> ram_, entries_, cards_, anchor_;
    std::vector<uint32_t> thumbnail_;
    std::vector<ReplayStateDigest> digests_;
    InputRouteIdentity identity_{};
    ReplayRecording r_{};
};

TEST_F(ReplayFile, AnchoredRoundTrip) {
    const std::string p = path("a.psxrpl");
    ASSERT_EQ(replay_file_write(p.c_str(), r_), nullptr);
    EXPECT_EQ(files(), 1u);
    auto r = read_path(p);
    ASSERT_EQ(r->error, nullptr);
    EXPECT_EQ(r->d->frames, 9u);
    EXPECT_EQ(r->d->record_size, 12u);
    EXPECT_STREQ(r->d->identity.serial, "SLUS-00001");
    EXPECT_STREQ(r->d->identity.boot_mode, "hle");
    // Buttons change at frame 5, the last stick byte at frame 7.
    ASSERT_EQ(r->d->steps, 3u);
    EXPECT_EQ(r->steps[0].count, 4u);
    EXPECT_EQ(r->steps[0].buttons, 0xFFFF);
    EXPECT_EQ(r->steps[1].count, 2u);
    EXPECT_EQ(r->steps[1].buttons, 0xFFBF);
    EXPECT_EQ(r->steps[2].count, 3u);
    EXPECT_EQ(r->steps[2].sticks[3], 0x10);
    EXPECT_EQ(r->steps[2].sticks[0], 0x81);
    const ReplayFileInfo& info = *r->info;
    EXPECT_EQ(info.anchor_present, 1);
    EXPECT_EQ(info.anchor_length, 1001u);
    EXPECT_EQ(info.digest_count, 2u);
    EXPECT_EQ(info.digest_length, 44u);
    EXPECT_EQ(info.thumbnail_width, 128u);
    EXPECT_EQ(info.thumbnail_height, 96u);
    EXPECT_EQ(info.power_on, 0);
    EXPECT_EQ(info.cards_present, 0);
    EXPECT_EQ(info.product[0], '\0');
    EXPECT_STREQ(info.settings, "renderer=software\n");
    EXPECT_EQ(std::string(info.name).rfind("Quarrelmoor \xC2\xB7 0:00 \xC2\xB7 ", 0), 0u);
    ASSERT_EQ(r->d->marker_count, 1u);
    EXPECT_EQ(r->markers[0].kind, 3);
    EXPECT_EQ(r->markers[0].frame, 9u);
    ASSERT_EQ(r->d->checkpoint_count, 1u);
    const InputRouteCheckpoint& c = r->checkpoints[0];
    EXPECT_EQ(c.frame, 9u);
    EXPECT_EQ(c.cycle, 0x123456789ull);
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint32_t i = 0; i < 4096; ++i) h = (h ^ ram_[4096 * 5 + i]) * 0x100000001B3ull;
    EXPECT_EQ(c.page_hashes[5], h);

    // The payloads that are not loaded sit at the recorded offsets.
    FILE* f = std::fopen(p.c_str(), "rb");
    std::vector<uint8_t> buf(1001);
    std::fseek(f, long(info.anchor_offset), SEEK_SET);
    ASSERT_EQ(std::fread(buf.data(), 1, 1001, f), 1001u);
    EXPECT_EQ(buf, anchor_);
    uint8_t d[28];
    std::fseek(f, long(info.digest_offset), SEEK_SET);
    ASSERT_EQ(std::fread(d, 1, 28, f), 28u);
    EXPECT_EQ(route_u32_at(d), 2u);
    EXPECT_EQ(route_u32_at(d + 4 + 20), 6u);
    std::fseek(f, long(info.thumbnail_offset), SEEK_SET);
    ASSERT_EQ(std::fread(d, 1, 4, f), 4u);
    EXPECT_EQ(route_u32_at(d), 0xFF102030u);
    std::fclose(f);
}

TEST_F(ReplayFile, PowerOnWithSecondCardOnly) {
    r_.power_on = 1;
    r_.card_mask = 2;
    r_.anchor = nullptr;
    r_.anchor_size = 0;
    r_.digest_count = 0;
    const std::string p = path("p.psxrpl");
    ASSERT_EQ(replay_file_write(p.c_str(), r_), nullptr);
    auto r = read_path(p);
    ASSERT_EQ(r->error, nullptr);
    const ReplayFileInfo& info = *r->info;
    EXPECT_EQ(info.power_on, 1);
    EXPECT_EQ(info.anchor_present, 0);
    EXPECT_EQ(info.cards_present, 1);
    EXPECT_EQ(info.card_mask, 2u);
    EXPECT_EQ(info.thumbnail_width, 0u);  // power-on recordings carry no thumbnail
    EXPECT_EQ(info.digest_count, 0u);
    EXPECT_STREQ(info.product, "exe_sha256=ab\nplatform=linux-x86_64\n");
    // One image is stored: the second card's.
    FILE* f = std::fopen(p.c_str(), "rb");
    std::fseek(f, long(info.cards_offset), SEEK_SET);
    std::vector<uint8_t> card(kReplayCardBytes);
    ASSERT_EQ(std::fread(card.data(), 1, card.size(), f), card.size());
    std::fclose(f);
    EXPECT_EQ(card, std::vector<uint8_t>(cards_.begin() + kReplayCardBytes, cards_.end()));
    // Header, each entry padded to 4 bytes (the name is 39 bytes), then nine 12-byte records.
    auto entry = [](uint32_t length) { return 8 + (length + 3) / 4 * 4; };
    EXPECT_EQ(std::filesystem::file_size(p), 28u + entry(40) + entry(10) + entry(8) + entry(3) + entry(36) +
                                                 entry(4) + entry(4 + kReplayCardBytes) + entry(36) + entry(18) +
                                                 entry(39) + entry(8) + entry(4144) + 12 * 9);
}

TEST_F(ReplayFile, EmptyTextsAreLeftOut) {
    r_.power_on = 1;
    r_.card_mask = 3;
    r_.settings = "";
    r_.product = "";
    const std::string p = path("e.psxrpl");
    ASSERT_EQ(replay_file_write(p.c_str(), r_), nullptr);
    auto r = read_path(p);
    ASSERT_EQ(r->error, nullptr);
    EXPECT_EQ(r->info->settings_length, 0u);
    EXPECT_EQ(r->info->product[0], '\0');
    EXPECT_EQ(r->info->card_mask, 3u);
    EXPECT_EQ(r->info->anchor_present, 0);  // a power-on recording carries no anchor
}

TEST_F(ReplayFile, WriterRefusalsLeaveNoFile) {
    const std::string existing = path("old.psxrpl");
    write_file(existing, {1, 2, 3});
    EXPECT_STREQ(replay_file_write(existing.c_str(), r_), "the file already exists or cannot be created");
    EXPECT_EQ(std::filesystem::file_size(existing), 3u);
    EXPECT_STREQ(replay_file_write(path("missing/x.psxrpl").c_str(), r_),
                 "the file already exists or cannot be created");

    struct Case {
        uint32_t frames;
        const char* title;
        const char* error;
    } cases[] = {{0, "Quarrelmoor", "frame count"},
                 {1000001, "Quarrelmoor", "frame count"},
                 {9, "Quarrel\tmoor", "replay name"},
                 {9, "Quarrel\x7Fmoor", "replay name"}};
    std::vector<uint8_t> many(6 * 1000001, 0xFF);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        r_.frames = c.frames;
        r_.entries = many.data();
        r_.title = c.title;
        EXPECT_STREQ(replay_file_write(path("n.psxrpl").c_str(), r_), c.error);
        EXPECT_EQ(files(), 1u);  // only the old file
    }
}

TEST_F(ReplayFile, FailedWriteLeavesNothingBehind) {
    // A file-size limit makes the writes fail part-way (EFBIG instead of the signal).
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const char* error = replay_file_write(path("big.psxrpl").c_str(), r_);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::string(error).rfind("write", 0), 0u) << error;
    EXPECT_EQ(files(), 0u);  // neither the replay nor its temporary file
}

TEST(ReplayFileName, ComposesAndCutsAtCharacterBoundary) {
    setenv("TZ", "UTC", 1);
    tzset();
    char name[97];
    replay_file_compose_name("", 3723, 60.0, 86400 + 3600 + 5 * 60, name);
    EXPECT_STREQ(name, "Replay \xC2\xB7 1:02 \xC2\xB7 1970-01-02 01:05");
    replay_file_compose_name("Q", 120, 0.5, 0, name);  // rates below 1 count as 60
    EXPECT_STREQ(name, "Q \xC2\xB7 0:02 \xC2\xB7 1970-01-01 00:00");
    std::string title;
    for (int i = 0; i < 96; ++i) title += "\xC3\xA9";  // 192 bytes of two-byte characters
    replay_file_compose_name(title.c_str(), 60, 60.0, 0, name);
    const std::string n = name;
    const std::string suffix = " \xC2\xB7 0:01 \xC2\xB7 1970-01-01 00:00";
    EXPECT_LE(n.size(), 96u);
    ASSERT_GT(n.size(), suffix.size());
    EXPECT_EQ(n.substr(n.size() - suffix.size()), suffix);
    const std::string head = n.substr(0, n.size() - suffix.size());
    EXPECT_EQ(head.size() % 2, 0u);
    EXPECT_EQ(head, title.substr(0, head.size()));
    EXPECT_GE(head.size(), 96 - suffix.size() - 1);
}

// A well-formed anchored replay of `frames` neutral frames, with `extra` entries before the END pair.
std::vector<Extension> replay_entries(uint32_t frames, std::vector<Extension> extra,
                                      std::vector<Extension> start = {{0x301, {1, 2, 3}}}) {
    std::vector<Extension> e = identity();
    e.insert(e.end(), start.begin(), start.end());
    e.insert(e.end(), extra.begin(), extra.end());
    uint8_t digest[32] = {};
    e.push_back({0x80000110, marker(frames, 3)});
    e.push_back({0x80000111, checkpoint(frames, 0, digest, nullptr)});
    return e;
}

std::vector<uint8_t> replay_bytes(const std::vector<Extension>& extensions, uint32_t frames = 3,
                                  uint32_t record_size = 12) {
    return v3_file(record_size, std::vector<uint16_t>(frames, 0xFFFF), extensions);
}

TEST(ReplayFileReader, WellFormedCraftedReplayReads) {
    auto r = read_bytes(replay_bytes(replay_entries(3, {})));
    ASSERT_EQ(r->error, nullptr);
    EXPECT_EQ(r->info->name[0], '\0');  // no name tag
    EXPECT_EQ(r->info->anchor_length, 3u);
    // A 64 x 48 thumbnail reads.
    std::vector<uint8_t> thumb = u32s({64 | 48 << 16});
    thumb.resize(4 + 4 * 64 * 48, 0xFF);
    r = read_bytes(replay_bytes(replay_entries(3, {{0x80000304, thumb}})));
    ASSERT_EQ(r->error, nullptr);
    EXPECT_EQ(r->info->thumbnail_width, 64u);
    EXPECT_EQ(r->info->thumbnail_height, 48u);
}

TEST(ReplayFileReader, RefusalsZeroTheOutputs) {
    std::vector<uint8_t> card_one = u32s({1});
    card_one.resize(4 + kReplayCardBytes);
    std::vector<uint8_t> thumb = u32s({2 | 1 << 16});
    thumb.resize(12);
    std::vector<uint8_t> zero_thumb = u32s({0 | 1 << 16});
    zero_thumb.resize(4 + 4);
    const std::vector<Extension> power_on = {{0x306, u32s({0})}, {0x307, card_one}};
    std::vector<uint8_t> digest_one = u32s({1, 1, 0, 0, 0, 0});
    struct Case {
        const char* error;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"duplicate replay anchor", replay_bytes(replay_entries(3, {{0x301, {1}}}))},
        {"replay anchor length", replay_bytes(replay_entries(3, {}, {{0x301, {}}}))},
        {"duplicate replay settings",
         replay_bytes(replay_entries(3, {{0x302, text("a=1\n")}, {0x302, text("b=2\n")}}))},
        {"replay settings length", replay_bytes(replay_entries(3, {{0x302, {}}}))},
        {"replay settings length", replay_bytes(replay_entries(3, {{0x302, std::vector<uint8_t>(4097, 'a')}}))},
        {"replay settings byte", replay_bytes(replay_entries(3, {{0x302, text("a=\t1\n")}}))},
        {"duplicate replay digests", replay_bytes(replay_entries(3, {{0x303, u32s({0})}, {0x303, u32s({0})}}))},
        {"replay digests length", replay_bytes(replay_entries(3, {{0x303, {0, 0}}}))},
        {"replay digests length", replay_bytes(replay_entries(3, {{0x303, u32s({5, 0, 0, 0, 0, 0})}}))},
        {"replay digests length", replay_bytes(replay_entries(3, {{0x303, u32s({2, 0, 0, 0, 0, 0})}}))},
        {"duplicate replay power-on",
         replay_bytes(replay_entries(3, {}, {{0x306, u32s({0})}, {0x306, u32s({0})}}))},
        {"replay power-on length", replay_bytes(replay_entries(3, {}, {{0x306, {0, 0}}}))},
        {"replay power-on vblank", replay_bytes(replay_entries(3, {}, {{0x306, u32s({1})}}))},
        {"duplicate replay cards", replay_bytes(replay_entries(3, {{0x307, card_one}}, power_on))},
        {"replay cards length", replay_bytes(replay_entries(3, {}, {{0x306, u32s({0})}, {0x307, u32s({4})}}))},
        {"replay cards length", replay_bytes(replay_entries(3, {}, {{0x306, u32s({0})}, {0x307, u32s({3})}}))},
        {"duplicate replay thumbnail", replay_bytes(replay_entries(3, {{0x80000304, thumb}, {0x80000304, thumb}}))},
        {"replay thumbnail length", replay_bytes(replay_entries(3, {{0x80000304, zero_thumb}}))},
        {"replay thumbnail length", replay_bytes(replay_entries(3, {{0x80000304, u32s({2 | 2 << 16, 0})}}))},
        {"duplicate replay name", replay_bytes(replay_entries(3, {{0x80000305, text("a")}, {0x80000305, text("b")}}))},
        {"replay name length", replay_bytes(replay_entries(3, {{0x80000305, std::vector<uint8_t>(97, 'a')}}))},
        {"replay name length", replay_bytes(replay_entries(3, {{0x80000305, {}}}))},
        {"replay name byte", replay_bytes(replay_entries(3, {{0x80000305, text("a\nb")}}))},
        {"duplicate replay product",
         replay_bytes(replay_entries(3, {{0x80000308, text("a=1\n")}, {0x80000308, text("a=1\n")}}))},
        {"replay product length", replay_bytes(replay_entries(3, {{0x80000308, std::vector<uint8_t>(1025, 'a')}}))},
        {"replay product byte", replay_bytes(replay_entries(3, {{0x80000308, {'a', 0x80}}}))},
        {"declared port layout not supported", replay_bytes(replay_entries(3, {{0x201, layout({0})}}), 3, 4)},
        {"digital records not admitted", replay_bytes(replay_entries(3, {}), 3, 8)},
        {"replay has an anchor and a power-on start", replay_bytes(replay_entries(3, power_on))},
        {"replay anchor missing", replay_bytes(replay_entries(3, {}, {}))},
        {"replay cards missing", replay_bytes(replay_entries(3, {}, {{0x306, u32s({0})}}))},
        {"replay END marker missing", replay_bytes(replay_entries(2, {}), 3)},
        {"marker kind", replay_bytes(replay_entries(3, {{0x80000110, marker(1, 4)}}))},
        {"trailing bytes/read error", [] {
             std::vector<uint8_t> b = replay_bytes(replay_entries(3, {}));
             b.push_back(0);
             return b;
         }()},
    };
    {
        // No identity.
        std::vector<Extension> e = replay_entries(3, {});
        e.erase(e.begin(), e.begin() + 5);
        cases.push_back({"replay identity missing", replay_bytes(e)});
        // The END marker, but the last checkpoint at an earlier frame.
        uint8_t digest[32] = {};
        e = identity();
        e.push_back({0x301, {1}});
        e.push_back({0x80000110, marker(2, 1)});
        e.push_back({0x80000111, checkpoint(2, 0, digest, nullptr)});
        e.push_back({0x80000110, marker(3, 3)});
        cases.push_back({"replay END checkpoint missing", replay_bytes(e)});
        // Only a gameplay marker at the end.
        e = identity();
        e.push_back({0x301, {1}});
        e.push_back({0x80000110, marker(3, 2)});
        e.push_back({0x80000111, checkpoint(3, 0, digest, nullptr)});
        cases.push_back({"replay END marker missing", replay_bytes(e)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        auto r = read_bytes(c.bytes);
        EXPECT_STREQ(r->error, c.error);
        EXPECT_EQ(r->d->frames, 0u);
        EXPECT_EQ(r->info->anchor_length, 0u);
        EXPECT_EQ(r->info->settings[0], '\0');
    }
}

TEST(ReplayFileReader, CapacityAdmissionKeepsTheReplayStepLimit) {
    std::vector<uint16_t> words(70000);
    for (size_t i = 0; i < words.size(); ++i) words[i] = uint16_t(i & 1 ? 0xFFFF : 0xFFFE);
    std::vector<Extension> e = replay_entries(70000, {{0x204, u32s({1, 4000000})}});
    auto r = read_bytes(v3_file(12, words, e));
    EXPECT_STREQ(r->error, "step capacity");
}

}  // namespace

}  // namespace replay_file_test
