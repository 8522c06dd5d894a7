// The product with a mods folder: a package patches the demo's greeting in its main executable,
// the demo prints the patched text, and the last-run report names the plan's fingerprint.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "frontend/program_runner.h"
#include "support/guest_disc.h"

namespace product_mod_test {

namespace fs = std::filesystem;

namespace {

std::string read_binary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The guest address of `text` in the PS-X EXE: its load address plus the text offset.
uint32_t address_of(const std::string& exe, const std::string& text) {
    const size_t at = exe.find(text, 0x800);
    if (at == std::string::npos || exe.size() < 0x800) return 0;
    const uint32_t load = uint8_t(exe[0x18]) | uint8_t(exe[0x19]) << 8 | uint8_t(exe[0x1A]) << 16 |
                          uint32_t(uint8_t(exe[0x1B])) << 24;
    return load + uint32_t(at - 0x800);
}

// The demo under a serial in a program folder with the bundled BIOS and a package that patches the
// greeting; with `game_toml` the title's game.toml too.
ProgramRun greeting_run(TempFolder& install, bool game_toml) {
    const std::string exe = read_binary(std::string(PSXZORV_DEMO_DIR) + "/tree/SLUS_999.99");
    const uint32_t greeting = address_of(exe, "demo: hello");
    EXPECT_NE(greeting, 0u);
    write_file(install.path() / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    // The demo under a serial, so the title's disc check passes.
    const fs::path tree = install.path() / "tree";
    write_file(tree / "SYSTEM.CNF", "BOOT = cdrom:\\SLUS_000.01;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n");
    write_file(tree / "SLUS_000.01", exe);
    write_file(tree / "TEX.BIN", read_binary(std::string(PSXZORV_DEMO_DIR) + "/tree/TEX.BIN"));
    const std::string iso = (install.path() / "demo.iso").string();
    EXPECT_TRUE(testsupport::master_iso(tree, iso));
    if (game_toml)
        write_file(install.path() / "game.toml",
                   "[game]\nname = \"Demo\"\nid = \"SLUS-00001\"\nexe = \"SLUS_000.01\"\n"
                   "load_address = \"80010000\"\ntext_size = \"0\"\nentry_pc = \"80010000\"\n[recompiler]\nseeds = \"seeds.txt\"\n");
    write_file(install.path() / "mods" / "installed" / "greeting" / "1.0.0" / "manifest.toml",
               "format_version = 13\nid = \"greeting\"\nversion = \"1.0.0\"\nname = \"Greeting\"\n"
               "[[target]]\ngame_id = \"*\"\n"
               "[[feature]]\nid = \"f\"\nname = \"F\"\ndefault_enabled = true\n"
               "[[patch]]\nfeature = \"f\"\ntarget = \"main_exe\"\naddress = " +
                   std::to_string(greeting) + "\nexpected = \"64656d6f\"\nreplace = \"6d6f6473\"\n");
    return ProgramRun(PSXZORV_PROGRAM, install.path(), install.path(), {"--headless", "--disc", iso});
}

TEST(ProductMods, APackagePatchesTheDemosGreeting) {
    TempFolder install;
    ProgramRun run = greeting_run(install, true);
    const RunResult& r = run.finish();
    EXPECT_NE(r.err.find("tty: mods: hello from the demo disc"), std::string::npos) << r.out << r.err;
    const size_t applied = r.out.find("psxzorv: applied mod plan ");
    ASSERT_NE(applied, std::string::npos) << r.out;
    const std::string fingerprint = r.out.substr(applied + 26, 64);
    const std::string report = read_file(install.path() / "psx_last_run_report.json");
    EXPECT_NE(report.find("\"mod_plan_fingerprint\": \"" + fingerprint + "\""), std::string::npos) << report;
}

// Without a game.toml the guarded writes wait for the boot executable's own entry.
TEST(ProductMods, WithoutGameTomlTheBootExecutablesEntryAppliesThePatch) {
    TempFolder install;
    ProgramRun run = greeting_run(install, false);
    const RunResult& r = run.finish();
    EXPECT_NE(r.err.find("tty: mods: hello from the demo disc"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("psxzorv: applied mod plan "), std::string::npos) << r.out;
}

}  // namespace

}  // namespace product_mod_test
