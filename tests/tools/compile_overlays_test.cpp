// The overlay compile command of the tools: a capture of one page of hand-assembled functions
// becomes a unit per address segment with a manifest the loader accepts, what it cannot translate
// is a failure line of its class, malformed windows are refused, and a second run skips.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/overlay/overlay_manifest.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace compile_overlays_test {

namespace {

namespace fs = std::filesystem;

std::string base64(const std::vector<uint8_t>& data) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        const uint32_t n = uint32_t(data[i]) << 16 | (i + 1 < data.size() ? uint32_t(data[i + 1]) << 8 : 0) |
                           (i + 2 < data.size() ? uint32_t(data[i + 2]) : 0);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < data.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < data.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

// One window as the capture writer lays it out, with its entries by segment.
std::string window(uint32_t load, const std::vector<uint8_t>& bytes, uint32_t guard, const std::string& kseg0,
                   const std::string& kuseg = "", const std::string& b64 = "") {
    return "  {\n    \"schema\": \"psxzorv overlay capture v3\",\n    \"load_addr\": \"0x" + [&] {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", unsigned(load));
        return std::string(hex);
    }() + "\",\n    \"size\": " + std::to_string(bytes.size()) + ",\n    \"guard_bytes\": " + std::to_string(guard) +
           ",\n    \"bytes_b64\": \"" + (b64.empty() ? base64(bytes) : b64) +
           "\",\n    \"executed_pcs\": [],\n    \"dispatch_entry_pcs\": [],\n    \"dispatch_entry_segments\": {\"kuseg\": [" +
           kuseg + "], \"kseg0\": [" + kseg0 + "], \"kseg1\": []},\n    \"function_entry_pcs\": [],\n    \"seeds\": []\n  }";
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

struct Run {
    int status;
    std::string out;
};

Run compile(const fs::path& captures, const fs::path& cache) {
    const testsupport::ChildResult r =
        testsupport::run_child({"python3", PSXZORV_COMPILE_OVERLAYS, "--captures", captures.string(), "--out-dir",
                                cache.string(), "--title", "SLUS-00001", "--config-hash", "00c0ffee"},
                               true);
    return {r.status, r.out};
}

}  // namespace

TEST(CompileOverlays, UnitsFailureClassesAndRefusedWindows) {
    testsupport::ScratchDir dir("compile_overlays");
    const std::vector<uint8_t> bytes = page();
    std::string kseg0;
    for (uint32_t at = 0; at <= 0x70; at += 0x10) kseg0 += std::string(at ? ", " : "") + "\"0x801800" + (at < 0x10 ? "0" : "") + [&] {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%X", unsigned(at));
        return std::string(hex);
    }() + "\"";
    const std::vector<uint8_t> short_bytes(bytes.begin(), bytes.begin() + 8);
    const std::string captures = "[\n" + window(0x80180000, bytes, 4, kseg0, "\"0x00180000\"") + ",\n" +
                                 "  {\"schema\": \"psxzorv overlay capture v2\"},\n" +
                                 window(0x80190000, bytes, 4, "\"0x80190000\"", "", "not base64!") + ",\n" +
                                 window(0x801A0000, short_bytes, 4, "\"0x801A0000\"") + ",\n" +
                                 window(0x801B0000, bytes, 4, "\"0x801C0000\"") + "\n]\n";
    ASSERT_TRUE(testsupport::write_text(dir.path() / "captures.json", captures));
    const fs::path cache = dir.path() / "cache";
    const Run first = compile(dir.path() / "captures.json", cache);
    EXPECT_EQ(first.status, 1) << first.out;
    for (const char* line : {"SHARD FAIL [call] func_80180010", "SHARD FAIL [unaligned] func_80180020",
                             "SHARD FAIL [coprocessor] func_80180030", "SHARD FAIL [trap] func_80180040",
                             "SHARD FAIL [reserved] func_80180050", "SHARD FAIL [delay-slot] func_80180060",
                             "SHARD FAIL [capture] window 1:", "SHARD FAIL [capture] window 2:",
                             "SHARD FAIL [capture] window 3:", "SHARD FAIL [capture] window 4:",
                             "\nPSX_SHARD_RESULT ok=3 failed=10 skipped=0 units=2\n"}) {
        EXPECT_NE(first.out.find(line), std::string::npos) << line << "\n" << first.out;
    }

    // The manifests are checked against the page in guest RAM.
    memtest::boot();
    std::memcpy(g_psx_ram + 0x180000, bytes.data(), bytes.size() - 4);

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
    const Run second = compile(dir.path() / "captures.json", cache);
    EXPECT_NE(second.out.find("\nPSX_SHARD_RESULT ok=0 failed=4 skipped=9 units=0\n"), std::string::npos) << second.out;

    // No capture file: a failure of its own class and a result line.
    const Run missing = compile(dir.path() / "absent.json", cache);
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out.rfind("SHARD FAIL [capture] ", 0), 0u) << missing.out;
    EXPECT_NE(missing.out.find("PSX_SHARD_RESULT ok=0 failed=0 skipped=0\n"), std::string::npos) << missing.out;
}

}  // namespace compile_overlays_test
