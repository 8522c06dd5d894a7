// BIOS for the game run in a build with one selectable retail backend and no bundled one: the
// player's choice, bios.cfg, the shared BIOS folder and the BIOS-needed message.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/disc_and_bios/bios_for_run.h"
#include "config/disc_and_bios/bios_paths.h"
#include "config/folders.h"
#include "config/launcher_warning.h"
#include "config/run_flags.h"
#include "platform/sdl/warning_box.h"
#include "runtime/bios/bios_module.h"
#include "runtime/bios/bios_registry.h"
#include "tests/runtime/bios/bios_module_fixture.h"
#include "runtime/coherence/autocompile_toolchain.h"
#include "runtime/crc32.h"
#include "support/bounded_run.h"

namespace bios_for_run_test {

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> retail_bytes() {
    std::vector<uint8_t> bytes(524288, 0);
    bytes[0] = 0x5A;
    return bytes;
}

PsxBiosImage make_retail_image() {
    const std::vector<uint8_t> bytes = retail_bytes();
    PsxBiosImage image{};
    image.size = static_cast<uint32_t>(bytes.size());
    image.crc32 = crc32_compute(bytes.data(), bytes.size());
    image.image_id = "SCPH-TEST";
    return image;
}

const PsxBiosImage kRetailImage = make_retail_image();
void no_dispatch(CPUState*, uint32_t) {}
const PsxBiosBackend kRetail = {&kRetailImage, no_dispatch, nullptr, nullptr, 0, nullptr, 0, nullptr};

void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class BiosForRun : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/psxzorv-bios-XXXXXX";
        root = mkdtemp(pattern);
        program = (root / "game/psxzorv").string();
        fs::create_directories(root / "game");
        for (const char* name : {"PSXZORV_BIOS_DIR", "XDG_DATA_HOME", "HOME", "APPIMAGE"}) {
            const char* value = std::getenv(name);
            saved.push_back({name, value != nullptr, value != nullptr ? value : ""});
            unsetenv(name);
        }
        psx_set_data_dir({});
        psx_frontend_set_headless(1);
        // The machine reset around every test empties the registry: one retail backend again.
        psx_bios_register(&kRetail);
    }
    void TearDown() override {
        for (const Saved& s : saved) {
            if (s.present) {
                setenv(s.name, s.value.c_str(), 1);
            } else {
                unsetenv(s.name);
            }
        }
        psx_set_data_dir({});
        psx_frontend_set_headless(0);
        fs::remove_all(root);
    }
    fs::path resolve(const char* text, bool chosen, std::string* err) {
        testing::internal::CaptureStderr();
        const fs::path result = resolve_bios_for_runtime(text, program.c_str(), chosen);
        *err = testing::internal::GetCapturedStderr();
        return result;
    }

    struct Saved {
        const char* name;
        bool present;
        std::string value;
    };
    std::vector<Saved> saved;
    fs::path root;
    std::string program;
};

TEST_F(BiosForRun, ChosenImageThatMatchesIsActivated) {
    write(root / "mine.bin", retail_bytes());
    std::string err;
    EXPECT_EQ(resolve((root / "mine.bin").c_str(), true, &err), root / "mine.bin");
    EXPECT_EQ(psx_bios_active, &kRetail);
    EXPECT_EQ(err, "");
}

TEST_F(BiosForRun, ChosenImageThatMatchesNothingIsReportedAndNothingElseIsTried) {
    write(root / "other.bin", std::vector<uint8_t>(1000, 1));
    write(root / "game/bios.cfg", (root / "mine.bin").string() + "\n");
    write(root / "mine.bin", retail_bytes());
    std::string err;
    const unsigned before = launcher_warning_generation();
    EXPECT_TRUE(resolve((root / "other.bin").c_str(), true, &err).empty());
    EXPECT_EQ(launcher_warning_generation(), before + 1);
    EXPECT_EQ(launcher_warning_title(), "BIOS Mismatch");
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", crc32_compute(std::vector<uint8_t>(1000, 1).data(), 1000));
    EXPECT_EQ(err, std::string("BIOS Mismatch: That BIOS (1000 bytes, CRC32 ") + crc +
                       ") is not an image this build was compiled from.\n\nThis build accepts: SCPH-TEST (512 KB)\n\n"
                       "The compiled-in code would execute against mismatched data and crash.\n");
}

TEST_F(BiosForRun, RememberedPathIsUsedWhenTheTextWasNotChosen) {
    write(root / "game/bios/SCPH5552.BIN", retail_bytes());
    write(root / "game/bios.cfg", "bios/SCPH5552.BIN\r\nsecond line\n");
    std::string err;
    EXPECT_EQ(resolve("/ignored/because/not/chosen.bin", false, &err), root / "game/bios/SCPH5552.BIN");
}

TEST_F(BiosForRun, SharedFolderSkipsPartialAndUnknownImagesAndIsRemembered) {
    const fs::path shared = root / "shared";
    write(shared / "SCPH5552.BIN.part", retail_bytes());
    write(shared / "unknown.bin", std::vector<uint8_t>(524288, 7));
    write(shared / "kept.bin", retail_bytes());
    setenv("PSXZORV_BIOS_DIR", shared.c_str(), 1);
    std::string err;
    EXPECT_EQ(resolve(nullptr, false, &err), shared / "kept.bin");
    EXPECT_EQ(read_cached_path(program.c_str(), "bios.cfg"), shared / "kept.bin");
}

TEST_F(BiosForRun, NothingFoundAsksOnTheCommandLine) {
    std::string err;
    EXPECT_TRUE(resolve(nullptr, false, &err).empty());
    EXPECT_NE(err.find("PSXZorv — PlayStation BIOS needed: PSXZorv requires a PlayStation BIOS."), std::string::npos)
        << err;
    EXPECT_NE(err.find("psxzorv: headless — cannot prompt for 'PSXZorv — Step 1 of 2: select PlayStation BIOS "
                       "(SCPH-TEST (512 KB))'.\n  Supply it on the command line:  --bios <path>"),
              std::string::npos)
        << err;
}

std::vector<std::pair<std::string, std::string>> g_information_boxes;
void record_information_box(const char* title, const char* text) { g_information_boxes.emplace_back(title, text); }

TEST_F(BiosForRun, BiosNeededIsAnInformationBoxInWindowRuns) {
    struct Case {
        int headless, hidden;
        bool box;
    };
    for (const Case c : {Case{1, 0, false}, Case{0, 1, false}, Case{0, 0, true}}) {
        SCOPED_TRACE(testing::Message() << "headless " << c.headless << " hidden " << c.hidden);
        psx_frontend_set_headless(c.headless);
        psx_frontend_set_hidden_window(c.hidden);
        g_information_boxes.clear();
        set_information_box_presenter(record_information_box);
        const unsigned generation = launcher_warning_generation();
        std::string err;
        EXPECT_TRUE(resolve(nullptr, false, &err).empty());
        EXPECT_EQ(launcher_warning_generation(), generation) << "not a start-up warning";
        EXPECT_NE(err.find("PSXZorv — PlayStation BIOS needed: PSXZorv requires a PlayStation BIOS."), std::string::npos);
        ASSERT_EQ(g_information_boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(g_information_boxes[0].first, "PSXZorv — PlayStation BIOS needed");
            EXPECT_EQ(g_information_boxes[0].second.rfind("PSXZorv requires a PlayStation BIOS.\n\nStep 1 of 2", 0), 0u);
        }
    }
    psx_frontend_set_hidden_window(0);
}

// A known retail model without a cached module: the player is told before the build starts.
TEST_F(BiosForRun, PreparingYourBiosIsAnInformationBoxInWindowRuns) {
    static const PsxBiosImage bundled_image = {0, 0, 0, 0, 0, 524288, 0x0B0B0B0Bu, 0, nullptr, "Bundled", 1, 0};
    static const PsxBiosBackend bundled = {&bundled_image, no_dispatch, nullptr, nullptr, 0, nullptr, 0, nullptr};
    ASSERT_EQ(psx_bios_register(&bundled), 1);
    biosmod::write_toolchain(root / "game", "write=0\nexit=1\n");  // the build fails at once
    const fs::path image = root / "SCPH1001.BIN";
    write(image, biosmod::image_with_crc(biosmod::kScph1001));
    psx_frontend_set_headless(0);
    g_information_boxes.clear();
    set_information_box_presenter(record_information_box);
    std::string err;
    resolve(image.c_str(), true, &err);
    ASSERT_EQ(g_information_boxes.size(), 1u) << err;
    EXPECT_EQ(g_information_boxes[0].first, "Preparing your BIOS");
    EXPECT_EQ(g_information_boxes[0].second.rfind("SCPH-1001 is not part of this build, so it will be compiled", 0), 0u);
    EXPECT_NE(err.find("Preparing your BIOS: SCPH-1001 is not part of this build"), std::string::npos) << err;
    psx_bios_module_reset_for_test();
    autocompile_toolchain_reset_for_test();
}

// The warning names the whole reason, however deep the folder of the image it names.
TEST_F(BiosForRun, BiosNotPreparedNamesDeepPathsWhole) {
    static const PsxBiosImage bundled_image = {0, 0, 0, 0, 0, 524288, 0x0B0B0B0Bu, 0, nullptr, "Bundled", 1, 0};
    static const PsxBiosBackend bundled = {&bundled_image, no_dispatch, nullptr, nullptr, 0, nullptr, 0, nullptr};
    ASSERT_EQ(psx_bios_register(&bundled), 1);
    biosmod::write_toolchain(root / "game");
    const fs::path image = root / std::string(200, 'd') / std::string(200, 'e') / "SCPH1001.BIN";
    write(image, biosmod::image_with_crc(biosmod::kScph1001));
    fs::permissions(image, fs::perms(0666));
    set_bios_module_folder(root / "game");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(validate_bios_for_launch(image));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    set_bios_module_folder({});
    EXPECT_EQ(launcher_warning_title(), "BIOS Not Prepared");
    EXPECT_EQ(launcher_warning_text(), "Could not build a backend for this BIOS: refusing to build from the BIOS image: " +
                                           image.string() +
                                           " is writable by every user\n\nSee the log beside the executable. Clear "
                                           "the BIOS field to play on the bundled OpenBIOS.");
    psx_bios_module_reset_for_test();
    autocompile_toolchain_reset_for_test();
}

TEST(BiosPaths, SharedFolderPrecedence) {
    struct Case {
        const char* bios_dir;
        const char* xdg;
        const char* home;
        std::string expected;
    } cases[] = {
        {"/b", "/x", "/h", "/b"},
        {"", "/x", "/h", "/x/psxzorv/bios"},
        {nullptr, nullptr, "/h", "/h/.local/share/psxzorv/bios"},
        {nullptr, nullptr, nullptr, ""},
    };
    const char* names[] = {"PSXZORV_BIOS_DIR", "XDG_DATA_HOME", "HOME"};
    std::string saved[3];
    bool present[3];
    for (int i = 0; i < 3; ++i) {
        present[i] = std::getenv(names[i]) != nullptr;
        saved[i] = present[i] ? std::getenv(names[i]) : "";
    }
    for (const Case& c : cases) {
        const char* values[] = {c.bios_dir, c.xdg, c.home};
        for (int i = 0; i < 3; ++i) values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        EXPECT_EQ(shared_bios_folder().string(), c.expected);
    }
    for (int i = 0; i < 3; ++i) present[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
}

TEST(BiosPaths, ModelTokens) {
    EXPECT_EQ(PSXZorvV4::bios_model_token("SCPH-1001.BIN"), "1001");
    EXPECT_EQ(PSXZorvV4::bios_model_token("scph1001.bin"), "SCPH1001");
    EXPECT_EQ(PSXZorvV4::bios_model_token("dir/bios-scph5552.rom"), "SCPH5552");
    EXPECT_TRUE(PSXZorvV4::bios_name_matches("bios-1001.bin", "1001"));
    EXPECT_FALSE(PSXZorvV4::bios_name_matches("scph1001.bin", "1001"));
    EXPECT_FALSE(PSXZorvV4::bios_name_matches("scph1001.img", "SCPH1001"));
    EXPECT_FALSE(PSXZorvV4::bios_name_matches("scph1001.bin", ""));
}

TEST_F(BiosForRun, PathResolutionByModelToken) {
    write(root / "game/bios/scph1001.rom", "x");
    const std::string argv0 = program;
    EXPECT_EQ(resolve_bios_path("SCPH1001.BIN", argv0.c_str()), root / "game/bios/scph1001.rom");
    EXPECT_EQ(resolve_bios_path("nowhere.bin", argv0.c_str()), fs::path("nowhere.bin"));
    EXPECT_EQ(resolve_bios_path("/no/such/SCPH9.BIN", argv0.c_str()), fs::path("/no/such/SCPH9.BIN"));
    EXPECT_EQ(resolve_bios_path("", argv0.c_str()), fs::path());
}

TEST_F(BiosForRun, RememberedPathsAreWrittenRelativeToTheAnchorFolder) {
    const std::string argv0 = program;
    write_cached_path(argv0.c_str(), "disc.cfg", root / "game/discs/a.cue");
    std::ifstream in(root / "game/disc.cfg");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "discs/a.cue");
    EXPECT_EQ(read_cached_path(argv0.c_str(), "disc.cfg"), root / "game/discs/a.cue");
    write_cached_path(argv0.c_str(), "disc.cfg", "/elsewhere/b.cue");
    EXPECT_EQ(read_cached_path(argv0.c_str(), "disc.cfg"), fs::path("/elsewhere/b.cue"));
    write(root / "game/disc.cfg", "\r\n");
    EXPECT_TRUE(read_cached_path(argv0.c_str(), "disc.cfg").empty());
}

// A remembered path is found by its file's name: a FIFO, a link, another user's file or one others
// can write is passed over with one line and nothing is remembered.
TEST_F(BiosForRun, ARememberedPathFileThePlayerCannotTrustIsPassedOver) {
    const fs::path cfg = root / "game/bios.cfg";
    write(root / "planted.bin", retail_bytes());
    struct Case {
        const char* label;
        std::function<void()> plant;
        std::string says;
    };
    std::vector<Case> cases = {
        {"writable by every user", [&] { write(cfg, (root / "planted.bin").string() + "\n"); fs::permissions(cfg, fs::perms(0666)); },
         cfg.string() + " is writable by every user"},
        {"a link", [&] { fs::create_symlink(root / "planted.bin", cfg); }, cfg.string() + " is a symbolic link"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(cfg.c_str(), 0644), 0); chmod(cfg.c_str(), 0644); }, "it is not a regular file"},
    };
    if (geteuid() == 0) {
        cases.push_back({"another user's", [&] { write(cfg, (root / "planted.bin").string() + "\n"); ASSERT_EQ(chown(cfg.c_str(), 4242, 4242), 0); },
                         cfg.string() + " belongs to another user (uid 4242)"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.plant();
        // In a child with a time limit: a reader that waits on the FIFO fails here instead of hanging.
        const testsupport::BoundedRun run = testsupport::run_bounded([&] {
            std::printf("[%s]\n", read_cached_path(program.c_str(), "bios.cfg").c_str());
            std::fflush(stdout);
            return 0;
        });
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.output, "psxzorv: passing over " + cfg.string() + ": " + c.says + "\n[]\n");
        fs::remove(cfg);
    }
}

}  // namespace

}  // namespace bios_for_run_test
