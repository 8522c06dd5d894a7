// State-file identity (configuration digest forms, content bindings, resume-site notes, text
// comparison) and the core device digests.
#include <cstring>
#include <string>

#include "devices/sio/sio_internal.h"
#include "devices/sio/sio_snapshot.h"
#include "runtime/crc32.h"
#include "state/netplay_digest.h"
#include "state/savestates/source_stateio.h"
#include "state_fixture.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace identity_digest_test {

namespace {

using namespace statetest;
using testsupport::ScopedEnv;

std::string digest() {
    char out[65];
    EXPECT_EQ(source_stateio_config_digest_hex(out), 1);
    return out;
}

TEST(ConfigDigest, IgnoresTheRunOnlyNamesAndBindsFilesByContent) {
    ScopedEnv a("PSX_LOAD_SLOT", nullptr), b("PSX_TAS_SAVE_STATE_PATH", nullptr), c("PSX_REWIND", nullptr),
        d("PSX_REPLAY_FILE", nullptr);
    const std::string base = digest();
    a.set("3");
    b.set("/tmp/x");
    EXPECT_EQ(digest(), base);
    c.set("1");
    EXPECT_NE(digest(), base);
    c.set(nullptr);

    testsupport::ScratchDir dir("identity");
    testsupport::write_text(dir.path() / "one.rpl", "same bytes");
    testsupport::write_text(dir.path() / "two.rpl", "same bytes");
    char legacy_one[65], legacy_two[65];
    d.set(dir.file("one.rpl").c_str());
    const std::string bound_one = digest();
    source_stateio_config_digest_legacy_hex(legacy_one);
    d.set(dir.file("two.rpl").c_str());
    EXPECT_EQ(digest(), bound_one);
    source_stateio_config_digest_legacy_hex(legacy_two);
    EXPECT_STRNE(legacy_one, legacy_two);
    int form = -1;
    EXPECT_EQ(source_stateio_config_digest_accepts(legacy_two, &form), 1);
    EXPECT_EQ(form, 1);
}

TEST(ConfigDigest, KeyOffFormOnlyUnderItsFourConditions) {
    ScopedEnv from("PSX_TAS_RESUME_SPU_KEYOFF_FROM", "unversioned"), model("PSX_SPU_KEYOFF_MODEL", "octoshock-1.11.9"),
        build("PSX_TAS_RESUME_COMPATIBLE_BUILD", "1"), resume("PSX_TAS_RESUME_STATE", "x.pst");
    char without[65];
    ASSERT_EQ(source_stateio_config_digest_spu_keyoff_legacy_hex(without, 0), 1);
    int form = -1;
    EXPECT_EQ(source_stateio_config_digest_accepts(without, &form), 1);
    EXPECT_EQ(form, 2);
    build.set("2");
    EXPECT_EQ(source_stateio_config_digest_accepts(without, &form), 0);
    EXPECT_EQ(source_stateio_config_digest_spu_keyoff_legacy_hex(without, 0), 0);
    EXPECT_STREQ(without, "");
}

TEST(ConfigDigest, FileDigestsAndBindings) {
    testsupport::ScratchDir dir("identity");
    testsupport::write_text(dir.path() / "abc", "abc");
    char hex[65];
    ASSERT_EQ(source_stateio_file_sha256(dir.file("abc").c_str(), hex), 1);
    EXPECT_STREQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(source_stateio_file_sha256(dir.file("none").c_str(), hex), 0);
    EXPECT_STREQ(hex, "");
    char binding[128];
    ASSERT_EQ(source_stateio_content_binding(dir.file("abc").c_str(), binding, sizeof binding), 1);
    EXPECT_EQ(std::string(binding), "content:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad:3");
    EXPECT_EQ(source_stateio_content_binding(dir.file("abc").c_str(), binding, 10), 0);
    EXPECT_EQ(source_stateio_exe_sha256(hex), 1);
}

TEST(PublishNotes, RingKeepsTheLast1024) {
    source_stateio_reset_for_test();
    for (uint32_t i = 0; i < 1100; ++i) psx_publish_note(5, 0x80010000u + 4 * i, i);
    EXPECT_EQ(psx_publish_seq(), 1100u);
    EXPECT_EQ(psx_publish_get(1100 - 1025), nullptr);
    ASSERT_NE(psx_publish_get(1100 - 1024), nullptr);
    EXPECT_EQ(psx_publish_get(1099)->detail, 1099u);
    EXPECT_EQ(psx_publish_get(1100), nullptr);
    const ResumeSiteNote* n = psx_publish_last_for(0xA0010000u + 4 * 1000);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->sequence, 1000u);
    EXPECT_EQ(psx_publish_last_for(0x80010000u), nullptr) << "note 0 left the ring";
    EXPECT_STREQ(psx_publish_site_name(5), "sched_resume_at");
    EXPECT_STREQ(psx_publish_site_name(11), "unknown");
    source_stateio_reset_for_test();
}

TEST(TextSource, MarksTheDifferingPageOnce) {
    std::vector<uint8_t> image(3 * 4096);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7);
    uint32_t crcs[3];
    for (int p = 0; p < 3; ++p) crcs[p] = crc32_compute(image.data() + 4096 * p, 4096);
    image[4096 + 10] ^= 1;
    uint32_t bitmap[16] = {};
    uint32_t first = 0;
    EXPECT_EQ(psx_text_source_mismatch(image.data(), 0x10000, uint32_t(image.size()), crcs, 3, 0x10000,
                                       uint32_t(image.size()), bitmap, 16, &first),
              1u);
    EXPECT_EQ(first, 0x11000u);
    EXPECT_EQ(psx_text_source_mismatch(image.data(), 0x10000, uint32_t(image.size()), crcs, 3, 0x10000,
                                       uint32_t(image.size()), bitmap, 16, &first),
              0u)
        << "already marked";
    EXPECT_EQ(psx_text_source_mismatch(nullptr, 0, 0, crcs, 3, 0, 1, bitmap, 16, &first), 0u);
}

using Digest = Machine;

TEST_F(Digest, CoreDigestFollowsEachPart) {
    CoreDigestParts a, b;
    netplay_core_digest_parts(&cpu, &a);
    EXPECT_EQ(a.mod, 0u);
    cpu.cop0[5] ^= 1;  // not covered
    netplay_core_digest_parts(&cpu, &b);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    cpu.r[4] ^= 1;
    memory_get_ram_ptr()[100] ^= 1;
    netplay_core_digest_parts(&cpu, &b);
    EXPECT_NE(a.cpu, b.cpu);
    EXPECT_NE(a.ram, b.ram);
    EXPECT_EQ(a.timers, b.timers);
    EXPECT_NE(a.combined, b.combined);
    netplay_core_digest_parts(nullptr, &b);
    EXPECT_EQ(b.combined, 0u);
    EXPECT_EQ(netplay_spad_digest(), crc32_compute(memory_get_scratchpad_ptr(), 1024));
}

int title_has_digest() { return 1; }
uint64_t title_digest() { return 0x123456789ABCDEF0ull; }
int title_has_none() { return 0; }

// A title that provides its own state digest adds it to the combined part, kept as the mod part.
TEST_F(Digest, TheTitlesOwnDigestJoinsTheCombinedPart) {
    CoreDigestParts plain, with_title, without;
    netplay_core_digest_parts(&cpu, &plain);
    netplay_digest_set_title_provider(title_has_digest, title_digest);
    netplay_core_digest_parts(&cpu, &with_title);
    netplay_digest_set_title_provider(title_has_none, title_digest);
    netplay_core_digest_parts(&cpu, &without);
    netplay_digest_set_title_provider(nullptr, nullptr);
    EXPECT_EQ(with_title.mod, 0x9ABCDEF0u);
    EXPECT_NE(with_title.combined, plain.combined);
    EXPECT_EQ(without.mod, 0u);
    EXPECT_EQ(without.combined, plain.combined);
}

}  // namespace

namespace {

using namespace statetest;

TEST_F(Machine, DeviceDigestsFollowTheirDevices) {
    const uint32_t av = netplay_av_digest();
    const uint32_t master = netplay_master_digest(&cpu);
    EXPECT_NE(netplay_cdrom_digest(), 0u);
    EXPECT_NE(netplay_dma_digest(), 0u);
    EXPECT_EQ(netplay_av_digest(), av) << "a digest does not change what it reads";
    const std::vector<uint16_t> pixel(1, 0x1234);
    gr_vram_transfer_in(5, 5, 1, 1, pixel.data());
    EXPECT_NE(netplay_av_digest(), av);
    cpu.r[2] ^= 1;
    EXPECT_NE(netplay_master_digest(&cpu), master);
    EXPECT_EQ(netplay_master_digest(nullptr), 0u);

    const uint32_t spu = netplay_spu_digest(), aux = netplay_aux_digest(), ext = netplay_baseline_ext_digest();
    const uint32_t regs = netplay_spu_regs_digest();
    spu_get_ram_ptr()[4000] ^= 0x55;
    EXPECT_NE(netplay_spu_digest(), spu);
    EXPECT_NE(netplay_aux_digest(), aux);
    EXPECT_NE(netplay_baseline_ext_digest(), ext);
    EXPECT_EQ(netplay_spu_regs_digest(), regs);
    memory_get_scratchpad_ptr()[1] ^= 1;
    EXPECT_NE(netplay_baseline_ext_digest(), ext);
    EXPECT_NE(netplay_sio_digest(), 0u);
    EXPECT_NE(netplay_mdec_digest(), 0u);
}

}  // namespace

TEST_F(Machine, SerialPortDigestPartsFollowTheirParts) {
    uint32_t ends[5];
    sio_snapshot_section_ends(ends);
    EXPECT_EQ(ends[4], sio_snapshot_bytes());
    uint32_t sizes[5];
    sio_source_survey_sizes(sizes);
    EXPECT_EQ(std::vector<uint32_t>(sizes, sizes + 5), (std::vector<uint32_t>{24, 437, 70, 8, 296}));
    SioDigestParts before;
    netplay_sio_digest_parts(&before);
    const uint32_t whole_before = netplay_sio_digest();

    // A metadata change (rumble motor) moves only the fifth part and leaves the digest alone.
    g_sio_pad.small_motor ^= 0xFF;
    SioDigestParts after;
    netplay_sio_digest_parts(&after);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(after.part[i], before.part[i]) << i;
    EXPECT_NE(after.part[4], before.part[4]);
    EXPECT_EQ(netplay_sio_digest(), whole_before);

    // A register change moves the first part and the digest.
    g_sio.baud ^= 0x1234;
    netplay_sio_digest_parts(&after);
    EXPECT_NE(after.part[0], before.part[0]);
    EXPECT_NE(netplay_sio_digest(), whole_before);
    g_sio.baud ^= 0x1234;
    g_sio_pad.small_motor ^= 0xFF;
}

}  // namespace identity_digest_test
