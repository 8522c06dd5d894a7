// Disc access functions: null handles, buffer checks, and the mod extent, CD-audio tracks and patches.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/cdrom/disc_access.h"
#include "devices/disc_fixtures.h"
#include "mods/runtime/disc/disc_services.h"

namespace disc_access_test {

using namespace disc_test;

namespace {

// A mod runtime with an extent of 100 sectors at 300,000 and CD-audio tracks at 200,000 (its own
// audio) and 210,000 (read from disc LBA 5 on), lead-out 220,000.
constexpr uint32_t extent_start = 300000;
int patch_calls = 0;
int span_calls = 0;
uint16_t span_kind = 0;
uint32_t span_detail = 0;

IsoModServices fake_mod = {
    [] { return extent_start; },
    [](uint32_t stock) { return stock > extent_start + 100 ? stock : extent_start + 100; },
    [](uint32_t lba, int raw, uint8_t* buffer, int length) {
        if (lba < extent_start || lba >= extent_start + 100 || length < (raw ? 2352 : 2048)) return 0;
        std::memset(buffer, 0xE5, raw ? 2352 : 2048);
        return 1;
    },
    [](uint32_t, int, uint8_t* buffer, int) {
        ++patch_calls;
        buffer[0] ^= 0xFF;
    },
    [] { return 3; },
    [](int track) -> uint32_t {
        switch (track) {
        case 0: return 220000;
        case 2: return 200000;
        case 3: return 210000;
        default: return 0;
        }
    },
    [](uint32_t lba, uint8_t* buffer, int, uint32_t* source) {
        if (lba >= 200000 && lba < 210000) {
            std::memset(buffer, 0xCD, 2352);
            return 1;
        }
        if (lba >= 210000 && lba < 220000) {
            *source = lba - 210000 + 5;
            return 2;
        }
        return 0;
    },
};

IsoModServices extent_only() {
    IsoModServices services = fake_mod;
    services.cdda_track_count = [] { return 0; };
    return services;
}

// Two tracks: data 0..99 (raw Mode 2, each sector's user data filled with its LBA) and audio 100..199.
std::string two_track_disc(const ScratchDir& dir) {
    Bytes file;
    for (uint32_t lba = 0; lba < 200; ++lba) {
        Bytes user(2048, static_cast<uint8_t>(lba));
        Bytes sector = raw_sector(lba, 2, user.data());
        file.insert(file.end(), sector.begin(), sector.end());
    }
    write_bytes(dir.file("d.bin"), file);
    write_file(dir.file("d.cue"), "FILE d.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                                  "TRACK 02 AUDIO\nINDEX 00 00:01:25\nINDEX 01 00:01:50\n");
    return dir.file("d.cue");
}

TEST(DiscAccess, NullHandleGivesNeutralAnswers) {
    uint8_t buffer[2352];
    int valid = 0;
    EXPECT_EQ(iso_open(nullptr), nullptr);
    EXPECT_EQ(iso_open("/nonexistent/disc.cue"), nullptr);
    iso_close(nullptr);
    EXPECT_EQ(iso_track_count(nullptr), 1);
    EXPECT_EQ(iso_sector_count(nullptr), 0u);
    EXPECT_EQ(iso_track_start_lba(nullptr, 1), 0u);
    EXPECT_EQ(iso_track_pregap_lba(nullptr, 1), 0u);
    EXPECT_EQ(iso_track_is_audio(nullptr, 1), 0);
    EXPECT_EQ(iso_cdda_track_count(nullptr), 1);
    EXPECT_EQ(iso_cdda_sector_count(nullptr), 0u);
    EXPECT_EQ(iso_read_sector(nullptr, 0, buffer, 2352), 0);
    EXPECT_EQ(iso_read_raw_sector(nullptr, 0, buffer, 2352), 0);
    EXPECT_EQ(iso_read_cdda_sector(nullptr, 0, buffer, 2352), 0);
    EXPECT_EQ(iso_read_subq(nullptr, 0, buffer, 12, &valid), 0);
    EXPECT_EQ(iso_read_cdda_subq(nullptr, 0, buffer, 12, &valid), 0);
    EXPECT_EQ(iso_source_bin_path(nullptr, reinterpret_cast<char*>(buffer), 100), 0);
}

TEST(DiscAccess, BufferChecksAndCookedImages) {
    ScratchDir dir;
    write_bytes(dir.file("a.iso"), Bytes(2048 * 20, 0x42));
    void* handle = iso_open(dir.file("a.iso").c_str());
    ASSERT_NE(handle, nullptr);
    uint8_t buffer[2352];
    int valid = 0;
    EXPECT_EQ(iso_read_sector(handle, 3, buffer, 2047), 0);
    EXPECT_EQ(iso_read_sector(handle, 3, nullptr, 2048), 0);
    EXPECT_EQ(iso_read_sector(handle, 3, buffer, 2048), 1);
    EXPECT_EQ(buffer[0], 0x42);
    EXPECT_EQ(iso_read_raw_sector(handle, 3, buffer, 2352), 0) << "a cooked image has no raw sectors";
    EXPECT_EQ(iso_read_raw_sector(handle, 3, buffer, 2351), 0);
    EXPECT_EQ(iso_read_subq(handle, 3, buffer, 11, &valid), 0);
    EXPECT_EQ(iso_read_subq(handle, 3, buffer, 12, nullptr), 0);
    ASSERT_EQ(iso_read_subq(handle, 3, buffer, 12, &valid), 1);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(buffer[0], 0x41);
    iso_close(handle);
}

TEST(DiscAccess, SourceBinPathNeedsRoomForTheTerminator) {
    ScratchDir dir;
    std::string path = dir.file("a.iso");
    write_bytes(path, Bytes(2048 * 20, 0));
    void* handle = iso_open(path.c_str());
    ASSERT_NE(handle, nullptr);
    std::vector<char> buffer(path.size() + 1, 'x');
    EXPECT_EQ(iso_source_bin_path(handle, buffer.data(), uint32_t(path.size())), 0);
    EXPECT_EQ(iso_source_bin_path(handle, buffer.data(), 0), 0);
    ASSERT_EQ(iso_source_bin_path(handle, buffer.data(), uint32_t(buffer.size())), 1);
    EXPECT_EQ(std::string(buffer.data()), path);
    iso_close(handle);
}

TEST(DiscAccess, WithoutModsTheDiscIsTheImage) {
    ScratchDir dir;
    void* handle = iso_open(two_track_disc(dir).c_str());
    ASSERT_NE(handle, nullptr);
    mod_runtime_install_disc_services();
    EXPECT_EQ(iso_track_count(handle), 2);
    EXPECT_EQ(iso_cdda_track_count(handle), 2);
    EXPECT_EQ(iso_sector_count(handle), 200u);
    EXPECT_EQ(iso_cdda_sector_count(handle), 200u);
    EXPECT_EQ(iso_track_start_lba(handle, 2), 125u);
    EXPECT_EQ(iso_track_pregap_lba(handle, 2), 100u);
    EXPECT_EQ(iso_cdda_track_start_lba(handle, 2), 125u);
    EXPECT_EQ(iso_cdda_track_pregap_lba(handle, 2), 100u);
    EXPECT_EQ(iso_track_is_audio(handle, 2), 1);
    EXPECT_EQ(iso_cdda_track_is_audio(handle, 2), 1);
    EXPECT_EQ(iso_track_is_audio(handle, 3), 0);
    uint8_t raw[2352];
    ASSERT_EQ(iso_read_cdda_sector(handle, 150, raw, 2352), 1);
    EXPECT_EQ(raw[24], 150);
    uint8_t q[12];
    int valid = 0;
    ASSERT_EQ(iso_read_cdda_subq(handle, 110, q, 12, &valid), 1);
    EXPECT_EQ(q[1], 0x02);
    EXPECT_EQ(q[2], 0);
    iso_close(handle);
}

TEST(DiscAccess, ExtentIsOneMoreDataTrack) {
    ScratchDir dir;
    void* handle = iso_open(two_track_disc(dir).c_str());
    ASSERT_NE(handle, nullptr);
    IsoModServices services = extent_only();
    iso_set_mod_services(&services);
    EXPECT_EQ(iso_track_count(handle), 3);
    EXPECT_EQ(iso_track_start_lba(handle, 3), extent_start);
    EXPECT_EQ(iso_track_pregap_lba(handle, 3), extent_start);
    EXPECT_EQ(iso_track_is_audio(handle, 3), 0);
    EXPECT_EQ(iso_track_start_lba(handle, 2), 125u);
    EXPECT_EQ(iso_sector_count(handle), extent_start + 100);

    uint8_t q[12];
    int valid = 0;
    ASSERT_EQ(iso_read_subq(handle, 300010, q, 12, &valid), 1);
    EXPECT_EQ(valid, 1);
    uint8_t expected[12] = {0x41, 0x03, 0x01, 0x00, 0x00, 0x10, 0x00, 0x66, 0x42, 0x10, 0, 0};  // 66:42:10 = 300,160
    EXPECT_EQ(0, std::memcmp(q, expected, 10));
    uint8_t source[12];
    ASSERT_EQ(iso_read_cdda_subq(handle, 300010, source, 12, &valid), 1);
    EXPECT_EQ(0, std::memcmp(q, source, 12));

    uint8_t sector[2352];
    patch_calls = 0;
    ASSERT_EQ(iso_read_sector(handle, 300005, sector, 2048), 1);
    EXPECT_EQ(sector[0], 0xE5 ^ 0xFF) << "extent sectors are patched too";
    EXPECT_EQ(sector[1], 0xE5);
    ASSERT_EQ(iso_read_raw_sector(handle, 300005, sector, 2352), 1);
    EXPECT_EQ(sector[2351], 0xE5);
    ASSERT_EQ(iso_read_sector(handle, 7, sector, 2048), 1);
    EXPECT_EQ(sector[0], 7 ^ 0xFF);
    EXPECT_EQ(sector[1], 7);
    EXPECT_EQ(patch_calls, 3);
    EXPECT_EQ(iso_read_sector(handle, 200, sector, 2048), 0) << "between the disc and the extent";
    EXPECT_EQ(patch_calls, 3) << "a failed read is not patched";
    iso_set_mod_services(nullptr);
    iso_close(handle);
}

TEST(DiscAccess, ModCdAudioTracksReplaceTheCdAudioView) {
    ScratchDir dir;
    void* handle = iso_open(two_track_disc(dir).c_str());
    ASSERT_NE(handle, nullptr);
    iso_set_mod_services(&fake_mod);
    EXPECT_EQ(iso_cdda_track_count(nullptr), 3) << "no handle needed";
    EXPECT_EQ(iso_cdda_track_count(handle), 3);
    EXPECT_EQ(iso_cdda_track_is_audio(handle, 1), 0);
    EXPECT_EQ(iso_cdda_track_is_audio(handle, 3), 1);
    EXPECT_EQ(iso_cdda_track_is_audio(handle, 4), 0);
    EXPECT_EQ(iso_cdda_sector_count(handle), 220000u);
    EXPECT_EQ(iso_cdda_track_start_lba(handle, 2), 200000u);
    EXPECT_EQ(iso_cdda_track_pregap_lba(handle, 3), 210000u);

    uint8_t q[12];
    int valid = 0;
    ASSERT_EQ(iso_read_cdda_subq(handle, 205000, q, 12, &valid), 1);
    EXPECT_EQ(q[0], 0x01);
    EXPECT_EQ(q[1], 0x02);
    EXPECT_EQ(q[2], 0x01);
    EXPECT_EQ(q[3], 0x01);  // 5,000 sectors = 01:06:50
    EXPECT_EQ(q[4], 0x06);
    EXPECT_EQ(q[5], 0x50);
    ASSERT_EQ(iso_read_cdda_subq(handle, 50, q, 12, &valid), 1);
    EXPECT_EQ(q[0], 0x41);
    EXPECT_EQ(q[1], 0x01);

    uint8_t sector[2352];
    ASSERT_EQ(iso_read_cdda_sector(handle, 200001, sector, 2352), 1);
    EXPECT_EQ(sector[100], 0xCD);
    ASSERT_EQ(iso_read_cdda_sector(handle, 210002, sector, 2352), 1);
    EXPECT_EQ(sector[24], 7) << "redirected to disc LBA 7";
    EXPECT_EQ(iso_read_cdda_sector(handle, 1000, sector, 2352), 0);
    EXPECT_EQ(iso_read_cdda_sector(handle, 200001, sector, 2351), 0);
    iso_set_mod_services(nullptr);
    iso_close(handle);
}

TEST(DiscAccess, ReadsAreRecordedAsDiscReadSpans) {
    span_calls = 0;
    ScratchDir dir;
    void* handle = iso_open(two_track_disc(dir).c_str());
    ASSERT_NE(handle, nullptr);
    iso_set_host_span_hooks([]() -> uint64_t { return 1234; },
                            [](uint16_t kind, uint64_t start, uint32_t detail) {
                                ++span_calls;
                                span_kind = kind;
                                span_detail = detail;
                                EXPECT_EQ(start, 1234u);
                            });
    uint8_t sector[2352];
    ASSERT_EQ(iso_read_raw_sector(handle, 42, sector, 2352), 1);
    EXPECT_EQ(iso_read_sector(handle, 5000, sector, 2352), 0);
    EXPECT_EQ(span_calls, 2) << "a failed read ends its span too";
    EXPECT_EQ(span_kind, 16);
    EXPECT_EQ(span_detail, 5000u);
    iso_set_host_span_hooks(nullptr, nullptr);
    iso_close(handle);
}

}  // namespace

}  // namespace disc_access_test
