// The product compiles a guest overlay while it runs: a guest program reads a small function from its
// disc and calls it without end, checking every result. With capture, autocompile (the stand-in
// compile command of the project's tools) and the shadow comparison on, the capture reaches the
// store, the command turns it into a unit, the loader picks the unit up at the rescan, the shadow
// comparison passes it 32 times, and from then on the calls run natively with the same results.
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
#include "guest/ovlloop.h"
#include "runtime/overlay_unit_fixture.h"
#include "support/debug_replies.h"
#include "support/eventually.h"
#include "support/guest_disc.h"

namespace overlay_autocompile_product_test {

namespace {

using testsupport::word_of;

namespace fs = std::filesystem;

}  // namespace

TEST(OverlayAutocompileProduct, CapturedOverlayIsCompiledCheckedAndRunNatively) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
    TempFolder install;
    write_file(install.path() / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    const std::string iso = (install.path() / "ovlloop.iso").string();
    const uint32_t code[3] = {OVLCALL_WORD0, OVLCALL_WORD1, OVLCALL_WORD2};
    write_file(install.path() / "tree" / OVLCALL_FILE, std::string(reinterpret_cast<const char*>(code), sizeof code));
    ASSERT_TRUE(testsupport::master_guest_disc(install.path(), iso, "ovlloop", "SLUS_000.01", "OVLLOOP"));
    const std::string head =
        "[game]\nname = \"Overlay Loop\"\nid = \"SLUS-00001\"\nexe = \"SLUS_000.01\"\nload_address = \"80010000\"\n"
        "entry_pc = \"80010000\"\ntext_size = \"0\"\n[recompiler]\nseeds = \"seeds.txt\"\n[runtime]\noverlay_cache = true\n";
    write_file(install.path() / "game.toml", head);
    // The command names no title or hash: the runtime hands it those of the loader's cache tag.
    write_file(install.path() / "game.toml", head + "overlay_autocompile_cmd = \"python3 " + PSXZORV_COMPILE_OVERLAYS + "\"\n");
    const uint32_t hash = PSXZorvV4::overlay_codegen_config_hash(PSXZorvV4::load_game_config(install.path() / "game.toml"));
    ASSERT_NE(hash, 0u);

    const fs::path captures = install.path() / "captures" / "overlay_captures.json";
    const int port = free_loopback_port();
    ProgramRun run(PSXZORV_PROGRAM, install.path(), install.path(),
                   {"--headless", "--disc", iso, "--debug-port", std::to_string(port)},
                   {{"PSX_DEBUG_SERVER", "1"}, {"PSX_OVERLAY_CAPTURES", captures.string()}, {"PSX_OVERLAY_DIFF", "1"}});
    ASSERT_TRUE(run.wait_for_output("psxzorv: debug server LISTENING on 127.0.0.1:" + std::to_string(port)));
    const auto ask = [&](const std::string& line) { return debug_exchange(port, line + "\n"); };
    const auto word = [&](uint32_t address) {
        char line[96];
        std::snprintf(line, sizeof line, "{\"cmd\":\"read_ram\",\"addr\":\"0x%08X\",\"len\":4}", unsigned(address));
        return word_of(ask(line));
    };

    // Native calls once the unit was compiled, loaded and passed its comparisons.
    std::string status;
    const auto deadline = std::chrono::steady_clock::now() + testsupport::kProductWait;
    while (std::chrono::steady_clock::now() < deadline) {
        status = ask("{\"cmd\":\"overlay_loader_status\"}");
        if (number_of(status, "dispatch_native") >= 256) break;
        const long long phase = word(OVLLOOP_PHASE_ADDR);
        ASSERT_FALSE(phase > OVLCALL_READ_FAILED && phase <= OVLCALL_READ_FAILED + 8) << "no overlay read, step " << phase - OVLCALL_READ_FAILED;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string compile = ask("{\"cmd\":\"autocompile_status\"}");
    ASSERT_GE(number_of(status, "dispatch_native"), 256) << status << "\n" << compile;

    EXPECT_GE(number_of(compile, "triggers"), 1) << compile;
    EXPECT_GE(number_of(compile, "rescans"), 1) << compile;
    EXPECT_FALSE(fs::is_empty(captures.string() + ".d")) << "the capture is in the store";
    const fs::path unit = overlayunit::tag_folder(install.path() / "cache", "SLUS-00001", "gcc", hash);
    bool overlay_unit = false;
    for (const auto& e : fs::directory_iterator(unit)) overlay_unit |= e.path().filename().string().rfind("00180000_", 0) == 0;
    EXPECT_TRUE(overlay_unit) << "the overlay's window became a unit";
    int tags = 0;
    for (const auto& e : fs::directory_iterator(unit.parent_path())) tags += e.is_directory() ? 1 : 0;
    EXPECT_EQ(tags, 1) << "one cache tag for the title";

    const std::string shadow = ask("{\"cmd\":\"overlay_shadow_dump\"}");
    EXPECT_GE(number_of(shadow, "shadow_calls"), 32) << shadow;
    EXPECT_EQ(number_of(shadow, "divergences"), 0) << shadow;
    const std::string candidates = ask("{\"cmd\":\"overlay_candidates\",\"pc\":\"0x80180000\"}");
    EXPECT_NE(candidates.find("\"diff_passes\":32"), std::string::npos) << candidates << "\n" << shadow;
    EXPECT_EQ(candidates.find("\"device_touch\":1"), std::string::npos) << "not barred: " << candidates;

    // Every call, interpreted, shadowed or native, returned its argument plus one.
    const long long calls = word(OVLLOOP_COUNT_ADDR);
    EXPECT_GT(calls, 256);
    EXPECT_EQ(word(OVLLOOP_WRONG_ADDR), 0);

    run.send(SIGTERM);
    const RunResult& r = run.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

}  // namespace overlay_autocompile_product_test
