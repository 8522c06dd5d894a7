// The BIOS of a game run in each kind of build (setup host, built-in BIOS only, built-in plus retail,
// retail without the built-in preference), BIOS discovery beside the program and the shared BIOS copy.
// Every image here is forged bytes with a chosen size and CRC-32, never BIOS code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/disc_and_bios/bios_for_run.h"
#include "config/disc_and_bios/bios_paths.h"
#include "config/folders.h"
#include "config/launcher_warning.h"
#include "config/run_flags.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/crc32.h"
#include "support/bounded_run.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace bios_decisions_test {

namespace fs = std::filesystem;

namespace {

// `size` bytes of `fill` whose last four bytes are chosen so the CRC-32 of the whole is `crc`.
std::vector<uint8_t> forged(size_t size, uint8_t fill, uint32_t crc) {
    std::vector<uint8_t> bytes(size, fill);
    uint32_t table[256];
    uint8_t by_top_byte[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
        by_top_byte[c >> 24] = static_cast<uint8_t>(i);
    }
    const uint32_t prefix_state = ~crc32_compute(bytes.data(), size - 4);
    // Walk the register back from the wanted final state over the four patch bytes.
    uint32_t state = ~crc;
    for (int n = 0; n < 4; ++n) {
        const uint8_t index = by_top_byte[state >> 24];
        state = ((state ^ table[index]) << 8) | index;
    }
    const uint32_t patch = state ^ prefix_state;
    for (int n = 0; n < 4; ++n) bytes[size - 4 + n] = static_cast<uint8_t>(patch >> (8 * n));
    return bytes;
}

const std::vector<uint8_t> kRetailBytes = forged(524288, 0x5A, 0x11223344u);
const std::vector<uint8_t> kBuiltinBytes = forged(524288, 0x0B, 0x55667788u);
const std::vector<uint8_t> k5552Bytes = forged(524288, 0x33, 0xD786F0B9u);

PsxBiosImage image_of(const std::vector<uint8_t>& bytes, const char* name, uint32_t builtin) {
    PsxBiosImage image{};
    image.size = static_cast<uint32_t>(bytes.size());
    image.crc32 = crc32_compute(bytes.data(), bytes.size());
    image.image_id = name;
    image.bundled = builtin;
    return image;
}

void no_dispatch(CPUState*, uint32_t) {}
const PsxBiosImage kRetailImage = image_of(kRetailBytes, "SCPH-TEST", 0);
const PsxBiosImage kBuiltinImage = image_of(kBuiltinBytes, "OpenBIOS", 1);
const PsxBiosBackend kRetail = {&kRetailImage, no_dispatch, nullptr, nullptr, 0, nullptr, 0, nullptr};
const PsxBiosBackend kBuiltin = {&kBuiltinImage, no_dispatch, nullptr, nullptr, 0, nullptr, 0, nullptr};

class BiosDecisions : public ::testing::Test {
protected:
    void SetUp() override {
        psx_bios_registry_reset_for_test();
        psx_set_data_dir({});
        psx_frontend_set_headless(1);
        set_prefer_builtin_bios(true);
        set_bios_module_folder({});
        fs::create_directories(dir.path() / "game");
    }
    void TearDown() override {
        psx_bios_registry_reset_for_test();
        psx_frontend_set_headless(0);
        set_prefer_builtin_bios(true);
        set_bios_module_folder({});
    }
    fs::path resolve(const char* text, bool chosen) {
        testing::internal::CaptureStderr();
        const fs::path result = resolve_bios_for_runtime(text, program.c_str(), chosen);
        err = testing::internal::GetCapturedStderr();
        return result;
    }
    void put(const fs::path& path, const std::vector<uint8_t>& bytes) {
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(testsupport::write_bytes(path, bytes));
    }
    testsupport::ScratchDir dir{"bios_decisions"};
    testsupport::ScopedEnv bios_dir{"PSXZORV_BIOS_DIR", nullptr};
    testsupport::ScopedEnv xdg{"XDG_DATA_HOME", nullptr};
    testsupport::ScopedEnv home{"HOME", nullptr};
    testsupport::ScopedEnv appimage{"APPIMAGE", nullptr};
    std::string program = (dir.path() / "game/psxzorv").string();
    std::string err;
};

TEST_F(BiosDecisions, TheForgedImagesCarryTheirCrc) {
    EXPECT_EQ(crc32_compute(k5552Bytes.data(), k5552Bytes.size()), 0xD786F0B9u);
    EXPECT_EQ(crc32_compute(kRetailBytes.data(), kRetailBytes.size()), 0x11223344u);
}

TEST_F(BiosDecisions, SetupHostAlwaysWarnsAndGivesNothing) {
    put(dir.path() / "mine.bin", kRetailBytes);
    EXPECT_TRUE(resolve((dir.path() / "mine.bin").c_str(), true).empty());
    EXPECT_EQ(launcher_warning_title(), "Setup host — finish Generate & rebuild");
}

TEST_F(BiosDecisions, BuiltInOnlyIgnoresTheChoiceAndNeedsItsBundledImage) {
    psx_bios_register(&kBuiltin);
    put(dir.path() / "mine.bin", kRetailBytes);
    ASSERT_TRUE(testsupport::write_text(dir.path() / "game/bios.cfg", (dir.path() / "mine.bin").string() + "\n"));
    const unsigned before = launcher_warning_generation();
    EXPECT_TRUE(resolve((dir.path() / "mine.bin").c_str(), true).empty());
    EXPECT_EQ(launcher_warning_generation(), before + 1);
    EXPECT_EQ(launcher_warning_title(), "Bundled BIOS Missing");
    EXPECT_EQ(launcher_warning_text(),
              "This build ships its own BIOS (OpenBIOS), but the bundled image is missing or does not match.\n\n"
              "Expected next to the executable:\nbios/openbios.bin\n\nReinstall or rebuild.");
    put(dir.path() / "game/bios/openbios.bin", kBuiltinBytes);
    EXPECT_EQ(resolve((dir.path() / "mine.bin").c_str(), true), dir.path() / "game/bios/openbios.bin");
    EXPECT_EQ(psx_bios_active, &kBuiltin);
}

// The bundled image is found by its name: beside the program or above it, never in the working
// folder, and only where it and its folders are the player's (or root's) and nobody else can write.
TEST_F(BiosDecisions, TheBundledImageIsNeverTakenFromTheWorkingFolderOrFromAnotherUser) {
    psx_bios_register(&kBuiltin);
    fs::create_directories(dir.path() / "work");
    fs::permissions(dir.path() / "work", fs::perms(01777));
    put(dir.path() / "work/bios/openbios.bin", kBuiltinBytes);
    testsupport::ScopedChdir in_work(dir.path() / "work");
    EXPECT_TRUE(resolve(nullptr, false).empty()) << "the working folder's image, CRC and size the bundled one's";
    EXPECT_EQ(launcher_warning_title(), "Bundled BIOS Missing");
    EXPECT_EQ(psx_bios_active, nullptr);

    put(dir.path() / "game/bios/openbios.bin", kBuiltinBytes);
    const fs::path genuine = dir.path() / "game/bios/openbios.bin";
    fs::permissions(genuine, fs::perms(0664));
    EXPECT_TRUE(resolve(nullptr, false).empty());
    EXPECT_NE(err.find("psxzorv: passing over " + genuine.string() + " found in the program folder: " +
                       genuine.string() + " is writable by its group\n"),
              std::string::npos)
        << err;
    fs::permissions(genuine, fs::perms(0644));
    if (geteuid() == 0) {
        ASSERT_EQ(chown(genuine.c_str(), 4242, 4242), 0);
        EXPECT_TRUE(resolve(nullptr, false).empty());
        EXPECT_NE(err.find(genuine.string() + " belongs to another user (uid 4242)"), std::string::npos) << err;
        ASSERT_EQ(chown(genuine.c_str(), 0, 0), 0);
    }
    EXPECT_EQ(resolve(nullptr, false), genuine);
    EXPECT_EQ(psx_bios_active, &kBuiltin);
}

TEST_F(BiosDecisions, WithPreferenceAFailedChoiceFallsBackToTheBuiltInBios) {
    psx_bios_register(&kBuiltin);
    psx_bios_register(&kRetail);
    put(dir.path() / "game/bios/openbios.bin", kBuiltinBytes);
    put(dir.path() / "other.bin", std::vector<uint8_t>(1000, 1));
    EXPECT_EQ(resolve((dir.path() / "other.bin").c_str(), true), dir.path() / "game/bios/openbios.bin");
    EXPECT_NE(err.find("BIOS Mismatch: That BIOS (1000 bytes, CRC32 "), std::string::npos) << err;
    EXPECT_EQ(psx_bios_active, &kBuiltin);
    put(dir.path() / "mine.bin", kRetailBytes);
    EXPECT_EQ(resolve((dir.path() / "mine.bin").c_str(), true), dir.path() / "mine.bin");
    EXPECT_EQ(psx_bios_active, &kRetail);
}

TEST_F(BiosDecisions, WithoutPreferenceAFailedChoiceEndsTheSearch) {
    psx_bios_register(&kBuiltin);
    psx_bios_register(&kRetail);
    set_prefer_builtin_bios(false);
    put(dir.path() / "game/bios/openbios.bin", kBuiltinBytes);
    put(dir.path() / "shared/kept.bin", kRetailBytes);
    put(dir.path() / "good.bin", kRetailBytes);
    ASSERT_TRUE(testsupport::write_text(dir.path() / "game/bios.cfg", (dir.path() / "good.bin").string() + "\n"));
    bios_dir.set((dir.path() / "shared").c_str());
    put(dir.path() / "other.bin", std::vector<uint8_t>(1000, 1));
    EXPECT_TRUE(resolve((dir.path() / "other.bin").c_str(), true).empty());
    EXPECT_EQ(launcher_warning_title(), "BIOS Mismatch");
    // A text not chosen for this run is never looked at: bios.cfg decides.
    EXPECT_EQ(resolve((dir.path() / "other.bin").c_str(), false), dir.path() / "good.bin");
}

TEST_F(BiosDecisions, OversizedFilesAreNotReadWhole) {
    psx_bios_register(&kRetail);
    put(dir.path() / "huge.bin", std::vector<uint8_t>((8u << 20) + 1, 0));
    uint32_t crc = 0xABCD;
    uint64_t size = 0;
    EXPECT_EQ(bios_backend_for_file(dir.path() / "huge.bin", &crc, &size), nullptr);
    EXPECT_EQ(size, (8u << 20) + 1);
    EXPECT_EQ(crc, 0xABCDu);
    put(dir.path() / "mine.bin", kRetailBytes);
    EXPECT_EQ(bios_backend_for_file(dir.path() / "mine.bin", &crc, &size), &kRetail);
    EXPECT_EQ(crc, 0x11223344u);
}

// A FIFO given as the BIOS is refused at once, outputs untouched, instead of waiting for a writer.
TEST_F(BiosDecisions, AFifoIsNotAnImage) {
    psx_bios_register(&kRetail);
    const fs::path fifo = dir.path() / "bios.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const testsupport::BoundedRun run = testsupport::run_bounded([&] {
        uint32_t crc = 0xABCD;
        uint64_t size = 77;
        if (bios_backend_for_file(fifo, &crc, &size) != nullptr) return 1;
        return crc == 0xABCDu && size == 77 ? 0 : 2;
    });
    EXPECT_TRUE(run.finished) << "waited on the FIFO";
    EXPECT_EQ(run.code, 0) << run.output;
}

TEST_F(BiosDecisions, DiscoveryPrefersTheNearestUsualPlace) {
    // Setup host: only a 512 KiB image with the SCPH-5552 CRC-32 is taken.
    put(dir.path() / "SCPH5552.BIN", k5552Bytes);
    put(dir.path() / "game/scph-5552.bin", kRetailBytes);
    EXPECT_EQ(discover_retail_bios_near(program.c_str()), fs::weakly_canonical(dir.path() / "SCPH5552.BIN"));
    put(dir.path() / "game/SCPH5552.BIN", k5552Bytes);
    EXPECT_EQ(discover_retail_bios_near(program.c_str()), dir.path() / "game/SCPH5552.BIN");
    put(dir.path() / "game/bios/SCPH5552.BIN", k5552Bytes);
    EXPECT_EQ(discover_retail_bios_near(program.c_str()), dir.path() / "game/bios/SCPH5552.BIN");
    // With backends registered, a registered retail image under one of the names is taken.
    psx_bios_register(&kRetail);
    fs::remove(dir.path() / "game/bios/SCPH5552.BIN");
    fs::remove(dir.path() / "game/SCPH5552.BIN");
    EXPECT_EQ(discover_retail_bios_near(program.c_str()), dir.path() / "game/scph-5552.bin");
}

// A program started by a path through ".." climbs the folders as they lie on disc: an image in the
// working folder that the path text passes through is never found.
TEST_F(BiosDecisions, DiscoveryClimbsTheRealFoldersNotThePathText) {
    put(dir.path() / "work/SCPH5552.BIN", k5552Bytes);
    fs::create_directories(dir.path() / "inst/bin");
    const std::string through_work = (dir.path() / "work/../inst/bin/psxzorv").string();
    EXPECT_TRUE(discover_retail_bios_near(through_work.c_str()).empty());
    put(dir.path() / "inst/SCPH5552.BIN", k5552Bytes);
    EXPECT_EQ(discover_retail_bios_near(through_work.c_str()), dir.path() / "inst/SCPH5552.BIN");
}

TEST_F(BiosDecisions, AcceptedImagesText) {
    EXPECT_EQ(bios_accepted_images(), "(this build ships its own BIOS)");
    psx_bios_register(&kBuiltin);
    psx_bios_register(&kRetail);
    EXPECT_EQ(bios_accepted_images(), "SCPH-TEST (512 KB)");
}

TEST_F(BiosDecisions, SharedCopyIsKeptOncePerImage) {
    psx_bios_register(&kBuiltin);
    psx_bios_register(&kRetail);
    const fs::path data = dir.path() / "xdg";
    xdg.set(data.c_str());
    put(dir.path() / "mine.bin", kRetailBytes);
    put(dir.path() / "builtin.bin", kBuiltinBytes);
    store_shared_retail_bios(dir.path() / "builtin.bin");
    EXPECT_FALSE(fs::exists(data / "psxzorv/bios"));
    store_shared_retail_bios(dir.path() / "mine.bin");
    EXPECT_EQ(testsupport::read_bytes(data / "psxzorv/bios/SCPH5552.BIN"), kRetailBytes);
    fs::rename(data / "psxzorv/bios/SCPH5552.BIN", data / "psxzorv/bios/renamed.bin");
    store_shared_retail_bios(dir.path() / "mine.bin");
    EXPECT_FALSE(fs::exists(data / "psxzorv/bios/SCPH5552.BIN")) << "already kept under another name";

    // A folder that cannot be made: one line on standard error, no partial file left.
    ASSERT_TRUE(testsupport::write_text(dir.path() / "blocker", "x"));
    bios_dir.set((dir.path() / "blocker/bios").c_str());
    testing::internal::CaptureStderr();
    store_shared_retail_bios(dir.path() / "mine.bin");
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.rfind("psxzorv: could not keep the BIOS in " + (dir.path() / "blocker/bios").string() + ": ", 0), 0u) << out;
}

}  // namespace

}  // namespace bios_decisions_test
