// The launcher's Mods page in the product, driven through the launcher's automation script under an
// Xvfb of the test's own: a package made here as a ZIP is installed through the Install button and
// the built-in file browser, its feature switched on and its option raised, and PLAY runs the demo
// disc with the option's letter patched into the greeting; a second launch removes the package.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "frontend/program_runner.h"
#include "tests/mods/package_store/zip_fixture.h"
#include "support/guest_disc.h"
#include "support/x_server.h"

namespace mods_page_product_test {

namespace fs = std::filesystem;

namespace {

std::string read_binary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The guest address of the greeting in the demo's PS-X EXE.
uint32_t greeting_address(const std::string& exe) {
    const size_t at = exe.find("demo: hello", 0x800);
    if (at == std::string::npos) return 0;
    const uint32_t load = uint8_t(exe[0x18]) | uint8_t(exe[0x19]) << 8 | uint8_t(exe[0x1A]) << 16 |
                          uint32_t(uint8_t(exe[0x1B])) << 24;
    return load + uint32_t(at - 0x800);
}

// The package: feature "f", off until switched on, whose integer option "n" (default 100, the
// letter d) replaces the greeting's first letter.
std::string manifest(uint32_t greeting) {
    return "format_version = 13\nid = \"greeting\"\nversion = \"1.0.0\"\nname = \"Greeting\"\n"
           "[[target]]\ngame_id = \"*\"\n"
           "[[feature]]\nid = \"f\"\nname = \"Greeting letter\"\ndefault_enabled = false\n"
           "[[option]]\nfeature = \"f\"\nid = \"n\"\nlabel = \"Letter\"\ntype = \"integer\"\nmin = 0\nmax = 255\n"
           "step = 1\ndefault = 100\n"
           "[[patch]]\nfeature = \"f\"\ntarget = \"main_exe\"\naddress = " +
           std::to_string(greeting) + "\nexpected = \"64\"\nreplace_from = { option = \"n\", encoding = \"u8\" }\n";
}

class ModsPageProduct : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(x_.display().empty()) << "Xvfb did not start";
        const std::string exe = read_binary(std::string(PSXZORV_DEMO_DIR) + "/tree/SLUS_999.99");
        const uint32_t greeting = greeting_address(exe);
        ASSERT_NE(greeting, 0u);
        write_file(install_.path() / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
        const fs::path tree = install_.path() / "tree";
        write_file(tree / "SYSTEM.CNF", "BOOT = cdrom:\\SLUS_000.01;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n");
        write_file(tree / "SLUS_000.01", exe);
        write_file(tree / "TEX.BIN", read_binary(std::string(PSXZORV_DEMO_DIR) + "/tree/TEX.BIN"));
        iso_ = (install_.path() / "demo.iso").string();
        ASSERT_TRUE(testsupport::master_iso(tree, iso_));
        write_file(install_.path() / "game.toml",
                   "[game]\nname = \"Demo\"\nid = \"SLUS-00001\"\nexe = \"SLUS_000.01\"\nload_address = \"80010000\"\n"
                   "text_size = \"0\"\nentry_pc = \"80010000\"\n[recompiler]\nseeds = \"seeds.txt\"\n");
        const std::vector<uint8_t> zip = ziptest::make_zip({{"manifest.toml", manifest(greeting)}});
        write_file(install_.path() / "greeting.zip", std::string(zip.begin(), zip.end()));
    }

    // One launcher session of the product on the demo disc, driven by `script` in the 1,100 x 880
    // window.
    RunResult launch(const std::string& script) {
        const std::map<std::string, std::string> environment = {
            {"DISPLAY", x_.display()},     {"SDL_VIDEODRIVER", "x11"},
            {"SDL_AUDIODRIVER", "dummy"},  {"ZUZ_TEST_HIDDEN", "1"},
            {"ZUZ_FORCE_USABLE_BOUNDS", "1280x1024"}, {"ZUZ_SCRIPT", script}};
        ProgramRun run(PSXZORV_PROGRAM, install_.path(), install_.path(), {"--disc", iso_}, environment);
        return run.finish();
    }

    testsupport::XServer x_;
    TempFolder install_;
    std::string iso_;
};

TEST_F(ModsPageProduct, InstallSwitchOnChangeAnOptionPlayThenRemove) {
    // Mods view; Install .zip; the browser lists the disc's folder: the package, then "Use
    // selected file"; the feature's switch; nine presses of the option's "+"; PLAY.
    std::string script = "wait:2;view:mods;wait:3;click:112,180;wait:3;click:310,412;wait:2;click:303,708;wait:3;"
                         "click:65,314;wait:2";
    for (int i = 0; i < 9; ++i) script += ";click:866,416;wait:1";
    script += ";click:970,818;wait:30";
    const RunResult& played = launch(script);
    EXPECT_EQ(played.exit_status, 0) << played.out << played.err;
    EXPECT_TRUE(fs::exists(install_.path() / "mods" / "installed" / "greeting" / "1.0.0" / "manifest.toml"));
    const std::string state = read_file(install_.path() / "mods" / "state.toml");
    EXPECT_NE(state.find("enabled = true"), std::string::npos) << state;
    EXPECT_NE(state.find("n = \"109\""), std::string::npos) << state;
    EXPECT_NE(played.out.find("psxzorv: applied mod plan "), std::string::npos) << played.out;
    EXPECT_NE(played.err.find("tty: memo: hello from the demo disc"), std::string::npos) << played.err;

    // A package in use cannot be removed: switch the feature off, then Installed packages, Remove
    // and the confirmation's Remove; the script's end closes the launcher.
    const RunResult& removed = launch("wait:2;view:mods;wait:3;click:65,288;wait:2;click:172,138;wait:3;"
                                      "click:425,272;wait:3;click:612,137;wait:3");
    EXPECT_EQ(removed.exit_status, 0) << removed.out << removed.err;
    EXPECT_FALSE(fs::exists(install_.path() / "mods" / "installed" / "greeting" / "1.0.0"));

    const RunResult& plain = launch("wait:2;click:970,818;wait:30");
    EXPECT_NE(plain.err.find("tty: demo: hello from the demo disc"), std::string::npos) << plain.err;
}

}  // namespace

}  // namespace mods_page_product_test
