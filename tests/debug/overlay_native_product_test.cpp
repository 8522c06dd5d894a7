// The product runs a guest overlay natively: a guest program reads a small function from its disc
// into RAM and calls it in a loop; with a matching unit in the overlay cache the calls run in the unit (counted
// by the debug server) until the program rewrites the overlay's first word, after which the same
// calls fall back to the interpreter with reason 2. The results equal those of a run without unit.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "config/codegen_config_hash.h"
#include "config/game_toml/game_config.h"
#include "debug/debug_client.h"
#include "frontend/program_runner.h"
#include "guest/guest.h"
#include "guest/ovlcall.h"
#include "runtime/crc32.h"
#include "runtime/overlay_unit_fixture.h"
#include "support/guest_disc.h"

namespace overlay_native_product_test {

namespace {

namespace fs = std::filesystem;

long long number_of(const std::string& reply, const std::string& key) {
    const size_t at = reply.find("\"" + key + "\":");
    if (at == std::string::npos) return -1;
    return std::stoll(reply.substr(at + key.size() + 3));
}

// The n-th number of the JSON array under `key`, or -1.
long long array_item(const std::string& reply, const std::string& key, int n) {
    size_t at = reply.find("\"" + key + "\":[");
    if (at == std::string::npos) return -1;
    at += key.size() + 4;
    for (int i = 0; i < n; ++i) at = reply.find(',', at) + 1;
    return std::stoll(reply.substr(at));
}

long long word_of(const std::string& reply) {
    const size_t at = reply.find("\"hex\":\"");
    if (at == std::string::npos || reply.size() < at + 15) return -1;
    const std::string hex = reply.substr(at + 7, 8);
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | uint32_t(std::stoul(hex.substr(size_t(i) * 2, 2), nullptr, 16));
    return value;
}

struct Outcome {
    long long sum = -1;
    long long count = -1;
    std::string status;
    std::string ring;
};

// Runs the product on the ovlcall disc, headless with the debug server, until the program is done.
Outcome run_product(const fs::path& install, const std::string& iso, std::map<std::string, std::string> env = {}) {
    Outcome outcome;
    const int port = free_loopback_port();
    env["PSX_DEBUG_SERVER"] = "1";
    ProgramRun run(PSXZORV_PROGRAM, install, install, {"--headless", "--disc", iso, "--debug-port", std::to_string(port)}, env);
    if (!run.wait_for_output("psxzorv: debug server LISTENING on 127.0.0.1:" + std::to_string(port))) {
        run.send(SIGKILL);
        const RunResult r = run.finish();
        ADD_FAILURE() << "no debug server\n" << r.out << r.err;
        return outcome;
    }
    const auto ask = [&](const std::string& line) { return debug_exchange(port, line + "\n"); };
    const auto read_word = [&](uint32_t address) {
        char line[96];
        std::snprintf(line, sizeof line, "{\"cmd\":\"read_ram\",\"addr\":\"0x%08X\",\"len\":4}", unsigned(address));
        return word_of(ask(line));
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    long long phase = -1;
    while ((phase = read_word(OVLCALL_PHASE_ADDR)) != OVLCALL_DONE && std::chrono::steady_clock::now() < deadline) {
        if (phase > OVLCALL_READ_FAILED && phase <= OVLCALL_READ_FAILED + 8) {
            ADD_FAILURE() << "the overlay was not read from the disc, step " << phase - OVLCALL_READ_FAILED;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    outcome.sum = read_word(OVLCALL_SUM_ADDR);
    outcome.count = read_word(OVLCALL_COUNT_ADDR);
    outcome.status = ask("{\"cmd\":\"overlay_loader_status\"}");
    outcome.ring = ask("{\"cmd\":\"overlay_native_ring\"}");
    run.send(SIGTERM);
    const RunResult& r = run.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    return outcome;
}

}  // namespace

TEST(OverlayNativeProduct, UnitRunsTheOverlayUntilItsBytesChange) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
    TempFolder install;
    write_file(install.path() / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    const std::string iso = (install.path() / "ovlcall.iso").string();
    const uint32_t code[3] = {OVLCALL_WORD0, OVLCALL_WORD1, OVLCALL_WORD2};
    static_assert(sizeof code == OVLCALL_CODE_SIZE);
    write_file(install.path() / "tree" / OVLCALL_FILE, std::string(reinterpret_cast<const char*>(code), sizeof code));
    ASSERT_TRUE(testsupport::master_guest_disc(install.path(), iso, "ovlcall", "SLUS_000.01", "OVLCALL"));
    write_file(install.path() / "game.toml",
               "[game]\nname = \"Overlay Call\"\nid = \"SLUS-00001\"\nexe = \"SLUS_000.01\"\nload_address = \"80010000\"\n"
               "entry_pc = \"80010000\"\ntext_size = \"0\"\n[recompiler]\nseeds = \"seeds.txt\"\n[runtime]\n"
               "overlay_cache = true\n");

    // Without a unit every call is interpreted.
    const Outcome plain = run_product(install.path(), iso);
    ASSERT_EQ(plain.count, OVLCALL_CALLS) << plain.status;
    EXPECT_EQ(plain.sum, OVLCALL_CALLS * (OVLCALL_CALLS + 1) / 2);
    EXPECT_EQ(number_of(plain.status, "dispatch_native"), 0) << plain.status;

    const uint32_t hash = PSXZorvV4::overlay_codegen_config_hash(PSXZorvV4::load_game_config(install.path() / "game.toml"));
    const fs::path folder = overlayunit::tag_folder(install.path() / "cache", "SLUS-00001", "gcc", hash);
    overlayunit::compile_unit(folder / "00180000_00000001.so", {"FUNC_ADDR_HEX=80180000"});
    const uint32_t crc = crc32_update(0xFFFFFFFFu, code, sizeof code) ^ 0xFFFFFFFFu;
    write_file(folder / "00180000_00000001.ranges", overlayunit::manifest_text(OVLCALL_CODE_ADDR, sizeof code, crc));

    const Outcome native = run_product(install.path(), iso);
    ASSERT_EQ(native.count, OVLCALL_CALLS) << native.status;
    EXPECT_EQ(native.sum, plain.sum) << "the same results natively";
    EXPECT_EQ(number_of(native.status, "loads"), 1) << native.status;
    EXPECT_EQ(number_of(native.status, "dispatch_native"), OVLCALL_FIRST_CALLS) << native.status;
    EXPECT_EQ(number_of(native.ring, "calls_total"), OVLCALL_FIRST_CALLS) << native.ring;
    EXPECT_NE(native.ring.find("{\"addr\":\"0x00180000\",\"crc\":\"0x"), std::string::npos) << native.ring;
    EXPECT_EQ(native.ring.find("\"returned\":0"), std::string::npos) << "every call returned: " << native.ring;
    EXPECT_GE(array_item(native.status, "miss_reasons", 2), 1) << "stale after the rewrite: " << native.status;
    EXPECT_TRUE(fs::exists(folder / ".abi_00000025.ok"));

    // Start-up switches that keep the unit from running: every call is interpreted (reason 5).
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"PSX_OVERLAY_NATIVE_OFF", "1"},
                                      {"PSX_NATIVE_BLOCK", "0x80180000"}}) {
        SCOPED_TRACE(name);
        const Outcome refused = run_product(install.path(), iso, {{name, value}});
        ASSERT_EQ(refused.count, OVLCALL_CALLS) << refused.status;
        EXPECT_EQ(refused.sum, plain.sum);
        EXPECT_EQ(number_of(refused.status, "dispatch_native"), 0) << refused.status;
        EXPECT_GE(array_item(refused.status, "miss_reasons", 5), 1) << refused.status;
    }
}

}  // namespace overlay_native_product_test
