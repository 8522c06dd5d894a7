// The overlay compile command of the tools: a capture, written by the runtime, of one page of
// hand-assembled functions becomes a unit per address segment with a manifest the loader accepts;
// what it cannot translate is a failure line of its class, malformed windows are refused, and a
// second run skips what is cached.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/overlay/capture/capture_file.h"
#include "runtime/overlay/overlay_manifest.h"
#include "runtime/overlay/overlay_unit_file.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace compile_overlays_test {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kPage = 0x180000;

void mark(uint32_t* bitmap, uint32_t physical) { bitmap[physical >> 7] |= 1u << ((physical >> 2) & 31); }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The page at 0x180000: two functions it translates, six it cannot.
std::vector<uint8_t> page() {
    std::vector<uint32_t> words(1025, 0);
    const auto put = [&](uint32_t offset, std::vector<uint32_t> code) {
        for (size_t i = 0; i < code.size(); ++i) words[offset / 4 + i] = code[i];
    };
    put(0x00, {0x24820001, 0x03E00008, 0x00000000});  // addiu v0, a0, 1; jr ra; nop
    put(0x10, {0x0C060000, 0x00000000, 0x03E00008});  // jal
    put(0x20, {0x88880000, 0x03E00008, 0x00000000});  // lwl
    put(0x30, {0x40806000, 0x03E00008, 0x00000000});  // mtc0
    put(0x40, {0x0000000C, 0x03E00008, 0x00000000});  // syscall
    put(0x50, {0xFC000000, 0x03E00008, 0x00000000});  // an undefined opcode
    put(0x60, {0x10000001, 0x08060000, 0x00000000});  // beq with a jump in its slot
    // A loop: lw t0, 0(a1); addiu a0, a0, -1; bgtz a0, back; sw t0, 4(a1); jr ra; nop
    put(0x70, {0x8CA80000, 0x2484FFFF, 0x1C80FFFD, 0xACA80004, 0x03E00008, 0x00000000});
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) {
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = uint8_t(words[i] >> (8 * b));
    }
    return bytes;
}

// The page's window as the runtime's capture writer writes it: entered at eight kseg0 addresses
// and once through kuseg.
std::string captured_window(const fs::path& folder, const std::vector<uint8_t>& bytes) {
    memtest::boot();
    std::memcpy(g_psx_ram + kPage, bytes.data(), bytes.size());
    uint32_t* const exec = g_dirty_ram_exec_pc_bitmap;
    for (uint32_t at = 0; at < 0x88; at += 4) mark(exec, kPage + at);
    for (uint32_t at = 0; at <= 0x70; at += 0x10) {
        mark(g_dirty_ram_dispatch_pc_bitmap, kPage + at);
        mark(g_dirty_ram_dispatch_seg_bitmap[1], kPage + at);
    }
    mark(g_dirty_ram_dispatch_seg_bitmap[0], kPage);
    const uint32_t words = dirty_ram_get_bitmap_word_count();
    std::vector<uint32_t> pages(words, 0);
    pages[(kPage >> 12) >> 5] |= 1u << ((kPage >> 12) & 31);
    capture_file_set_path((folder / "written.json").string());
    const bool written = capture_write_and_commit(words, pages.data(), g_dirty_ram_dispatch_pc_bitmap,
                                                  &g_dirty_ram_dispatch_seg_bitmap[0][0], exec, g_psx_ram, "test",
                                                  capture_next_sequence()) != 0;
    capture_file_set_path("overlay_captures.json");
    std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
    ++g_dirty_ram_exec_marks_cleared;
    std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof g_dirty_ram_dispatch_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_seg_bitmap, 0, sizeof g_dirty_ram_dispatch_seg_bitmap);
    EXPECT_TRUE(written);
    const std::string file = testsupport::read_text(folder / "written.json");
    EXPECT_EQ(file.rfind("[\n", 0), 0u);
    return file.size() > 5 ? file.substr(2, file.size() - 5) : "";
}

struct CommandRun {
    int status;
    std::string out;
};

// Runs the command with the umask `mask`.
CommandRun compile(const fs::path& captures, const fs::path& cache, const char* mask = "022") {
    const testsupport::ChildResult r = testsupport::run_child(
        {"/bin/sh", "-c", std::string("umask ") + mask + " && exec \"$@\"", "sh", "python3", PSXZORV_COMPILE_OVERLAYS,
         "--captures", captures.string(), "--out-dir", cache.string(), "--title", "SLUS-00001", "--config-hash", "00c0ffee"},
        true);
    return {r.status, r.out};
}

}  // namespace

TEST(CompileOverlays, UnitsFailureClassesAndRefusedWindows) {
    testsupport::ScratchDir dir("compile_overlays");
    const std::vector<uint8_t> bytes = page();
    const std::string good = captured_window(dir.path(), bytes);
    ASSERT_NE(good.find("\"load_addr\": \"0x80180000\""), std::string::npos) << good;
    // Refused windows: another schema, bytes that are not Base64, a size that is not whole pages, an
    // entry outside the window.
    const std::string b64 = good.substr(good.find("\"bytes_b64\": \"") + 14);
    const std::string captures =
        "[\n" + good + ",\n  {\"schema\": \"psxzorv overlay capture v2\"},\n" +
        replaced(good, b64.substr(0, b64.find('"')), "not base64!") + ",\n" +
        replaced(replaced(good, b64.substr(0, b64.find('"')), "AQCCJAgA4AM="), "\"size\": 4100", "\"size\": 8") + ",\n" +
        replaced(good, "\"kseg0\": [", "\"kseg0\": [\"0x801C0000\", ") + "\n]\n";
    ASSERT_TRUE(testsupport::write_text(dir.path() / "captures.json", captures));
    const fs::path cache = dir.path() / "cache";
    const CommandRun first = compile(dir.path() / "captures.json", cache);
    EXPECT_EQ(first.status, 1) << first.out;
    for (const char* line : {"SHARD FAIL [call] func_80180010", "SHARD FAIL [unaligned] func_80180020",
                             "SHARD FAIL [coprocessor] func_80180030", "SHARD FAIL [trap] func_80180040",
                             "SHARD FAIL [reserved] func_80180050", "SHARD FAIL [delay-slot] func_80180060",
                             "SHARD FAIL [capture] window 1:", "SHARD FAIL [capture] window 2:",
                             "SHARD FAIL [capture] window 3:", "SHARD FAIL [capture] window 4:",
                             "\nPSX_SHARD_RESULT ok=3 failed=10 skipped=0 units=2\n"}) {
        EXPECT_NE(first.out.find(line), std::string::npos) << line << "\n" << first.out;
    }

    // The kseg0 unit beside its manifest, and the kuseg one in its segment folder.
    const fs::path tag = cache / "SLUS-00001" / "gcc" / "linux-x86_64" / "cg19_68ad6057_gc00c0ffee_f0";
    const struct {
        fs::path folder;
        std::vector<std::string> functions;
        uint32_t segment;
    } units[] = {{tag, {"func_80180000", "func_80180070"}, 0x80000000u}, {tag / "seg-kuseg", {"func_00180000"}, 0}};
    for (const auto& u : units) {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(u.folder)) {
            if (e.path().extension() == ".so") found.push_back(e.path());
        }
        ASSERT_EQ(found.size(), 1u) << u.folder;
        EXPECT_EQ(found[0].filename().string().rfind("00180000_", 0), 0u) << found[0];
        int count = 0, has_pair = 0, provenance = 0;
        uint64_t pair = 0;
        uint32_t segment = 1;
        fs::path ranges = found[0];
        OverlayManifestEntry* entries =
            parse_manifest(ranges.replace_extension(".ranges").c_str(), &count, &pair, &has_pair, &provenance, &segment);
        ASSERT_NE(entries, nullptr) << testsupport::read_text(ranges);
        EXPECT_EQ(count, int(u.functions.size()));
        EXPECT_EQ(segment, u.segment);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(man_structurally_valid(&entries[i]), 1);
            EXPECT_EQ(ranges_delay_slots_hashed(entries[i].range_start, entries[i].range_len, entries[i].range_count), 1)
                << "range of " << u.functions[size_t(i)] << " holds its delay slots";
        }
        delete[] entries;
        void* unit = dlopen(found[0].c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(unit, nullptr) << dlerror();
        const auto abi = reinterpret_cast<int (*)(void)>(dlsym(unit, "overlay_abi"));
        ASSERT_NE(abi, nullptr);
        EXPECT_EQ(abi(), 37);
        for (const char* name : {"overlay_init", "overlay_flush_cycles"}) EXPECT_NE(dlsym(unit, name), nullptr) << name;
        for (const std::string& name : u.functions) EXPECT_NE(dlsym(unit, name.c_str()), nullptr) << name;
        dlclose(unit);
    }

    // The same capture again: every function of the page is already in the cache.
    const CommandRun second = compile(dir.path() / "captures.json", cache);
    EXPECT_NE(second.out.find("\nPSX_SHARD_RESULT ok=0 failed=4 skipped=9 units=0\n"), std::string::npos) << second.out;

    // No capture file: a failure of its own class and a result line.
    const CommandRun missing = compile(dir.path() / "absent.json", cache);
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out.rfind("SHARD FAIL [capture] ", 0), 0u) << missing.out;
    EXPECT_NE(missing.out.find("PSX_SHARD_RESULT ok=0 failed=0 skipped=0\n"), std::string::npos) << missing.out;
}

// Whatever the umask, the cache the command writes is writable by neither group nor others, so
// the runtime takes its units.
TEST(CompileOverlays, CacheIsWrittenForItsOwnerAlone) {
    testsupport::ScratchDir dir("compile_overlays_modes");
    fs::permissions(dir.path(), fs::perms(0755));
    ASSERT_TRUE(testsupport::write_text(dir.path() / "captures.json", "[\n" + captured_window(dir.path(), page()) + "\n]\n"));
    const fs::path cache = dir.path() / "cache";
    const CommandRun run = compile(dir.path() / "captures.json", cache, "000");
    ASSERT_NE(run.out.find("units=2\n"), std::string::npos) << run.out;
    int units = 0;
    for (const auto& e : fs::recursive_directory_iterator(cache)) {
        struct stat st;
        ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 022, 0u) << e.path() << " " << std::oct << st.st_mode;
        if (e.path().extension() != ".so") continue;
        ++units;
        EXPECT_EQ(overlay_unit_trust_problem(e.path().string(), cache.string(), geteuid()), "");
    }
    EXPECT_EQ(units, 2);
}

// The runtime hands the command its title and hash: without them on the command line the units
// land under the runtime's tag; a command line that names others is refused, as its units would
// never be read.
TEST(CompileOverlays, TitleAndHashFromTheRuntime) {
    testsupport::ScratchDir dir("compile_overlays_env");
    ASSERT_TRUE(testsupport::write_text(dir.path() / "captures.json", "[\n" + captured_window(dir.path(), page()) + "\n]\n"));
    const fs::path cache = dir.path() / "cache";
    const std::string title = "PSX_OVERLAY_TITLE=SLUS-00001", hash = "PSX_OVERLAY_CONFIG_HASH=00c0ffee";
    const struct {
        std::vector<std::string> env, args;
        int status;
        const char* says;
    } cases[] = {
        {{title, hash}, {}, 1, "PSX_SHARD_RESULT ok=3"},
        {{title, hash}, {"--title", "SLUS-00001", "--config-hash", "00C0FFEE"}, 1, "PSX_SHARD_RESULT ok=3"},
        {{title, hash}, {"--config-hash", "0"}, 2, "--config-hash 00000000 differs from the runtime's 00c0ffee"},
        {{title, hash}, {"--title", "SLUS-00002"}, 2, "--title SLUS-00002 differs from the runtime's SLUS-00001"},
        {{hash}, {}, 2, "no --title given and PSX_OVERLAY_TITLE is not set"},
        {{title, "PSX_OVERLAY_CONFIG_HASH=xyz"}, {}, 2, "PSX_OVERLAY_CONFIG_HASH: not a hexadecimal number"},
    };
    for (const auto& c : cases) {
        fs::remove_all(cache);
        std::vector<std::string> argv = {"env", "-u", "PSX_OVERLAY_TITLE", "-u", "PSX_OVERLAY_CONFIG_HASH"};
        argv.insert(argv.end(), c.env.begin(), c.env.end());
        for (const char* word : {"python3", PSXZORV_COMPILE_OVERLAYS, "--captures"}) argv.push_back(word);
        argv.push_back((dir.path() / "captures.json").string());
        argv.push_back("--out-dir");
        argv.push_back(cache.string());
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const testsupport::ChildResult r = testsupport::run_child(argv, true);
        EXPECT_EQ(r.status, c.status) << c.says << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(fs::exists(cache / "SLUS-00001" / "gcc" / "linux-x86_64" / "cg19_68ad6057_gc00c0ffee_f0"), c.status == 1)
            << c.says;
    }
}

}  // namespace compile_overlays_test
