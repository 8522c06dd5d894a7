// The launcher's BIOS check over generated images and registered test backends, and the
// preparation's refusals.
#include "frontend/game_run/launcher_services/launcher_bios_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/bios/bios_module.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/coherence/autocompile_toolchain.h"
#include "runtime/crc32.h"
#include "state/start_refusal_record.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tests/runtime/bios/bios_module_fixture.h"

namespace launcher_bios_check_test {

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> image_bytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + seed);
    return bytes;
}

class LauncherBiosCheck : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"bios_check"};
    std::string program = (dir.path() / "psxzorv").string();
    PsxBiosImage bundled_image{};
    PsxBiosImage retail_image{};
    PsxBiosBackend bundled{};
    PsxBiosBackend retail{};
    std::vector<uint8_t> retail_bytes = image_bytes(524288, 1);
    std::vector<uint8_t> unknown_bytes = image_bytes(524288, 2);

    void SetUp() override {
        psx_bios_registry_reset_for_test();
        ASSERT_EQ(psx_bios_registry_at(0), nullptr) << "test binaries carry no BIOS backend";
        bundled_image.size = 524288;
        bundled_image.crc32 = 0x12345678;
        bundled_image.bundled = 1;
        bundled.image = &bundled_image;
        retail_image.size = 524288;
        retail_image.crc32 = crc32_compute(retail_bytes.data(), retail_bytes.size());
        retail.image = &retail_image;
        ASSERT_TRUE(testsupport::write_bytes(dir.path() / "retail.bin", retail_bytes));
        ASSERT_TRUE(testsupport::write_bytes(dir.path() / "unknown.bin", unknown_bytes));
        ASSERT_TRUE(testsupport::write_bytes(dir.path() / "short.bin", image_bytes(524287, 3)));
    }
    void TearDown() override {
        ae_bios_check_configure(nullptr, 0, 0);
        psx_bios_registry_reset_for_test();
        psx_start_refusal_reset();
    }
};

TEST_F(LauncherBiosCheck, Verdicts) {
    const uint32_t unknown_crc = crc32_compute(unknown_bytes.data(), unknown_bytes.size());
    const uint32_t retail_crc = retail_image.crc32;
    char unknown_line[160];
    std::snprintf(unknown_line, sizeof unknown_line, "CRC32 %08X (this build expects SCPH-5552, CRC32 D786F0B9).",
                  unknown_crc);
    char retail_line[160];
    std::snprintf(retail_line, sizeof retail_line, "CRC32 %08X (this build expects SCPH-5552, CRC32 D786F0B9).",
                  retail_crc);
    struct Case {
        const char* name;
        const char* file;  // "" for no choice
        bool fallback;
        bool rebuild;
        bool with_bundled;
        bool with_retail;
        int accepted;
        int needs_regen;
        std::string message;
    };
    const Case cases[] = {
        {"no choice, fallback, no backend", "", true, false, false, false, 1, 0,
         "OpenBIOS will be emitted on Generate & rebuild (optional: pick SCPH5552.BIN). Play uses build-release/ "
         "after rebuild."},
        {"no choice, fallback, bundled", "", true, false, true, false, 1, 0, "Using bundled OpenBIOS."},
        {"no choice, no fallback", "", false, false, true, false, 0, 0, "PlayStation BIOS required (SCPH5552.BIN)."},
        {"missing file", "missing.bin", false, false, false, false, 0, 0, "BIOS file not found."},
        {"one byte short", "short.bin", false, false, false, false, 0, 0,
         "BIOS must be exactly 524288 bytes (got 524287). Use SCPH5552.BIN."},
        {"no backend: the rebuild compiles it", "unknown.bin", false, false, false, false, 1, 0, unknown_line},
        {"a registered backend takes it", "retail.bin", false, false, false, true, 1, 0, retail_line},
        {"unknown, a rebuild can add it", "unknown.bin", false, true, false, true, 0, 1,
         "This BIOS is not compiled into the current build. Generate & rebuild to switch (or use OpenBIOS)."},
        {"unknown, nothing can add it", "unknown.bin", false, false, false, true, 0, 0,
         "This BIOS is not compiled into this build and cannot be added to it. Use one this build accepts, or clear "
         "the field for OpenBIOS."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psx_bios_registry_reset_for_test();
        if (c.with_bundled) { ASSERT_EQ(psx_bios_register(&bundled), 1); }
        if (c.with_retail) { ASSERT_EQ(psx_bios_register(&retail), 1); }
        ae_bios_check_configure(program.c_str(), c.fallback, c.rebuild);
        const std::string path = c.file[0] != '\0' ? (dir.path() / c.file).string() : std::string();
        ZorvLauncherCBiosVerify out;
        std::memset(&out, 0xEE, sizeof out);
        ASSERT_EQ(ae_bios_verify(path.c_str(), &out), 1);
        EXPECT_EQ(out.accepted, c.accepted);
        EXPECT_EQ(out.needs_regen, c.needs_regen);
        EXPECT_EQ(out.open_bios, 0);
        EXPECT_EQ(out.retail, 0);  // neither image is one the module table knows
        EXPECT_EQ(std::string(out.message), c.message);
    }
    EXPECT_EQ(ae_bios_verify("x", nullptr), 0);
}

int g_progress_calls = 0;
int count_progress(void*, const char*, float) { return ++g_progress_calls; }

TEST_F(LauncherBiosCheck, PreparationRefusals) {
    ae_bios_check_configure(program.c_str(), 0, 0);
    g_progress_calls = 0;
    char error[640] = "old";
    EXPECT_EQ(ae_bios_prepare("", error, sizeof error, count_progress, nullptr), 0);
    EXPECT_STREQ(error, "No BIOS selected.");
    const std::string unknown = (dir.path() / "unknown.bin").string();
    EXPECT_EQ(ae_bios_prepare(unknown.c_str(), error, sizeof error, count_progress, nullptr), 0);
    EXPECT_STRNE(error, "");
    EXPECT_STRNE(error, "No BIOS selected.");
    EXPECT_EQ(g_progress_calls, 0);  // never "BIOS ready."
}

}  // namespace

namespace {

int fake_generate(const char*, char*, size_t, char*, size_t, ZorvLauncherCProgressFn, void*) { return 1; }

// The preparation is offered only where modules can be built and the setup host does not generate.
TEST(LauncherBiosPrepareOffer, NeedsBuildableModulesAndNoGenerateAction) {
    const struct {
        bool buildable;
        bool generate;
        bool offered;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.buildable << c.generate);
        ZorvLauncherCGameInfo info{};
        if (c.generate) info.prepare_disc_progress = fake_generate;
        launcher_offer_bios_prepare(&info, c.buildable);
        EXPECT_EQ(info.bios_prepare != nullptr, c.offered);
        if (!c.offered) {
            EXPECT_EQ(info.bios_prepare_title, nullptr);
            continue;
        }
        EXPECT_EQ(info.bios_prepare, &ae_bios_prepare);
        EXPECT_STREQ(info.bios_prepare_title, "Prepare this BIOS");
        EXPECT_STREQ(info.bios_prepare_button, "Prepare BIOS");
        EXPECT_STREQ(info.bios_prepare_progress_text, "Compiling your BIOS for this build…");
        EXPECT_STREQ(info.bios_prepare_done_text, "BIOS ready — continue to the launcher.");
        EXPECT_NE(std::string(info.bios_prepare_note).find("Or use OpenBIOS to play now."), std::string::npos);
    }
    launcher_offer_bios_prepare(nullptr, true);
}

// The preparation's reason reaches the launcher whole, however deep the folder of the image it names.
TEST_F(LauncherBiosCheck, PreparationReasonNamesDeepPathsWhole) {
    bundled.dispatch = [](CPUState*, uint32_t) {};
    ASSERT_EQ(psx_bios_register(&bundled), 1);
    biosmod::write_toolchain(dir.path());
    const fs::path image = dir.path() / std::string(200, 'd') / std::string(200, 'e') / "SCPH1001.BIN";
    fs::create_directories(image.parent_path());
    ASSERT_TRUE(testsupport::write_bytes(image, biosmod::image_with_crc(biosmod::kScph1001)));
    fs::permissions(image, fs::perms(0666));
    ae_bios_check_configure(program.c_str(), 0, 0);
    char error[4096] = {};  // room for the reason, however deep the test's own folder lies
    testing::internal::CaptureStdout();
    EXPECT_EQ(ae_bios_prepare(image.c_str(), error, sizeof error, count_progress, nullptr), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(error),
              "refusing to build from the BIOS image: " + image.string() + " is writable by every user");
    psx_bios_module_reset_for_test();
    autocompile_toolchain_reset_for_test();
}

}  // namespace

}  // namespace launcher_bios_check_test
