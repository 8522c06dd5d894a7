// BIOS code modules: identification, the cache path, the toolchain probe, the build by argument
// vector with its progress, loading with the interface checks, and rebuilding a rejected module.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bios_module_fixture.h"
#include "runtime/bios/bios_hle.h"
#include "runtime/bios/kernel_bless.h"
#include "runtime/bios/bios_module.h"
#include "runtime/bios/bios_module_internal.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/coherence/autocompile_toolchain.h"
#include "runtime/exec_state.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/sha256.h"
#include "support/bounded_run.h"
#include "support/other_user.h"
#include "support/scratch_dir.h"

namespace bios_module_test {

namespace {

using namespace biosmod;

const PsxBiosImage kBundledImage = {0, 0, 0, 0, 0, 524288, 0x0B0B0B0Bu, 0, nullptr, "Bundled", 1, 0};
void no_dispatch(CPUState*, uint32_t) {}
void no_call(CPUState*, uint32_t, uint32_t) {}
const PsxBiosBackend kBundled = {&kBundledImage, no_dispatch, no_call, nullptr, 0, nullptr, 0, nullptr};

std::vector<std::pair<std::string, float>> g_progress;
void record_progress(void*, const char* text, float fraction) { g_progress.emplace_back(text, fraction); }

class BiosModule : public ::testing::Test {
protected:
    void SetUp() override {
        psx_bios_registry_reset_for_test();
        psx_bios_module_reset_for_test();
        autocompile_toolchain_reset_for_test();
        g_progress.clear();
        ASSERT_EQ(psx_bios_register(&kBundled), 1);
        fs::create_directories(program);
        bios = dir.path() / "bios.bin";
        ASSERT_TRUE(testsupport::write_bytes(bios, image_with_crc(kScph1001)));
    }
    void TearDown() override {
        psx_bios_registry_reset_for_test();
        psx_bios_module_reset_for_test();
        autocompile_toolchain_reset_for_test();
    }
    // The module path of the image now at `bios`.
    std::string cache_path(const char* model = "SCPH-1001", uint32_t crc = kScph1001) {
        return cache_path_for(sha256_of(bios), model, crc);
    }
    std::string cache_path_for(const std::string& sha256, const char* model = "SCPH-1001", uint32_t crc = kScph1001) {
        char path[1400];
        EXPECT_EQ(psx_bios_module_cache_path(program.c_str(), model, crc, sha256.c_str(), path, sizeof path), 1);
        return path;
    }
    static std::string sha256_of(const fs::path& file) {
        uint8_t digest[32];
        char hex[65] = {};
        if (psx_sha256_file(file.c_str(), digest) == 0) psx_sha256_hex(digest, hex);
        return hex;
    }
    const PsxBiosBackend* acquire(int allow_build = 1) {
        error[0] = '\0';
        testing::internal::CaptureStdout();
        const PsxBiosBackend* b = psx_bios_module_acquire(bios.c_str(), program.c_str(), allow_build, error, sizeof error);
        out = testing::internal::GetCapturedStdout();
        return b;
    }
    testsupport::ScratchDir dir{"bios_module"};
    fs::path program = dir.path() / "game";
    fs::path bios;
    char error[256] = {};
    std::string out;
};

TEST(BiosModuleId, KnownImagesByCrcAndSize) {
    const struct {
        uint32_t crc;
        uint64_t size;
        const char* model;
    } cases[] = {
        {0x37157331u, 524288, "SCPH-1001"}, {0xFF3EEB8Cu, 524288, "SCPH-5500"}, {0x8D8CB7E4u, 524288, "SCPH-5501"},
        {0xD786F0B9u, 524288, "SCPH-5552"}, {0x37157331u, 524287, nullptr},     {0x12345678u, 524288, nullptr},
    };
    for (const auto& c : cases) {
        const char* model = psx_bios_module_known_id(c.crc, c.size);
        EXPECT_STREQ(model, c.model) << std::hex << c.crc << " " << std::dec << c.size;
    }
}

TEST(BiosModuleId, ForgedImagesHaveTheirCrc) {
    EXPECT_EQ(crc32_compute(image_with_crc(kScph1001).data(), 524288), kScph1001);
    EXPECT_EQ(crc32_compute(image_with_crc(kScph5501, 1000).data(), 1000), kScph5501);
}

TEST_F(BiosModule, CachePathLayout) {
    const std::string sha = std::string(32, 'a') + std::string(32, '0');
    EXPECT_EQ(cache_path_for(sha),
              program.string() + "/cache/bios/linux-x86_64/bm3_68ad6057_f0/SCPH-1001_37157331_" + sha + ".so");
    EXPECT_EQ(cache_path_for(sha, "SCPH-5501", kScph5501),
              program.string() + "/cache/bios/linux-x86_64/bm3_68ad6057_f0/SCPH-5501_8D8CB7E4_" + sha + ".so");
    const char* s = sha.c_str();
    char buffer[1400];
    EXPECT_EQ(psx_bios_module_cache_path(nullptr, "SCPH-1001", 1, s, buffer, sizeof buffer), 0);
    EXPECT_EQ(psx_bios_module_cache_path("", "SCPH-1001", 1, s, buffer, sizeof buffer), 0);
    EXPECT_EQ(psx_bios_module_cache_path("/p", nullptr, 1, s, buffer, sizeof buffer), 0);
    EXPECT_EQ(psx_bios_module_cache_path("/p", "SCPH-1001", 0, s, buffer, sizeof buffer), 0);
    EXPECT_EQ(psx_bios_module_cache_path("/p", "SCPH-1001", 1, nullptr, buffer, sizeof buffer), 0);
    EXPECT_EQ(psx_bios_module_cache_path("/p", "SCPH-1001", 1, "abc", buffer, sizeof buffer), 0) << "not a digest";
    EXPECT_EQ(psx_bios_module_cache_path("/p", "SCPH-1001", 1, s, buffer, 20), 0) << "does not fit";
    char big[4096];
    const std::string long_folder(1400 - 60 - 65, 'x');
    EXPECT_EQ(psx_bios_module_cache_path(long_folder.c_str(), "SCPH-1001", 1, s, big, sizeof big), 0) << "1,400 or more";
    const std::string fitting_folder(1400 - 64 - 65, 'x');
    EXPECT_EQ(psx_bios_module_cache_path(fitting_folder.c_str(), "SCPH-1001", 1, s, big, sizeof big), 1);
}

TEST_F(BiosModule, AcquireRefusals) {
    const std::vector<uint8_t> good = image_with_crc(kScph1001);
    const std::vector<uint8_t> unknown = image_with_crc(0x12345678u);
    const std::vector<uint8_t> short_known = image_with_crc(kScph1001, 1000);
    const std::vector<uint8_t> none;
    const struct {
        const char* label;
        const std::vector<uint8_t>& bytes;  // empty: no file
        int allow_build;
        bool toolchain;
        const char* message;
    } cases[] = {
        {"unreadable", none, 1, true, "cannot read the BIOS file"},
        {"unknown CRC", unknown, 1, true, "no shipped profile matches this image (size/CRC)"},
        {"known CRC, other size", short_known, 1, true, "no shipped profile matches this image (size/CRC)"},
        {"no build allowed", good, 0, true, "not built yet"},
        {"no toolchain", good, 1, false, "no overlay toolchain beside the executable (or no compiler)"},
    };
    for (const auto& c : cases) {
        fs::remove_all(program / "overlay_toolchain");
        if (c.toolchain) write_toolchain(program);
        fs::remove(bios);
        if (!c.bytes.empty()) {
            ASSERT_TRUE(testsupport::write_bytes(bios, c.bytes));
        }
        EXPECT_EQ(acquire(c.allow_build), nullptr) << c.label;
        EXPECT_STREQ(error, c.message) << c.label;
    }
    EXPECT_FALSE(fs::exists(program / "overlay_toolchain/argv.txt")) << "no build ran";

    write_toolchain(program);
    ASSERT_TRUE(testsupport::write_bytes(bios, good));
    EXPECT_EQ(psx_bios_module_supported(program.c_str()), 1);
    psx_bios_registry_reset_for_test();
    EXPECT_EQ(acquire(), nullptr);
    EXPECT_STREQ(error, "no bundled backend (setup host)");
    EXPECT_EQ(psx_bios_module_supported(program.c_str()), 0);
}

TEST_F(BiosModule, ErrorIsCutToTheCallersBuffer) {
    char small[8];
    std::memset(small, 'z', sizeof small);
    EXPECT_EQ(psx_bios_module_acquire(bios.c_str(), program.c_str(), 0, small, sizeof small), nullptr);
    EXPECT_STREQ(small, "not bui");
}

TEST_F(BiosModule, ToolchainProbe) {
    testsupport::ScopedEnv path("PATH", "");
    const fs::path root = write_toolchain(program);
    EXPECT_EQ(psx_bios_module_supported(program.c_str()), 0) << "no compiler.txt, no tcc, nothing on PATH";

    ASSERT_TRUE(testsupport::write_text(root / "compiler.txt", (root / "missing-gcc").string() + "  \r\nsecond\n"));
    EXPECT_EQ(psx_bios_module_supported(program.c_str()), 0) << "a named compiler that does not exist is ignored";
    ASSERT_TRUE(testsupport::write_text(root / "compiler.txt", "/usr/bin/gcc \r\n"));
    EXPECT_EQ(psx_bios_module_supported(program.c_str()), 1) << "trailing blanks are removed";

    fs::remove(root / "compiler.txt");
    ASSERT_EQ(::mkfifo((root / "compiler.txt").c_str(), 0600), 0);
    const testsupport::BoundedRun fifo = testsupport::run_bounded([&] { return psx_bios_module_supported(program.c_str()); });
    EXPECT_TRUE(fifo.finished) << "a FIFO as compiler.txt was waited on";
    EXPECT_EQ(fifo.code, 0) << "and is ignored";
    fs::remove(root / "compiler.txt");

    fs::create_directories(root / "tcc");
    ASSERT_TRUE(testsupport::write_text(root / "tcc/tcc", "tcc\n"));
    EXPECT_EQ(psx_bios_module_supported(program.c_str()), 1) << "the small compiler alone";
    fs::remove(root / "tcc/tcc");

    path.set("/usr/bin");
    autocompile_toolchain_reset_for_test();
    EXPECT_EQ(psx_bios_module_supported(program.c_str()), 1) << "a compiler on PATH";

    for (const char* required : {"python/bin/python3", "bios_module_build.py", "psxzorv-bios"}) {
        write_toolchain(program);
        fs::remove(root / required);
        EXPECT_EQ(psx_bios_module_supported(program.c_str()), 0) << required;
    }
    EXPECT_EQ(psx_bios_module_supported(""), 0);
    EXPECT_EQ(psx_bios_module_supported(nullptr), 0);

    // Tools that other users could have changed are not run.
    write_toolchain(program);
    ASSERT_EQ(psx_bios_module_supported(program.c_str()), 1);
    for (const fs::path& changed : {root / "bios_module_build.py", root / "python/bin", root}) {
        const fs::perms before = fs::status(changed).permissions();
        fs::permissions(changed, fs::perms(0777));
        testing::internal::CaptureStdout();
        EXPECT_EQ(psx_bios_module_supported(program.c_str()), 0) << changed;
        EXPECT_NE(testing::internal::GetCapturedStdout().find(changed.string() + " is writable by every user"),
                  std::string::npos);
        fs::permissions(changed, before);
    }
}

TEST_F(BiosModule, ProgressLines) {
    const struct {
        const char* line;
        bool shown;
        float fraction;
        const char* text;
    } cases[] = {
        {"  compile: bios.c\n", true, 0.30f, "Compiling the BIOS backend (this is the long step)\u2026"},
        {"dump: 524288 bytes\r\n", true, 0.05f, "dump: 524288 bytes"},
        {"emit: 12\n", true, 0.15f, "Recompiling your BIOS image\u2026"},
        {"self-check: ok\n", true, 0.90f, "Checking the built backend\u2026"},
        {"PSX_BIOS_MODULE_PUBLISHED /x.so\n", true, 1.0f, "BIOS backend ready."},
        {"note: emit: later\n", true, -1.0f, "note: emit: later"},
        {"warning: opcode 0x2F at 0x10\n", false, 0, nullptr},
        {"\n", false, 0, nullptr},
        {"    \n", false, 0, nullptr},
        {"", false, 0, nullptr},
    };
    for (const auto& c : cases) {
        float fraction = 7.0f;
        std::string text;
        ASSERT_EQ(bios_module_progress_line(c.line, &fraction, &text), c.shown) << c.line;
        if (!c.shown) continue;
        EXPECT_FLOAT_EQ(fraction, c.fraction) << c.line;
        EXPECT_EQ(text, c.text) << c.line;
    }
    const std::string long_line(600, 'q');
    float fraction = 0;
    std::string text;
    ASSERT_TRUE(bios_module_progress_line(long_line.c_str(), &fraction, &text));
    EXPECT_EQ(text.size(), 199u) << "at most 199 bytes reach the callback";
}

// Paths that a shell would take apart: each must reach the script as one argument, and nothing in
// them may run.
TEST_F(BiosModule, BuildsFromAnArgumentVectorAndLoads) {
    const fs::path hostile = dir.path() / "it's \"my\" bios $(touch pwned) `touch pwned2`; echo x";
    program = hostile / "game";
    const fs::path root = write_toolchain(program);
    ASSERT_TRUE(testsupport::write_text(root / "compiler.txt", "/usr/bin/gcc\n"));
    bios = hostile / "scph 1001.bin";
    ASSERT_TRUE(testsupport::write_bytes(bios, image_with_crc(kScph1001)));
    psx_bios_module_set_progress(record_progress, nullptr);

    const PsxBiosBackend* backend = acquire();
    ASSERT_NE(backend, nullptr) << error << "\n" << out;
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));
    EXPECT_FALSE(fs::exists(hostile / "pwned"));

    const std::string module = cache_path();
    const std::vector<std::vector<std::string>> runs = recorded_runs(root);
    ASSERT_EQ(runs.size(), 1u);
    const std::string copy = fs::path(module).replace_extension(".image").string();
    const std::vector<std::string> expected = {
        "--dump", copy, "--toolchain", root.string(), "--stem", "SCPH-1001", "--out", module,
        "--flavor", "0", "--arch-abi", "linux-x86_64", "--compiler", "gcc", "--gcc", "/usr/bin/gcc"};
    EXPECT_EQ(runs[0], expected);
    EXPECT_FALSE(fs::exists(copy)) << "the image's copy lasts only for the build";

    const std::vector<std::pair<std::string, float>> progress = {
        {"Starting the BIOS build\u2026", 0.02f},
        {"dump: 524288 bytes read", 0.05f},
        {"Recompiling your BIOS image\u2026", 0.15f},
        {"Compiling the BIOS backend (this is the long step)\u2026", 0.30f},
        {"note: translation done", -1.0f},
        {"Checking the built backend\u2026", 0.90f},
        {"BIOS backend ready.", 1.0f},
    };
    EXPECT_EQ(g_progress, progress);
    EXPECT_NE(out.find("psx_bios_module: building SCPH-1001 backend from " + bios.string() +
                       " with gcc (one-time; this can take a while)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("warning: opcode 0x2F at 0x0000BEEF\n"), std::string::npos) << "script output is echoed";
    const std::string loaded = "loaded " + module + " (SCPH-1001, CRC 37157331)";
    EXPECT_NE(out.find("psx_bios_module: " + loaded + "\n"), std::string::npos) << out;
    EXPECT_STREQ(psx_bios_module_last_message(), loaded.c_str());

    EXPECT_EQ(backend->image->crc32, kScph1001);
    EXPECT_STREQ(backend->image->image_id, "SCPH-1001");
    EXPECT_EQ(psx_bios_find("SCPH-1001"), backend) << "registered";
    CPUState cpu{};
    backend->dispatch(&cpu, 0x80010000u);
    EXPECT_EQ(cpu.r[2], 0x80010000u ^ 0x5A5A5A5Au);
    EXPECT_EQ(psx_bios_module_is_cached(bios.c_str(), program.c_str()), 1);

    // The record the module copied at initialisation.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto saved = reinterpret_cast<const unsigned char* (*)(void)>(dlsym(handle, "test_module_saved_callbacks"));
    ASSERT_NE(saved, nullptr);
    PsxBiosModuleCallbacks copied;
    std::memcpy(&copied, saved(), sizeof copied);
    dlclose(handle);
    PsxBiosModuleCallbacks expected_record;
    psx_bios_module_fill_callbacks(&expected_record);
    EXPECT_EQ(std::memcmp(&copied, &expected_record, sizeof copied), 0);
    EXPECT_EQ(copied.size, 200u);
    EXPECT_EQ(copied.bios_hle_hook, &g_psx_bios_hle_hook);
    EXPECT_EQ(copied.dispatch_depth, &g_psx_dispatch_depth);
    EXPECT_EQ(copied.ram_mask, &g_psx_ram_mask);
    EXPECT_NE(copied.dirty_ram_dispatch, nullptr);
    EXPECT_NE(copied.fntrace_record, nullptr);
    EXPECT_EQ(copied.dirty_ram_text_native_ok, reinterpret_cast<void*>(dirty_ram_text_native_ok));
    EXPECT_EQ(copied.psx_kernel_bless_dispatchable, reinterpret_cast<void*>(psx_kernel_bless_dispatchable));

    // A second acquisition is served by the registry without touching the cache.
    fs::remove(module);
    EXPECT_EQ(acquire(), backend);
    EXPECT_EQ(recorded_runs(root).size(), 1u);
}

TEST_F(BiosModule, TccModeNamesTheSmallCompiler) {
    testsupport::ScopedEnv path("PATH", "");
    const fs::path root = write_toolchain(program);
    fs::create_directories(root / "tcc");
    ASSERT_TRUE(testsupport::write_text(root / "tcc/tcc", "tcc\n"));
    ASSERT_NE(acquire(), nullptr) << error << "\n" << out;
    const std::vector<std::vector<std::string>> runs = recorded_runs(root);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].size(), 16u);
    EXPECT_EQ(runs[0][13], "tcc");
    EXPECT_EQ(runs[0][14], "--tcc");
    EXPECT_EQ(runs[0][15], (root / "tcc/tcc").string());
    EXPECT_NE(out.find(" with tcc (one-time"), std::string::npos);
}

// A module whose interface does not match is refused when freshly built; found in the cache it is
// deleted and built again.
TEST_F(BiosModule, MismatchedModuleIsRebuilt) {
    const struct {
        const char* setting;
        const char* reason;
    } cases[] = {
        {"abi=2\n", "ABI tag 00000002 != host 00000003"},
        {"hash=0x12345678\n", "codegen hash 12345678 != host 68ad6057"},
    };
    int index = 0;
    for (const auto& c : cases) {
        // A fresh folder each time: a module path once loaded would be answered by the old object.
        program = dir.path() / ("game" + std::to_string(index++));
        psx_bios_registry_reset_for_test();
        ASSERT_EQ(psx_bios_register(&kBundled), 1);
        const fs::path root = write_toolchain(program, c.setting);
        fs::remove(root / "argv.txt");
        EXPECT_EQ(acquire(), nullptr);
        EXPECT_EQ(std::string(error), std::string("freshly built module rejected: ") + c.reason);
        const std::string module = cache_path();
        ASSERT_TRUE(fs::exists(module)) << "the build left its module";

        ASSERT_TRUE(testsupport::write_text(root / "settings.txt", ""));
        const PsxBiosBackend* backend = acquire();
        ASSERT_NE(backend, nullptr) << error;
        EXPECT_NE(out.find("psx_bios_module: cached module " + module + " rejected: " + c.reason + " (rebuilding)\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(recorded_runs(root).size(), 2u) << "built again";
        EXPECT_EQ(backend->image->crc32, kScph1001);
    }
}

// A cached module that others could have written, or one in a folder they can write, never runs
// and is not rebuilt there.
TEST_F(BiosModule, ModulesOthersCanWriteAreRefused) {
    const struct {
        const char* what;
        int levels_up;  // 0: the file itself
        fs::perms mode;
        const char* says;
    } cases[] = {
        {"file", 0, fs::perms(0666), " is writable by every user"},
        {"model folder", 2, fs::perms(0777), " is writable by every user"},
        {"cache folder", 4, fs::perms(0775), " is writable by its group"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        program = dir.path() / ("trust" + std::to_string(index++));
        psx_bios_registry_reset_for_test();
        ASSERT_EQ(psx_bios_register(&kBundled), 1);
        const fs::path root = write_toolchain(program);
        ASSERT_NE(acquire(), nullptr) << error;
        const fs::path module = cache_path();
        fs::path entry = module;
        for (int i = 0; i < c.levels_up; ++i) entry = entry.parent_path();
        fs::permissions(entry, c.mode);
        psx_bios_registry_reset_for_test();
        ASSERT_EQ(psx_bios_register(&kBundled), 1);
        EXPECT_EQ(acquire(), nullptr);
        // The whole reason, or as much as the caller's buffer holds.
        const std::string reason = "refusing BIOS module: " + entry.string() + c.says;
        EXPECT_EQ(std::string(error), reason.substr(0, sizeof error - 1));
        EXPECT_EQ(recorded_runs(root).size(), 1u) << "not built again";
        EXPECT_TRUE(fs::exists(module));
        fs::permissions(entry, fs::perms(0755));
    }
}

// Two images of one model and one CRC-32: the module built from the first (a planted image whose CRC
// was forced to the model's) is never opened for the second, which gets its own; the manifest beside
// each names its image, and one that names another image is refused before the module is opened.
TEST_F(BiosModule, ModuleIsKeyedByTheWholeImage) {
    const fs::path root = write_toolchain(program);
    ASSERT_TRUE(testsupport::write_bytes(bios, image_with_crc(kScph1001, 524288, 1)));
    ASSERT_NE(acquire(), nullptr) << error;
    const std::string planted_module = cache_path();
    const std::string planted_sha = sha256_of(bios);
    EXPECT_EQ(testsupport::read_text(fs::path(planted_module).replace_extension(".manifest")),
              "psxzorv bios module v1\nmodel SCPH-1001\ncrc32 37157331\nsha256 " + planted_sha + "\n");

    // A later start with the genuine image.
    psx_bios_registry_reset_for_test();
    ASSERT_EQ(psx_bios_register(&kBundled), 1);
    ASSERT_TRUE(testsupport::write_bytes(bios, image_with_crc(kScph1001)));
    ASSERT_NE(sha256_of(bios), planted_sha);
    ASSERT_NE(acquire(), nullptr) << error;
    EXPECT_EQ(recorded_runs(root).size(), 2u) << "built from the genuine image";
    EXPECT_NE(cache_path(), planted_module);
    EXPECT_NE(out.find("loaded " + cache_path() + " "), std::string::npos) << out;

    // A manifest that names another image: the module is not opened, and is built again.
    psx_bios_registry_reset_for_test();
    ASSERT_EQ(psx_bios_register(&kBundled), 1);
    const fs::path manifest = fs::path(cache_path()).replace_extension(".manifest");
    ASSERT_TRUE(testsupport::write_text(manifest, "psxzorv bios module v1\nmodel SCPH-1001\ncrc32 37157331\nsha256 " +
                                                      planted_sha + "\n"));
    fs::permissions(manifest, fs::perms(0644));
    ASSERT_NE(acquire(), nullptr) << error;
    EXPECT_NE(out.find("psx_bios_module: cached module " + cache_path() + " rejected: its manifest " +
                       manifest.string() + " names another image (rebuilding)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(recorded_runs(root).size(), 3u);

    // A registered backend whose record names another image's digest is not served for this one.
    static const std::string other_digest(64, '0');
    static const PsxBiosImage other_image = {0, 0, 0, 0, 0, 524288, kScph1001, 0, other_digest.c_str(), "SCPH-1001", 0, 0};
    static const PsxBiosBackend other = {&other_image, no_dispatch, no_call, nullptr, 0, nullptr, 0, nullptr};
    psx_bios_registry_reset_for_test();
    ASSERT_EQ(psx_bios_register(&kBundled), 1);
    ASSERT_EQ(psx_bios_register(&other), 1);
    const PsxBiosBackend* served = acquire();
    EXPECT_NE(served, nullptr) << error;
    EXPECT_NE(served, &other);
}

// An image another user could have planted or changed never feeds a build, and no module is built in
// a folder others can write.
TEST_F(BiosModule, BuildNeedsAnImageAndFoldersOfTheUsersOwn) {
    const fs::path root = write_toolchain(program);
    const fs::path folder = fs::path(cache_path()).parent_path();
    const struct {
        const char* label;
        fs::path changed;
        unsigned mode;
        const char* says;
    } cases[] = {
        {"image writable by all", bios, 0666, "refusing to build from the BIOS image: %s is writable by every user"},
        {"image's folder writable by its group", dir.path(), 0775,
         "refusing to build from the BIOS image: %s is writable by its group"},
        {"module folder writable by all", folder, 0777, "refusing BIOS module: %s is writable by every user"},
        {"cache folder writable by its group", program / "cache", 0775, "refusing BIOS module: %s is writable by its group"},
        // The toolchain in it is not taken either.
        {"program folder writable by all", program, 0777, "no overlay toolchain beside the executable (or no compiler)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::create_directories(folder);
        const fs::perms before = fs::status(c.changed).permissions();
        fs::permissions(c.changed, fs::perms(c.mode));
        EXPECT_EQ(acquire(), nullptr);
        fs::permissions(c.changed, before);
        char want[512];
        std::snprintf(want, sizeof want, c.says, c.changed.c_str());
        EXPECT_EQ(std::string(error), std::string(want).substr(0, sizeof error - 1));
        EXPECT_FALSE(fs::exists(root / "argv.txt")) << "nothing was built";
        EXPECT_FALSE(fs::exists(cache_path()));
    }
    // An image planted by another user, its CRC forced to the model's.
    const testsupport::OtherUser other;
    if (!other.made()) GTEST_SKIP() << other.reason();
    ASSERT_EQ(chown(bios.c_str(), other.uid(), other.gid()), 0);
    EXPECT_EQ(acquire(), nullptr);
    EXPECT_EQ(std::string(error), ("refusing to build from the BIOS image: " + bios.string() +
                                   " belongs to another user (uid " + std::to_string(other.uid()) + ")")
                                      .substr(0, sizeof error - 1));
    EXPECT_FALSE(fs::exists(root / "argv.txt"));
    ASSERT_EQ(chown(bios.c_str(), 0, 0), 0);
    EXPECT_NE(acquire(), nullptr) << "root's own image may feed a build: " << error;
}

TEST_F(BiosModule, FailingToolchainGivesItsMessage) {
    const struct {
        const char* settings;
        const char* message;
    } cases[] = {
        {"exit=3\n", "bios_module_build.py exited 3 (see log above)"},
        {"kill=1\n", "bios_module_build.py exited -1 (see log above)"},
        {"write=0\n", "builder reported success but wrote no module"},
    };
    for (const auto& c : cases) {
        write_toolchain(program, c.settings);
        fs::remove_all(program / "cache");
        EXPECT_EQ(acquire(), nullptr) << c.settings;
        EXPECT_STREQ(error, c.message);
    }
    fs::remove(program / "overlay_toolchain/python/bin/python3");
    ASSERT_TRUE(testsupport::write_text(program / "overlay_toolchain/python/bin/python3", "not a program\n"));
    EXPECT_EQ(acquire(), nullptr);
    EXPECT_STREQ(error, "bios_module_build.py exited -1 (see log above)") << "an interpreter that cannot start";
}

TEST_F(BiosModule, OverlongBuildCommandIsNotRun) {
    // Nested folders give a program folder of 1,000 characters whatever the scratch folder's own
    // length: its tool and module paths stay within their bounds, while the six paths below it that
    // the command names (interpreter, script, image copy, toolchain, module, compiler) pass 6,143.
    fs::path deep = dir.path();
    while (deep.string().size() + 211 < 1000) deep /= std::string(200, 'd');
    program = deep / std::string(1000 - deep.string().size() - 1, 'e');
    ASSERT_EQ(program.string().size(), 1000u);
    const fs::path root = write_toolchain(program);
    ASSERT_TRUE(testsupport::write_text(root / "gcc", "gcc\n"));
    ASSERT_TRUE(testsupport::write_text(root / "compiler.txt", (root / "gcc").string() + "\n"));
    EXPECT_EQ(acquire(), nullptr);
    EXPECT_STREQ(error, "build command too long");
    EXPECT_FALSE(fs::exists(root / "argv.txt"));
    EXPECT_FALSE(fs::exists(fs::path(cache_path()).replace_extension(".image")));
}

// The build reads the very bytes whose digest files the module: an image changed after it was
// read (here by the build itself, first thing) does not reach the build, and the module and its
// manifest stay those of the image that was read.
TEST_F(BiosModule, BuildReadsTheBytesThatWereHashed) {
    const std::string genuine_sha = sha256_of(bios);
    const fs::path planted = dir.path() / "planted.bin";
    ASSERT_TRUE(testsupport::write_bytes(planted, image_with_crc(kScph1001, 524288, 1)));
    const fs::path root = write_toolchain(program, "swap_from=" + planted.string() + "\nswap_to=" + bios.string() + "\n");
    const std::string module = cache_path();
    ASSERT_NE(acquire(), nullptr) << error << "\n" << out;
    ASSERT_EQ(sha256_of(bios), sha256_of(planted)) << "the player's file was changed during the build";
    EXPECT_EQ(testsupport::read_text(root / "dumped.txt"), genuine_sha + " 600\n")
        << "the bytes hashed, in a copy only the user can read";
    EXPECT_EQ(testsupport::read_text(fs::path(module).replace_extension(".manifest")),
              "psxzorv bios module v1\nmodel SCPH-1001\ncrc32 37157331\nsha256 " + genuine_sha + "\n");
    EXPECT_FALSE(fs::exists(fs::path(module).replace_extension(".image")));
}

// A FIFO where the image belongs is refused at once instead of waiting for a writer.
TEST_F(BiosModule, AFifoAsTheImageIsRefusedWithoutWaiting) {
    write_toolchain(program);
    bios = dir.path() / "bios.fifo";
    ASSERT_EQ(::mkfifo(bios.c_str(), 0600), 0);
    const testsupport::BoundedRun run = testsupport::run_bounded([&] {
        if (psx_bios_module_is_cached(bios.c_str(), program.c_str()) != 0) return 1;
        if (acquire() != nullptr) return 2;
        return std::string(error) == "cannot read the BIOS file" ? 0 : 3;
    });
    EXPECT_TRUE(run.finished) << "waited on the FIFO";
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_FALSE(fs::exists(program / "overlay_toolchain/argv.txt"));
}

// Notes name paths below folders as deep as the player's: printed, they are whole however long;
// the last-note getter holds their first 511 bytes.
TEST_F(BiosModule, NotesOfDeepFoldersArePrintedWhole) {
    program = dir.path() / std::string(200, 'p') / std::string(200, 'q') / "game";
    write_toolchain(program);
    ASSERT_NE(acquire(), nullptr) << error;
    psx_bios_registry_reset_for_test();
    ASSERT_EQ(psx_bios_register(&kBundled), 1);
    const std::string module = cache_path();
    const fs::path manifest = fs::path(module).replace_extension(".manifest");
    ASSERT_TRUE(testsupport::write_text(manifest, "psxzorv bios module v1\nmodel SCPH-1001\n"));
    fs::permissions(manifest, fs::perms(0644));
    ASSERT_NE(acquire(), nullptr) << error;
    const std::string note =
        "cached module " + module + " rejected: its manifest " + manifest.string() + " names another image (rebuilding)";
    ASSERT_GT(note.size(), 1000u);
    EXPECT_NE(out.find("psx_bios_module: " + note + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("psx_bios_module: loaded " + module + " (SCPH-1001, CRC 37157331)\n"), std::string::npos);
}

// The getter keeps as much of a long note as its buffer holds, and a short note whole.
TEST_F(BiosModule, LastNoteIsCutToItsBuffer) {
    const std::string long_text(700, 'n');
    testing::internal::CaptureStdout();
    bios_module_note("%s", long_text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "psx_bios_module: " + long_text + "\n");
    EXPECT_EQ(std::string(psx_bios_module_last_message()), long_text.substr(0, 511));
    testing::internal::CaptureStdout();
    bios_module_note("short %d", 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "psx_bios_module: short 7\n");
    EXPECT_STREQ(psx_bios_module_last_message(), "short 7");
}

TEST_F(BiosModule, LoadRefusals) {
    const fs::path folder = dir.path() / "modules";
    fs::create_directories(folder);
    const struct {
        const char* name;
        std::vector<std::string> defines;
        const char* message;
    } cases[] = {
        {"no_backend.so", {"NO_BACKEND_EXPORT"}, "not a BIOS module (exports missing)"},
        {"init_refuses.so", {"INIT_RESULT=0"}, "module init refused the callback tables"},
        {"no_call.so", {"NO_CALL"}, "module descriptor incomplete"},
    };
    char message[256];
    for (const auto& c : cases) {
        compile_module(folder / c.name, c.defines);
        EXPECT_EQ(psx_bios_module_load((folder / c.name).c_str(), message, sizeof message), nullptr) << c.name;
        EXPECT_STREQ(message, c.message);
    }
    EXPECT_EQ(psx_bios_module_load((folder / "absent.so").c_str(), message, sizeof message), nullptr);
    EXPECT_STREQ(message, "module file missing");
    // The loader's own reason, whole however deep its folder: it names the file, then why.
    const fs::path deep = folder / std::string(200, 'd') / std::string(200, 'e');
    fs::create_directories(deep);
    for (const fs::path& file : {folder / "text.so", deep / "text.so"}) {
        ASSERT_TRUE(testsupport::write_text(file, "not an object\n"));
        char whole[4096 + 512];
        EXPECT_EQ(psx_bios_module_load(file.c_str(), whole, sizeof whole), nullptr);
        const std::string reason = whole;
        EXPECT_EQ(reason.rfind(file.string() + ": ", 0), 0u) << reason;
        EXPECT_GT(reason.size(), file.string().size() + 2) << "the reason after the path";
    }

    // Seven more backends fill the registry of eight.
    static PsxBiosBackend fillers[7];
    for (PsxBiosBackend& f : fillers) {
        f = kBundled;
        ASSERT_EQ(psx_bios_register(&f), 1);
    }
    compile_module(folder / "good.so", {});
    EXPECT_EQ(psx_bios_module_load((folder / "good.so").c_str(), message, sizeof message), nullptr);
    EXPECT_STREQ(message, "backend registry full");
}

}  // namespace

}  // namespace bios_module_test
