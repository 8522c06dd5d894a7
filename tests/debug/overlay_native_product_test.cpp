// The product runs a guest overlay natively: a guest program reads a small function from its disc
// into RAM and calls it in a loop; with a matching unit in the overlay cache the calls run in the unit (counted
// by the debug server) until the program rewrites the overlay's first word, after which the same
// calls fall back to the interpreter with reason 2. The results equal those of a run without unit.
// States loaded from either half run the unit again or stay interpreted, as their bytes say.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "config/codegen_config_hash.h"
#include "config/game_toml/game_config.h"
#include "debug/debug_client.h"
#include "frontend/program_runner.h"
#include "guest/guest.h"
#include "guest/ovlcall.h"
#include "runtime/crc32.h"
#include "runtime/overlay_unit_fixture.h"
#include "support/debug_replies.h"
#include "support/eventually.h"
#include "support/guest_disc.h"

namespace overlay_native_product_test {

namespace {

using testsupport::word_of;

namespace fs = std::filesystem;

// The n-th number of the JSON array under `key`, or -1.
long long array_item(const std::string& reply, const std::string& key, int n) {
    size_t at = reply.find("\"" + key + "\":[");
    if (at == std::string::npos) return -1;
    at += key.size() + 4;
    for (int i = 0; i < n; ++i) at = reply.find(',', at) + 1;
    return std::stoll(reply.substr(at));
}

// The product on the ovlcall disc, headless with the debug server, driven through the port.
class Session {
public:
    Session(const fs::path& install, const std::string& iso, std::map<std::string, std::string> env,
            const char* program = PSXZORV_PROGRAM)
        : port_(free_loopback_port()), run_(program, install, install, args(iso, port_), with_server(std::move(env))) {
        started_ = run_.wait_for_output("psxzorv: debug server LISTENING on 127.0.0.1:" + std::to_string(port_));
        if (!started_) {
            run_.send(SIGKILL);
            const RunResult r = run_.finish();
            ADD_FAILURE() << "no debug server\n" << r.out << r.err;
        }
    }
    bool started() const { return started_; }
    std::string ask(const std::string& line) { return debug_exchange(port_, line + "\n"); }
    long long word(uint32_t address) {
        char line[96];
        std::snprintf(line, sizeof line, "{\"cmd\":\"read_ram\",\"addr\":\"0x%08X\",\"len\":4}", unsigned(address));
        return word_of(ask(line));
    }
    // Lets the program past hold point `number` (and every one before it).
    void go(int number) {
        char line[96];
        std::snprintf(line, sizeof line, "{\"cmd\":\"write_ram\",\"addr\":\"0x%08X\",\"val\":%d}", unsigned(OVLCALL_GO_ADDR), number);
        ask(line);
    }
    // Waits until `done` holds, the program reports a failed read or the wait's cap passed.
    template <typename Condition>
    bool until(Condition done) {
        const auto deadline = std::chrono::steady_clock::now() + testsupport::kProductWait;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            const long long phase = word(OVLCALL_PHASE_ADDR);
            if (phase > OVLCALL_READ_FAILED && phase <= OVLCALL_READ_FAILED + 8) {
                ADD_FAILURE() << "the overlay was not read from the disc, step " << phase - OVLCALL_READ_FAILED;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool held_at(long long call) {
        return until([&] { return word(OVLCALL_HELD_ADDR) == call && word(OVLCALL_COUNT_ADDR) == call; });
    }
    bool done() {
        return until([&] { return word(OVLCALL_PHASE_ADDR) == OVLCALL_DONE; });
    }
    // Saves or loads slot `slot` and waits until the frame loop did it.
    bool state(const char* op, int slot) {
        ask("{\"cmd\":\"savestate\",\"slot\":" + std::to_string(slot) + ",\"op\":\"" + op + "\"}");
        const std::string ok = std::string("\"pending\":0,\"last_ok\":1,\"last_op\":\"") + op + "\",\"last_slot\":" + std::to_string(slot);
        return until([&] { return ask("savestate_status").find(ok) != std::string::npos; });
    }
    std::string status() { return ask("{\"cmd\":\"overlay_loader_status\"}"); }
    ~Session() {
        if (!started_) return;
        run_.send(SIGTERM);
        const RunResult& r = run_.finish();
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    }

private:
    static std::vector<std::string> args(const std::string& iso, int port) {
        return {"--headless", "--disc", iso, "--debug-port", std::to_string(port)};
    }
    static std::map<std::string, std::string> with_server(std::map<std::string, std::string> env) {
        env["PSX_DEBUG_SERVER"] = "1";
        return env;
    }
    int port_;
    ProgramRun run_;
    bool started_ = false;
};

struct Outcome {
    long long sum = -1;
    long long count = -1;
    std::string status;
};

// A run straight through: every hold point let go at once.
Outcome run_through(const fs::path& install, const std::string& iso, std::map<std::string, std::string> env = {}) {
    Outcome outcome;
    Session session(install, iso, std::move(env));
    if (!session.started()) return outcome;
    // The program clears the go byte as it starts: let it go once it holds.
    if (session.held_at(OVLCALL_HOLD1)) session.go(2);
    session.done();
    outcome.sum = session.word(OVLCALL_SUM_ADDR);
    outcome.count = session.word(OVLCALL_COUNT_ADDR);
    outcome.status = session.status();
    return outcome;
}

}  // namespace

namespace {

const uint32_t kCode[3] = {OVLCALL_WORD0, OVLCALL_WORD1, OVLCALL_WORD2};
static_assert(sizeof kCode == OVLCALL_CODE_SIZE);

// The BIOS, the ovlcall disc (returned) and the title's configuration in `install`.
std::string prepare_install(const fs::path& install) {
    write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    const std::string iso = (install / "ovlcall.iso").string();
    write_file(install / "tree" / OVLCALL_FILE, std::string(reinterpret_cast<const char*>(kCode), sizeof kCode));
    if (!testsupport::master_guest_disc(install, iso, "ovlcall", "SLUS_000.01", "OVLCALL")) return "";
    write_file(install / "game.toml",
               "[game]\nname = \"Overlay Call\"\nid = \"SLUS-00001\"\nexe = \"SLUS_000.01\"\nload_address = \"80010000\"\n"
               "entry_pc = \"80010000\"\ntext_size = \"0\"\n[recompiler]\nseeds = \"seeds.txt\"\n[runtime]\n"
               "overlay_cache = true\n");
    return iso;
}

// A unit for the overlay in the title's gcc cache folder, built with `defines`.
void place_unit(const fs::path& install, const std::vector<std::string>& defines) {
    const uint32_t hash = PSXZorvV4::overlay_codegen_config_hash(PSXZorvV4::load_game_config(install / "game.toml"));
    const fs::path folder = overlayunit::tag_folder(install / "cache", "SLUS-00001", "gcc", hash);
    overlayunit::compile_unit(folder / "00180000_00000001.so", defines);
    const uint32_t crc = crc32_update(0xFFFFFFFFu, kCode, sizeof kCode) ^ 0xFFFFFFFFu;
    write_file(folder / "00180000_00000001.ranges", overlayunit::manifest_text(OVLCALL_CODE_ADDR, sizeof kCode, crc));
}

}  // namespace

TEST(OverlayNativeProduct, UnitRunsTheOverlayUntilItsBytesChange) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
    TempFolder install;
    const std::string iso = prepare_install(install.path());
    ASSERT_FALSE(iso.empty());

    // Without a unit every call is interpreted; the overlay, loaded by DMA after the game started,
    // is in the capture written at shutdown with the words that ran.
    const fs::path captures = install.path() / "captures" / "overlay_captures.json";
    const Outcome plain = run_through(install.path(), iso, {{"PSX_OVERLAY_CAPTURES", captures.string()}});
    ASSERT_EQ(plain.count, OVLCALL_CALLS) << plain.status;
    EXPECT_EQ(plain.sum, OVLCALL_CALLS * (OVLCALL_CALLS + 1) / 2);
    EXPECT_EQ(number_of(plain.status, "dispatch_native"), 0) << plain.status;
    const std::string capture = read_file(captures);
    const size_t window = capture.find("\"load_addr\": \"0x80180000\"");
    ASSERT_NE(window, std::string::npos) << capture.substr(0, 400);
    EXPECT_NE(capture.find("\"executed_pcs\": [\"0x80180000\", \"0x80180004\", \"0x80180008\"]", window), std::string::npos);
    EXPECT_FALSE(fs::is_empty(captures.string() + ".d")) << "committed to the store";

    place_unit(install.path(), {"FUNC_ADDR_HEX=80180000"});
    const uint32_t hash = PSXZorvV4::overlay_codegen_config_hash(PSXZorvV4::load_game_config(install.path() / "game.toml"));
    const fs::path folder = overlayunit::tag_folder(install.path() / "cache", "SLUS-00001", "gcc", hash);

    {
        Session native(install.path(), iso, {});
        ASSERT_TRUE(native.started());
        // A state in each half: with the overlay as read from the disc, and after its rewrite.
        ASSERT_TRUE(native.held_at(OVLCALL_HOLD1));
        ASSERT_TRUE(native.state("save", 1));
        native.go(1);
        ASSERT_TRUE(native.held_at(OVLCALL_HOLD2));
        ASSERT_TRUE(native.state("save", 2));
        native.go(2);
        ASSERT_TRUE(native.done());
        EXPECT_EQ(native.word(OVLCALL_COUNT_ADDR), OVLCALL_CALLS);
        EXPECT_EQ(native.word(OVLCALL_SUM_ADDR), plain.sum) << "the same results natively";
        std::string status = native.status();
        EXPECT_EQ(number_of(status, "loads"), 1) << status;
        EXPECT_EQ(number_of(status, "dispatch_native"), OVLCALL_FIRST_CALLS) << status;
        const std::string ring = native.ask("{\"cmd\":\"overlay_native_ring\"}");
        EXPECT_EQ(number_of(ring, "calls_total"), OVLCALL_FIRST_CALLS) << ring;
        EXPECT_NE(ring.find("{\"addr\":\"0x00180000\",\"crc\":\"0x"), std::string::npos) << ring;
        EXPECT_EQ(ring.find("\"returned\":0"), std::string::npos) << "every call returned: " << ring;
        const long long stale = array_item(status, "miss_reasons", 2);
        EXPECT_GE(stale, 1) << "stale after the rewrite: " << status;
        EXPECT_TRUE(fs::exists(folder / ".abi_00000025.ok"));

        // Back to the first half: the unit is checked against the restored bytes and runs again.
        ASSERT_TRUE(native.state("load", 1));
        ASSERT_TRUE(native.held_at(OVLCALL_HOLD1));
        native.go(2);
        ASSERT_TRUE(native.done());
        EXPECT_EQ(native.word(OVLCALL_SUM_ADDR), plain.sum);
        status = native.status();
        EXPECT_EQ(number_of(status, "dispatch_native"), 2 * OVLCALL_FIRST_CALLS - OVLCALL_HOLD1) << status;

        // A state taken with the rewritten overlay runs interpreted.
        ASSERT_TRUE(native.state("load", 2));
        ASSERT_TRUE(native.held_at(OVLCALL_HOLD2));
        native.go(2);
        ASSERT_TRUE(native.done());
        EXPECT_EQ(native.word(OVLCALL_SUM_ADDR), plain.sum);
        status = native.status();
        EXPECT_EQ(number_of(status, "dispatch_native"), 2 * OVLCALL_FIRST_CALLS - OVLCALL_HOLD1) << status;
        EXPECT_GT(array_item(status, "miss_reasons", 2), stale) << status;
    }

    // Start-up switches that keep the unit from running: every call is interpreted (reason 5).
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"PSX_OVERLAY_NATIVE_OFF", "1"},
                                      {"PSX_NATIVE_BLOCK", "0x80180000"}}) {
        SCOPED_TRACE(name);
        const Outcome refused = run_through(install.path(), iso, {{name, value}});
        ASSERT_EQ(refused.count, OVLCALL_CALLS) << refused.status;
        EXPECT_EQ(refused.sum, plain.sum);
        EXPECT_EQ(number_of(refused.status, "dispatch_native"), 0) << refused.status;
        EXPECT_GE(array_item(refused.status, "miss_reasons", 5), 1) << refused.status;
    }
}

// A unit that leaves v0 one too high is caught by the shadow comparison on its first call: the
// game keeps the interpreter's results, the candidate is barred, and the debug server reports the
// divergence as kind 2 on v0, the lazy record it came from and the candidate's device touch.
TEST(OverlayNativeProduct, ShadowComparisonBarsAUnitWithAWrongResult) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
    TempFolder install;
    const std::string iso = prepare_install(install.path());
    ASSERT_FALSE(iso.empty());
    place_unit(install.path(), {"FUNC_ADDR_HEX=80180000", "ADD=2"});

    Session session(install.path(), iso, {{"PSX_OVERLAY_DIFF", "1"}});
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.held_at(OVLCALL_HOLD1));
    // The overlay as read from the disc: its lazy record matches RAM and its unit is loaded.
    const std::string lazy = session.ask("{\"cmd\":\"overlay_candidates\",\"pc\":\"0x80180000\",\"lazy\":1}");
    EXPECT_NE(lazy.find("\"entry\":\"0x80180000\",\"file\":\"00180000_00000001.so\",\"funcs\":1,\"indexed\":1,"
                        "\"loaded\":1,"),
              std::string::npos)
        << lazy;
    EXPECT_NE(lazy.find("\"match\":1,\"contains\":1}"), std::string::npos) << lazy;
    session.go(2);
    ASSERT_TRUE(session.done());
    EXPECT_EQ(session.word(OVLCALL_COUNT_ADDR), OVLCALL_CALLS);
    EXPECT_EQ(session.word(OVLCALL_SUM_ADDR), OVLCALL_CALLS * (OVLCALL_CALLS + 1) / 2) << "the interpreter's results";
    EXPECT_EQ(number_of(session.status(), "dispatch_native"), 0);

    const std::string shadow = session.ask("{\"cmd\":\"overlay_shadow_dump\"}");
    EXPECT_EQ(number_of(shadow, "divergences"), 1) << shadow;
    EXPECT_NE(shadow.find("\"addr\":\"0x00180000\",\"kind\":2,\"index\":2,\"reg\":2,"), std::string::npos) << shadow;
    const long long native = std::stoll(shadow.substr(shadow.find("\"reg_native\":\"0x") + 16, 8), nullptr, 16);
    const long long interp = std::stoll(shadow.substr(shadow.find("\"reg_interp\":\"0x") + 16, 8), nullptr, 16);
    EXPECT_EQ(native, interp + 1) << shadow;
    const std::string detail = session.ask("{\"cmd\":\"overlay_shadow_detail\"}");
    EXPECT_NE(detail.find("{\"r\":2,\"name\":\"v0\","), std::string::npos) << detail;

    const std::string at = session.ask("{\"cmd\":\"overlay_candidates\",\"pc\":\"0x80180000\"}");
    EXPECT_NE(at.find("\"device_touch\":1"), std::string::npos) << at;
}

// A mod's hook at the overlay function's entry sees every call although a unit for it is in the
// cache: the calls are interpreted (reason 5) so that the hook runs, with the same results.
TEST(OverlayNativeProduct, ModEntryHookKeepsTheUnitAwayAndSeesEveryCall) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
    TempFolder install;
    const std::string iso = prepare_install(install.path());
    ASSERT_FALSE(iso.empty());
    place_unit(install.path(), {"FUNC_ADDR_HEX=80180000"});
    write_file(install.path() / "mods" / "installed" / "hook" / "1.0.0" / "manifest.toml",
               "format_version = 13\nid = \"hook\"\nversion = \"1.0.0\"\nname = \"Hook\"\n[[target]]\ngame_id = \"*\"\n"
               "[[feature]]\nid = \"hook\"\nname = \"Hook\"\ndefault_enabled = true\n"
               "[[plugin]]\nfeature = \"hook\"\nid = \"test.entry-hook\"\n"
               "[[plugin]]\nfeature = \"hook\"\nid = \"psx.debug-server\"\n");
    constexpr uint32_t kHookCount = GUEST_BUFFER_ADDR + 0x40;
    char count[16];
    std::snprintf(count, sizeof count, "%08X", unsigned(kHookCount));
    Session session(install.path(), iso, {{"PSXZORV_TEST_ENTRY_HOOK", "80180000"}, {"PSXZORV_TEST_ENTRY_COUNT", count}},
                    PSXZORV_ENTRY_HOOK_PRODUCT);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.held_at(OVLCALL_HOLD1));
    session.go(2);
    ASSERT_TRUE(session.done());
    EXPECT_EQ(session.word(OVLCALL_SUM_ADDR), OVLCALL_CALLS * (OVLCALL_CALLS + 1) / 2);
    EXPECT_EQ(session.word(kHookCount), OVLCALL_CALLS) << "the hook ran at every call";
    const std::string status = session.status();
    EXPECT_EQ(number_of(status, "dispatch_native"), 0) << status;
    EXPECT_GE(array_item(status, "miss_reasons", 5), OVLCALL_FIRST_CALLS) << status;
}

}  // namespace overlay_native_product_test
