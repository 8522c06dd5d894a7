// One mastered disc in every image form (.iso, .bin, .cue, .chd, Mode 1 and Mode 2, split files) reads
// the same: sectors, tracks, Q records, files, boot image and identity.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "config/disc_and_bios/disc_keys.h"
#include "devices/cdrom/boot_image.h"
#include "devices/cdrom/disc_identity.h"
#include "devices/cdrom/disc_path.h"
#include "devices/cdrom/iso_reader.h"
#include "devices/disc_fixtures.h"

namespace disc_equivalence_test {

using namespace disc_test;

namespace {

struct Track {
    int32_t number;
    bool audio;
    uint32_t start, pregap;
    bool operator==(const Track&) const = default;
};

// Everything a reader shows of a disc.
struct DiscView {
    uint32_t sectors = 0;
    std::vector<Track> tracks;
    Bytes user_data;  // every sector's 2048 bytes (zeros for sectors of audio tracks)
    Bytes raw_audio;  // the raw sectors of audio tracks
    Bytes q_records;
    std::string volume_id;
    std::vector<std::string> files;  // name, size and content of every file in the root and DATA
    std::string boot_name, boot_body;
    std::string serial, region, fingerprint;
    uint32_t id_tracks = 0, id_sectors = 0;
};

// Opens the disc as the program does: through path resolution first.
DiscView view_of(const std::string& given) {
    DiscView v;
    const std::string path = PSXZorvV4::resolve_disc_path(given).mount_path;
    PS1::ISOReader reader;
    EXPECT_TRUE(reader.Open(path)) << path;
    v.sectors = reader.GetSectorCount();
    for (uint32_t t = 1; t <= reader.TrackCount(); ++t) {
        v.tracks.push_back({int32_t(t), reader.TrackIsAudio(int32_t(t)), reader.TrackStartLBA(int32_t(t)),
                            reader.TrackPregapLBA(int32_t(t))});
    }
    uint8_t sector[2352];
    for (uint32_t lba = 0; lba < v.sectors; ++lba) {
        bool audio = false;
        for (const Track& t : v.tracks) {
            if (lba >= t.pregap) audio = t.audio;
        }
        if (audio) {
            EXPECT_TRUE(reader.ReadRawSector(lba, sector)) << path << " " << lba;
            v.raw_audio.insert(v.raw_audio.end(), sector, sector + 2352);
            v.user_data.insert(v.user_data.end(), 2048, 0);
        } else {
            EXPECT_TRUE(reader.ReadSector(lba, sector)) << path << " " << lba;
            v.user_data.insert(v.user_data.end(), sector, sector + 2048);
        }
        uint8_t q[12];
        bool valid = false;
        EXPECT_TRUE(reader.ReadSubChannelQ(lba, q, &valid));
        v.q_records.insert(v.q_records.end(), q, q + 12);
    }
    v.volume_id = reader.GetVolumeID();
    for (const std::string& folder : {std::string(), std::string("DATA")}) {
        for (const PS1::ISOFileEntry& e : reader.ListFiles(folder)) {
            std::string name = folder.empty() ? e.name : folder + "/" + e.name;
            std::string content(e.size, '\0');
            if (!e.is_dir) content.resize(reader.ReadFile(name, reinterpret_cast<uint8_t*>(content.data()), e.size));
            v.files.push_back(name + ":" + std::to_string(e.size) + ":" + content);
        }
    }
    uint32_t size = 0;
    uint8_t* body = psx_read_disc_boot_image("", path, &size, &v.boot_name);
    if (body != nullptr) v.boot_body.assign(reinterpret_cast<char*>(body), size);
    std::free(body);
    PSXZorvV4::DiscIdentity id = PSXZorvV4::identify_disc(given, "SLUS-00001", 0, false, false);
    EXPECT_TRUE(id.iso_found) << path << ": " << id.message;
    EXPECT_TRUE(id.serial_matched) << path;
    v.serial = id.boot_serial;
    v.region = id.region;
    v.fingerprint = id.toc_fingerprint;
    v.id_tracks = id.track_count;
    v.id_sectors = id.sector_count;
    return v;
}

void expect_same(const DiscView& a, const DiscView& b, const std::string& what) {
    EXPECT_EQ(a.sectors, b.sectors) << what;
    EXPECT_EQ(a.tracks, b.tracks) << what;
    EXPECT_TRUE(a.user_data == b.user_data) << what << ": user data differs";
    EXPECT_TRUE(a.raw_audio == b.raw_audio) << what << ": audio differs";
    EXPECT_TRUE(a.q_records == b.q_records) << what << ": Q records differ";
    EXPECT_EQ(a.volume_id, b.volume_id) << what;
    EXPECT_TRUE(a.files == b.files) << what << ": files differ";
    EXPECT_EQ(a.boot_name, b.boot_name) << what;
    EXPECT_TRUE(a.boot_body == b.boot_body) << what << ": boot image differs";
    EXPECT_EQ(a.serial, b.serial) << what;
    EXPECT_EQ(a.region, b.region) << what;
    EXPECT_EQ(a.fingerprint, b.fingerprint) << what;
    EXPECT_EQ(a.id_tracks, b.id_tracks) << what;
    EXPECT_EQ(a.id_sectors, b.id_sectors) << what;
}

class DiscEquivalence : public ::testing::Test {
protected:
    void SetUp() override { disc_keys_install_identify_services(); }
    ScratchDir dir;
};

TEST_F(DiscEquivalence, DataDiscAsIsoBinCueAndModeOne) {
    MasteredDisc disc = master_standard_disc(dir, "m2");
    ASSERT_FALSE(disc.iso.empty()) << "xorriso and discmaster must be available";
    ASSERT_TRUE(master_bin(disc.iso, dir.file("m1.cue"), {"--mode1"}));

    DiscView iso = view_of(disc.iso);
    EXPECT_EQ(iso.volume_id, "TESTDISC");
    EXPECT_EQ(iso.serial, "SLUS-00001");
    EXPECT_EQ(iso.region, "NTSC-U");
    EXPECT_EQ(iso.boot_name, "SLUS_000.01");
    EXPECT_EQ(iso.boot_body, disc.exe_body);
    EXPECT_EQ(iso.tracks, (std::vector<Track>{{1, false, 0, 0}}));
    EXPECT_EQ(iso.files.size(), 5u);  // DATA, SLUS_000.01, SYSTEM.CNF, BIG.DAT, SMALL.TXT

    expect_same(iso, view_of(disc.bin), "bin");
    expect_same(iso, view_of(disc.cue), "cue");
    ASSERT_TRUE(master_chd(disc.cue, dir.file("m2.chd"))) << "chdman must be available";
    expect_same(iso, view_of(dir.file("m2.chd")), "chd");
    expect_same(iso, view_of(dir.file("m1.cue")), "mode 1 cue");
    ASSERT_TRUE(master_chd(dir.file("m1.cue"), dir.file("m1.chd")));
    expect_same(iso, view_of(dir.file("m1.chd")), "mode 1 chd");
    std::filesystem::remove(dir.file("m1.cue"));
    expect_same(iso, view_of(dir.file("m1.bin")), "mode 1 bin without cue");
}

TEST_F(DiscEquivalence, TwoTrackDiscInOneFileAndInTwoFiles) {
    MasteredDisc disc = master_standard_disc(dir, "one");
    ASSERT_FALSE(disc.iso.empty());
    // Three more sectors make the data track's length no multiple of four: a CHD pads each track.
    Bytes iso = read_bytes(disc.iso);
    iso.resize(iso.size() + 3 * 2048, 0);
    write_bytes(disc.iso, iso);
    const std::vector<std::string> audio = {"--audio-sectors", "300", "--audio-pregap", "150"};
    ASSERT_TRUE(master_bin(disc.iso, disc.cue, audio));
    std::vector<std::string> split = audio;
    split.push_back("--audio-file");
    ASSERT_TRUE(master_bin(disc.iso, dir.file("two.cue"), split));

    DiscView one = view_of(disc.cue);
    uint32_t data_sectors = uint32_t(read_bytes(disc.iso).size() / 2048);
    EXPECT_NE(data_sectors % 4, 0u);
    EXPECT_EQ(one.tracks,
              (std::vector<Track>{{1, false, 0, 0}, {2, true, data_sectors + 150, data_sectors}}));
    EXPECT_EQ(one.sectors, data_sectors + 450);
    EXPECT_EQ(one.raw_audio.size(), 450u * 2352);
    expect_same(one, view_of(dir.file("two.cue")), "split files");
    expect_same(one, view_of(disc.bin), "bin redirected to its cue");
    ASSERT_TRUE(master_chd(disc.cue, dir.file("one.chd")));
    expect_same(one, view_of(dir.file("one.chd")), "chd");
    ASSERT_TRUE(master_chd(dir.file("two.cue"), dir.file("two.chd")));
    expect_same(one, view_of(dir.file("two.chd")), "chd of split files");
}

}  // namespace

}  // namespace disc_equivalence_test
