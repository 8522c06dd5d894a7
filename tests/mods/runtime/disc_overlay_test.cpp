// Disc overlays at run time: appended extents and CD-audio tracks, sector patching and the
// drive's view of them through its disc access functions.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "devices/cdrom/disc_access.h"
#include "mods/runtime/disc/disc_additions.h"
#include "mods/runtime/disc/disc_files.h"
#include "mods/runtime/disc/disc_services.h"
#include "tests/mods/runtime/effective_disc_fixture.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/plugin_activation.h"
#include "mods/runtime/plugin_registry.h"
#include "mods/runtime/runtime_mods.h"

namespace disc_overlay_test {

namespace {

using namespace disctest;
using namespace PSXZorvV4;

struct DiscOverlay : EffectiveDisc {
    // A cooked image of `sectors` sectors that stores only its first one.
    std::string sparse_disc(uint32_t sectors) {
        const std::string path = scratch.file("big.iso");
        write_sparse(path, Bytes(2048, 0), uint64_t(sectors) * 2048);
        return path;
    }
    // A raw disc: a data track of the standard ISO, then an audio track from LBA 40 to `end`.
    std::string disc_with_audio(uint32_t end) {
        const std::string bin = scratch.file("audio.bin");
        write_sparse(bin, raw_image(iso_image({{"DATA/FILE.BIN", pattern(100, 1)}}), 2), uint64_t(end) * 2352);
        std::ofstream(scratch.file("audio.cue")) << "FILE \"audio.bin\" BINARY\n  TRACK 01 MODE2/2352\n"
                                                    "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:00:40\n";
        return scratch.file("audio.cue");
    }
    void* open_drive(const std::string& disc) {
        mod_runtime_install_disc_services();
        return iso_open(disc.c_str());
    }
};

TEST_F(DiscOverlay, ExtentAfterTheDiscAsTheDriveSeesIt) {
    const std::string disc = sparse_disc(200000);
    const Bytes sectors = extent_sectors(10, 3);
    commit(disc, {{"ext", sectors}});
    uint32_t start = 0;
    activate([&] { ASSERT_EQ(psx_mod_append_disc_extent("ext", 0, 10, &start), 1); });
    EXPECT_EQ(start, 200000u);
    void* handle = open_drive(disc);
    ASSERT_NE(handle, nullptr);
    // Before the front end enables the patches the drive sees the stock disc.
    EXPECT_EQ(iso_track_count(handle), 1);
    EXPECT_EQ(iso_sector_count(handle), 200000u);
    uint8_t cooked[2048];
    EXPECT_EQ(iso_read_sector(handle, 200003, cooked, sizeof cooked), 0);

    mod_runtime_enable_disc_patches();
    EXPECT_EQ(iso_track_count(handle), 2);
    EXPECT_EQ(iso_track_start_lba(handle, 2), 200000u);
    EXPECT_EQ(iso_track_pregap_lba(handle, 2), 200000u);
    EXPECT_EQ(iso_sector_count(handle), 200010u);
    ASSERT_EQ(iso_read_sector(handle, 200003, cooked, sizeof cooked), 1);
    EXPECT_EQ(std::memcmp(cooked, &sectors[3 * 2336 + 8], 2048), 0);
    uint8_t raw[2352];
    ASSERT_EQ(iso_read_raw_sector(handle, 200003, raw, sizeof raw), 1);
    // LBA 200,003 + 150 = 44:28:53.
    const uint8_t head[16] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0x44, 0x28, 0x53, 2};
    EXPECT_EQ(std::memcmp(raw, head, 16), 0);
    EXPECT_EQ(std::memcmp(raw + 16, &sectors[3 * 2336], 2336), 0);
    EXPECT_EQ(iso_read_sector(handle, 200010, cooked, sizeof cooked), 0);
    iso_close(handle);
}

TEST_F(DiscOverlay, ExtentRefusalsLeaveNothingAppended) {
    Bytes bad = extent_sectors(3, 1);
    bad[2336 + 6] = 0x09;  // second sector's subheader copies differ
    commit(standard_disc(), {{"ext", extent_sectors(3, 1)}, {"bad", bad}});
    struct Case {
        const char* resource;
        uint64_t offset;
        uint32_t count;
    } cases[] = {
        {"bad", 0, 3}, {"ext", 0, 0},  {"ext", 0, 4}, {"ext", 1, 3},
        {"ext", 3 * 2336 + 1, 1}, {"none", 0, 1}, {"", 0, 1},
    };
    activate([&] {
        for (const Case& c : cases) {
            uint32_t start = 7;
            EXPECT_EQ(psx_mod_append_disc_extent(c.resource, c.offset, c.count, &start), 0) << c.resource << c.offset;
            EXPECT_EQ(start, 0u);
        }
        EXPECT_EQ(psx_mod_append_disc_extent("ext", 0, 1, nullptr), 0);
    });
    uint32_t start = 7;
    EXPECT_EQ(psx_mod_append_disc_extent("ext", 0, 1, &start), 0);  // outside activation
    EXPECT_TRUE(runtime_mods().disc_extents.empty());
    EXPECT_EQ(runtime_mods().base_sector_count, 0u);
}

TEST_F(DiscOverlay, SecondExtentFollowsTheFirst) {
    commit(standard_disc(), {{"ext", extent_sectors(5, 1)}});
    uint32_t a = 0, b = 0, c = 0;
    activate([&] {
        ASSERT_EQ(psx_mod_append_disc_extent("ext", 0, 2, &a), 1);
        ASSERT_EQ(psx_mod_append_disc_extent("ext", 2 * 2336, 3, &b), 1);
        ASSERT_EQ(psx_mod_append_disc_extent("ext", 0, 1, &c), 1);
    });
    EXPECT_EQ(a, 26u);
    EXPECT_EQ(b, 28u);
    EXPECT_EQ(c, 31u);
    EXPECT_EQ(runtime_mods().base_sector_count, 26u);
    EXPECT_EQ(mod_runtime_disc_sector_count(26), 26u);  // patches not enabled yet
    mod_runtime_enable_disc_patches();
    EXPECT_EQ(mod_runtime_disc_extent_start(), 26u);
    EXPECT_EQ(mod_runtime_disc_sector_count(26), 32u);
}

TEST_F(DiscOverlay, ExtentEndsAtTheDiscLimit) {
    const std::string disc = sparse_disc(449840);
    commit(disc, {{"ext", extent_sectors(11, 1)}});
    uint32_t start = 0;
    activate([&] {
        EXPECT_EQ(psx_mod_append_disc_extent("ext", 0, 11, &start), 0);
        EXPECT_EQ(psx_mod_append_disc_extent("ext", 0, 10, &start), 1);
    });
    EXPECT_EQ(start, 449840u);
}

TEST_F(DiscOverlay, FirstExtentRefusedOnADiscOfNinetyNineTracks) {
    const std::string bin = scratch.file("many.bin");
    write_sparse(bin, raw_image(iso_image({}), 2), uint64_t(300) * 2352);
    std::string cue = "FILE \"many.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    for (int t = 2; t <= 99; ++t) {
        char line[96];
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 00:01:%02d\n", t, t);
        cue += line;
    }
    std::ofstream(scratch.file("many.cue")) << cue;
    commit(scratch.file("many.cue"), {{"ext", extent_sectors(1, 1)}});
    uint32_t start = 0;
    activate([&] { EXPECT_EQ(psx_mod_append_disc_extent("ext", 0, 1, &start), 0); });
}

TEST_F(DiscOverlay, AddedCdAudioLayout) {
    const Bytes pcm = pattern(5 * 2352, 7);
    const std::string disc = disc_with_audio(100);
    commit(disc, {{"pcm", pcm}});
    const DEZEvuCddaTrackSource tracks[2] = {{"pcm", 2352, 4, 0}, {nullptr, 0, 0, 2}};
    uint32_t starts[2] = {}, counts[2] = {};
    activate([&] { ASSERT_EQ(psx_mod_append_cdda_tracks(tracks, 2, starts, counts), 1); });
    EXPECT_EQ(starts[0], 150u);
    EXPECT_EQ(counts[0], 4u);
    EXPECT_EQ(starts[1], 154u);
    EXPECT_EQ(counts[1], 60u);  // LBA 40 to the disc's end at 100
    EXPECT_EQ(mod_runtime_cdda_track_count(), 0);
    void* handle = open_drive(disc);
    mod_runtime_enable_disc_patches();
    EXPECT_EQ(iso_cdda_track_count(handle), 3);
    EXPECT_EQ(iso_cdda_track_start_lba(handle, 1), 0u);
    EXPECT_EQ(iso_cdda_track_start_lba(handle, 2), 150u);
    EXPECT_EQ(iso_cdda_track_start_lba(handle, 3), 154u);
    EXPECT_EQ(iso_cdda_track_start_lba(handle, 4), 0u);
    EXPECT_EQ(mod_runtime_cdda_track_start(0), 214u);
    EXPECT_EQ(iso_cdda_sector_count(handle), 214u);
    EXPECT_FALSE(iso_cdda_track_is_audio(handle, 1));
    EXPECT_TRUE(iso_cdda_track_is_audio(handle, 3));
    uint8_t sector[2352];
    ASSERT_EQ(iso_read_cdda_sector(handle, 152, sector, sizeof sector), 1);
    EXPECT_EQ(std::memcmp(sector, &pcm[3 * 2352], 2352), 0);
    // A disc-track record reads the disc's raw sector at the shifted LBA.
    ASSERT_EQ(iso_read_cdda_sector(handle, 160, sector, sizeof sector), 1);
    uint8_t expected[2352];
    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(disc));
    ASSERT_TRUE(reader.ReadRawSector(46, expected));
    EXPECT_EQ(std::memcmp(sector, expected, 2352), 0);
    uint32_t source = 0;
    EXPECT_EQ(mod_runtime_read_cdda_sector(160, sector, sizeof sector, &source), 2);
    EXPECT_EQ(source, 46u);
    EXPECT_EQ(mod_runtime_read_cdda_sector(214, sector, sizeof sector, &source), 0);
    iso_close(handle);
}

TEST_F(DiscOverlay, CdAudioRecordsAreAllOrNone) {
    commit(disc_with_audio(100), {{"pcm", pattern(4 * 2352, 1)}});
    struct Case {
        const char* what;
        DEZEvuCddaTrackSource third;
    } cases[] = {
        {"data track", {nullptr, 0, 0, 1}},
        {"track past the last", {nullptr, 0, 0, 3}},
        {"resource and disc track", {"pcm", 0, 1, 2}},
        {"disc track with a count", {nullptr, 0, 1, 2}},
        {"resource too short", {"pcm", 2352, 4, 0}},
        {"zero sectors", {"pcm", 0, 0, 0}},
    };
    activate([&] {
        for (const Case& c : cases) {
            const DEZEvuCddaTrackSource tracks[3] = {{"pcm", 0, 2, 0}, {nullptr, 0, 0, 2}, c.third};
            uint32_t starts[3] = {9, 9, 9}, counts[3] = {9, 9, 9};
            EXPECT_EQ(psx_mod_append_cdda_tracks(tracks, 3, starts, counts), 0) << c.what;
            for (int i = 0; i < 3; ++i) EXPECT_EQ(starts[i] | counts[i], 0u) << c.what;
            EXPECT_TRUE(runtime_mods().cdda_tracks.empty()) << c.what;
        }
        const DEZEvuCddaTrackSource one = {"pcm", 0, 1, 0};
        uint32_t start = 0, count = 0;
        EXPECT_EQ(psx_mod_append_cdda_tracks(&one, 0, &start, &count), 0);
        EXPECT_EQ(psx_mod_append_cdda_tracks(&one, 99, &start, &count), 0);
        EXPECT_EQ(psx_mod_append_cdda_tracks(nullptr, 1, &start, &count), 0);
        EXPECT_EQ(psx_mod_append_cdda_tracks(&one, 1, &start, nullptr), 0);
    });
}

TEST_F(DiscOverlay, CdAudioEndsOneBelowTheDiscLimit) {
    // An audio track of 449,700 sectors placed at 150 ends at 449,850: refused; one less fits.
    for (uint32_t length : {449700u, 449699u}) {
        commit(disc_with_audio(40 + length));
        const DEZEvuCddaTrackSource track = {nullptr, 0, 0, 2};
        uint32_t start = 0, count = 0;
        activate([&] { EXPECT_EQ(psx_mod_append_cdda_tracks(&track, 1, &start, &count), length == 449699u ? 1 : 0); });
        EXPECT_EQ(count, length == 449699u ? length : 0u);
        clear_disc_additions(runtime_mods());
    }
}

// ROOT.BIN (LBA 23) holds pattern(2048, 3): byte i is 3 + 13i + i/251.
uint8_t stock(size_t i) {
    return uint8_t(3 + i * 13 + i / 251);
}

struct DiscPatches : DiscOverlay {
    ModResolution::Write write(ModPatchTarget target, uint64_t at, Bytes expected, Bytes bytes) {
        ModResolution::Write w;
        w.target = target;
        w.address = at;
        w.expected = std::move(expected);
        w.bytes = std::move(bytes);
        return w;
    }
    void index() {
        RuntimeMods& mods = runtime_mods();
        for (size_t i = 0; i < mods.plan.writes.size(); ++i) {
            const ModResolution::Write& w = mods.plan.writes[i];
            (w.target == ModPatchTarget::disc_raw ? mods.raw_write_index[uint32_t(w.address / 2352)]
                                                  : mods.user_write_index[uint32_t(w.address / 2048)])
                .push_back(i);
        }
        for (size_t i = 0; i < mods.plan.overlays.size(); ++i) {
            const ModResolution::Overlay& o = mods.plan.overlays[i];
            const uint64_t size = o.target == ModPatchTarget::disc_raw ? 2352 : 2048;
            for (uint64_t lba = o.offset / size; lba <= (o.offset + o.payload.size() - 1) / size; ++lba)
                (size == 2352 ? mods.raw_overlay_index : mods.user_overlay_index)[uint32_t(lba)].push_back(i);
        }
    }
    ModResolution::Overlay overlay(ModPatchTarget target, uint64_t at, Bytes payload) {
        ModResolution::Overlay o;
        o.target = target;
        o.offset = at;
        o.payload = std::move(payload);
        return o;
    }
    // Commits the disc with a plan on ROOT.BIN whose write at byte 10 guards a byte the disc does not
    // hold, beside a derived patch at byte 0 and an overlay at byte 20.
    void plan_a_failing_guard(const std::string& disc) {
        commit(disc);
        RuntimeMods& mods = runtime_mods();
        const uint64_t base = 23 * 2048;
        mods.derived_disc_patches.push_back({base, {0x77}});
        mods.plan.writes = {write(ModPatchTarget::disc_user, base + 10, {uint8_t(stock(10) ^ 1)}, {0x55})};
        mods.plan.overlays = {overlay(ModPatchTarget::disc_user, base + 20, {0x66})};
        index();
    }
};

TEST_F(DiscPatches, RawAndCookedReadsTakeTheirOwnChanges) {
    for (int mode : {2, 1}) {
        const std::string disc = standard_disc(mode, "m" + std::to_string(mode) + ".bin");
        commit(disc);
        RuntimeMods& mods = runtime_mods();
        const uint64_t raw_base = 23 * 2352, user_base = 23 * 2048;
        const size_t data = mode == 2 ? 24 : 16;
        mods.plan.writes = {write(ModPatchTarget::disc_raw, raw_base + data + 16, {stock(16)}, {0xAA}),
                            write(ModPatchTarget::disc_user, user_base + 6, {stock(6)}, {0xCC})};
        mods.plan.overlays = {overlay(ModPatchTarget::disc_user, user_base + 2040, Bytes(16, 0xBB))};
        index();
        void* handle = open_drive(disc);
        mod_runtime_enable_disc_patches();
        uint8_t raw[2352], cooked[2048];
        ASSERT_EQ(iso_read_raw_sector(handle, 23, raw, sizeof raw), 1);
        ASSERT_EQ(iso_read_sector(handle, 23, cooked, sizeof cooked), 1);
        EXPECT_EQ(raw[data + 16], 0xAA) << mode;
        EXPECT_EQ(cooked[16], stock(16)) << mode;
        // A raw mode-1 sector gets no user-data pass.
        EXPECT_EQ(raw[data + 6], mode == 2 ? 0xCC : stock(6)) << mode;
        EXPECT_EQ(raw[data + 2047], mode == 2 ? 0xBB : stock(2047)) << mode;
        EXPECT_EQ(cooked[6], 0xCC) << mode;
        EXPECT_EQ(cooked[2040], 0xBB) << mode;
        EXPECT_EQ(cooked[2039], stock(2039)) << mode;
        // The overlay runs on into the next sector.
        ASSERT_EQ(iso_read_sector(handle, 24, cooked, sizeof cooked), 1);
        EXPECT_EQ(cooked[7], 0xBB) << mode;
        EXPECT_EQ(cooked[8], 0) << mode;
        iso_close(handle);
        mods.raw_write_index.clear();
        mods.user_write_index.clear();
        mods.user_overlay_index.clear();
    }
}

TEST_F(DiscPatches, LaterLayersWinAndFieldsPatchSparsely) {
    commit(standard_disc(0, "cooked.iso"));
    RuntimeMods& mods = runtime_mods();
    const uint64_t base = 23 * 2048;
    mods.derived_disc_patches.push_back({base + 0, {1, 1, 1, 1}});
    ModResolution::Write sparse = write(ModPatchTarget::disc_user, base + 2, {1, 1, stock(4), stock(5)}, {});
    sparse.fields = {{0, {2}}, {3, {2}}};
    mods.plan.writes = {sparse};
    mods.plan.overlays = {overlay(ModPatchTarget::disc_user, base + 3, {3})};
    index();
    uint8_t sector[2048];
    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(scratch.file("cooked.iso")));
    ASSERT_TRUE(reader.ReadSector(23, sector));
    patch_committed_disc_sector(23, false, sector, 2048);
    const uint8_t expected[6] = {1, 1, 2, 3, stock(4), 2};
    EXPECT_EQ(std::memcmp(sector, expected, 6), 0);
}

TEST_F(DiscPatches, FailedGuardDisablesTheOverlayOnce) {
    const std::string disc = standard_disc();
    plan_a_failing_guard(disc);
    RuntimeMods& mods = runtime_mods();
    void* handle = open_drive(disc);
    mod_runtime_enable_disc_patches();
    uint8_t cooked[2048];
    testing::internal::CaptureStderr();
    ASSERT_EQ(iso_read_sector(handle, 23, cooked, sizeof cooked), 1);
    ASSERT_EQ(iso_read_sector(handle, 23, cooked, sizeof cooked), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "psxzorv: disc mod plan " + std::string(64, 'a') +
                       " rejected at LBA 23+10 (expected-byte guard failed; disc overlay disabled)\n");
    EXPECT_TRUE(mods.disc_overlay_disabled);
    // The second read is wholly unpatched.
    EXPECT_EQ(cooked[0], stock(0));
    EXPECT_EQ(cooked[10], stock(10));
    EXPECT_EQ(cooked[20], stock(20));
    iso_close(handle);
}

TEST_F(DiscPatches, FirstFailedReadKeepsOnlyTheDerivedPatches) {
    plan_a_failing_guard(standard_disc());
    RuntimeMods& mods = runtime_mods();
    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(mods.disc_path));
    uint8_t sector[2048];
    ASSERT_TRUE(reader.ReadSector(23, sector));
    testing::internal::CaptureStderr();
    patch_committed_disc_sector(23, false, sector, 2048);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(sector[0], 0x77);
    EXPECT_EQ(sector[10], stock(10));
    EXPECT_EQ(sector[20], stock(20));
}

TEST_F(DiscPatches, DisabledPatchesLeaveTheDriveUnchangedButNotPluginReads) {
    const std::string disc = standard_disc();
    commit(disc);
    RuntimeMods& mods = runtime_mods();
    mods.plan.overlays = {overlay(ModPatchTarget::disc_user, 23 * 2048 + 1, {0x99})};
    index();
    void* handle = open_drive(disc);
    uint8_t cooked[2048];
    ASSERT_EQ(iso_read_sector(handle, 23, cooked, sizeof cooked), 1);
    EXPECT_EQ(cooked[1], stock(1));
    Bytes file(2048);
    size_t size = 0;
    ASSERT_EQ(psx_mod_read_disc_file("ROOT.BIN", file.data(), file.size(), &size), 1);
    EXPECT_EQ(file[1], 0x99);
    iso_close(handle);
}

TEST_F(DiscOverlay, ResourceBytesBelongToTheRunningPluginsFeature) {
    commit(standard_disc(), {{"res", pattern(10, 1)}});
    RuntimeMods& mods = runtime_mods();
    ModResolution::Resource other;
    other.package = "pkg";
    other.feature = "other";
    other.id = "theirs";
    other.payload = std::make_shared<const std::vector<uint8_t>>(Bytes(4, 1));
    mods.plan.resources.push_back(other);
    const uint8_t* data = nullptr;
    size_t size = 3;
    EXPECT_EQ(psx_mod_current_resource_bytes("res", &data, &size), 0);  // no callback running
    EXPECT_EQ(size, 0u);
    activate([&] {
        ASSERT_EQ(psx_mod_current_resource_bytes("res", &data, &size), 1);
        EXPECT_EQ(data, mods.plan.resources[0].payload->data());
        EXPECT_EQ(size, 10u);
        EXPECT_EQ(psx_mod_current_resource_bytes("theirs", &data, &size), 0);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(psx_mod_current_resource_bytes(nullptr, &data, &size), 0);
        EXPECT_EQ(psx_mod_current_resource_bytes("res", nullptr, &size), 0);
    });
}

// Activation empties what the previous activation added before the plugins run again.
TEST_F(DiscOverlay, ActivationRebuildsTheAdditions) {
    mod_clear_plugins_for_tests();
    ASSERT_EQ(psx_mod_register_activation_plugin("fixture.overlay", [] {
                  uint32_t start = 0;
                  psx_mod_append_disc_extent("ext", 0, 2, &start);
              }),
              1);
    commit(standard_disc(), {{"ext", extent_sectors(2, 1)}});
    mod_runtime_activate_plugins();
    mod_runtime_activate_plugins();
    const RuntimeMods& mods = runtime_mods();
    ASSERT_EQ(mods.disc_extents.size(), 1u);
    EXPECT_EQ(mods.disc_extents[0].start_lba, 26u);
    mod_clear_plugins_for_tests();
}

}  // namespace

}  // namespace disc_overlay_test
