// The drive reads a disc file that a mod plugin replaced: the new bytes come from the extent
// appended after the disc's end once the front end enables the disc patches.
#include "devices/cdrom/disc_access.h"
#include "tests/devices/cdrom/cdrom_fixture.h"
#include "mods/runtime/disc/disc_additions.h"
#include "mods/runtime/disc/disc_files.h"
#include "tests/mods/runtime/effective_disc_fixture.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/runtime_mods.h"

namespace cdrom_mod_overlay_test {

namespace {

using namespace cdtest;
using namespace PSXZorvV4;

class CdromModOverlay : public Drive {
protected:
    testsupport::ScratchDir scratch{"cdrom_mod"};

    void TearDown() override {
        RuntimeMods& mods = runtime_mods();
        clear_disc_additions(mods);
        mods.plan = ModResolution{};
        mods.initialized = false;
        mods.plan_committed = false;
        mods.disc_patches_enabled = false;
        mods.disc_path.clear();
        iso_set_mod_services(nullptr);
        Drive::TearDown();
    }
};

uint8_t bcd(uint32_t v) { return uint8_t(v / 10 * 16 + v % 10); }

TEST_F(CdromModOverlay, GuestReadOfAReplacedFileGetsTheNewBytes) {
    const std::string disc = scratch.file("disc.bin");
    disctest::write_file(disc, disctest::raw_image(disctest::iso_image({{"DATA/SMALL.TXT", Bytes(100, 1)}}), 2));
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(scratch.path() / "mods", "SLUS-00001", 0x80010000u, "", &error)) << error;
    RuntimeMods& mods = runtime_mods();
    mods.plan.ok = true;
    mods.plan.fingerprint = std::string(64, 'b');
    mods.plan.plugins.push_back({"fixture.overlay", "pkg", "feature", false, false, false, false});
    mods.plan_committed = true;
    mods.disc_path = disc;
    Bytes content(5000);
    for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 7 + 3);
    uint32_t start = 0;
    mods.activating = true;
    run_in_plugin_context(&mods.plan.plugins.front(), nullptr, [&] {
        ASSERT_EQ(psx_mod_replace_disc_file("DATA/SMALL.TXT", content.data(), content.size(), &start), 1);
    });
    mods.activating = false;
    ASSERT_NE(start, 0u);

    boot(disc.c_str());
    mod_runtime_enable_disc_patches();
    const uint32_t address = start + 150;
    ask(0x02, {bcd(address / 4500), bcd(address / 75 % 60), bcd(address % 75)});
    ask(0x0E, {0x80});
    ask(0x06);
    Bytes read;
    for (int s = 0; s < 3; ++s) {
        ASSERT_EQ(wait_raise().kind, 1) << s;
        response();
        const Bytes sector = fifo_bytes(2048);
        read.insert(read.end(), sector.begin(), sector.end());
        ack();
    }
    ask(0x09);
    EXPECT_EQ(Bytes(read.begin(), read.begin() + 5000), content);
    EXPECT_EQ(Bytes(read.begin() + 5000, read.end()), Bytes(1144, 0));
}

}  // namespace

}  // namespace cdrom_mod_overlay_test
