// game.toml loading: the frame, table order, [game], [netplay], [recompiler], [load_accel],
// draw-distance clamps and mod immediate sites.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "config/codegen_config_hash.h"
#include "config/game_toml/game_config.h"
#include "config_fixture.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace game_config_test {

namespace fs = std::filesystem;
using PSXZorvV4::GameConfig;
using PSXZorvV4::load_game_config;

namespace {

// A complete program table.
const std::string kGame =
    "[game]\nname = \"Quarrelmoor, The\"\nexe = \"bin/MAIN.EXE\"\nload_address = \"0x80010000\"\n"
    "entry_pc = \"0x80010100\"\ntext_size = \"0x800\"\nstack_base = \"0x801FFF00\"\n";
// Keys written right after it land in [recompiler].
const std::string kBase = kGame + "[recompiler]\nseeds = \"seeds.txt\"\n";
const std::string kQuality =
    "{path}: [quality.*] graphics presets are no longer supported; delete the [quality] tables (the title's [video] "
    "keys are its only look, and players adjust it through the built-in CRT Filter and Image Filtering mods, "
    "docs/config_schema.md)";

std::string hex_text(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

struct Row {
    std::string toml;
    std::string error;  // "" when the file loads, "*" for the TOML reader's error; "{path}" is the file's path
};

class GameConfigFile : public ConfigFolder {
protected:
    GameConfig load(const std::string& text) { return load_game_config(write("game.toml", text)); }
    std::string error(const std::string& text) {
        const fs::path path = write("game.toml", text);
        return error_of([&] { load_game_config(path); });
    }
    void expect_rows(const std::vector<Row>& rows) {
        const fs::path path = root() / "game.toml";
        for (const Row& row : rows) {
            const std::string message = error(row.toml);
            if (row.error == "*") {  // the TOML reader's own error, on one line
                EXPECT_FALSE(message.empty()) << row.toml;
                EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            } else {
                EXPECT_EQ(message, with_path(row.error, path)) << row.toml;
            }
        }
    }
};

TEST_F(GameConfigFile, MissingFileIsNamedByItsAbsolutePath) {
    testsupport::ScopedChdir here(root());
    EXPECT_EQ(error_of([] { load_game_config("nothing/game.toml"); }),
              "game config not found: " + (root() / "nothing/game.toml").string());
}

TEST_F(GameConfigFile, CompleteFileWithItsLocationAndDefaults) {
    testsupport::ScopedChdir here(root());
    write("game.toml", kBase);
    const GameConfig config = load_game_config("game.toml");
    EXPECT_EQ(config.config_path, root() / "game.toml");
    EXPECT_EQ(config.project_root, root());
    EXPECT_EQ(config.name, "Quarrelmoor, The");
    EXPECT_EQ(config.id, "");
    EXPECT_EQ(config.players, 1);
    EXPECT_EQ(config.exe, root() / "bin/MAIN.EXE");
    EXPECT_EQ(config.load_address, 0x80010000u);
    EXPECT_EQ(config.entry_pc, 0x80010100u);
    EXPECT_EQ(config.text_size, 0x800u);
    EXPECT_EQ(config.stack_base, 0x801FFF00u);
    EXPECT_EQ(config.seeds, root() / "seeds.txt");
    EXPECT_EQ(config.out_dir, root() / "generated");
    EXPECT_TRUE(config.strict);
    EXPECT_EQ(config.discovery, "whole-image");
    EXPECT_EQ(config.out_stem, "MAIN");
    EXPECT_FALSE(config.offer_vulkan);
    EXPECT_EQ(config.runtime.language, "en");
    EXPECT_EQ(config.widescreen.screen_w_imms, (std::vector<uint32_t>{320, 321}));
    EXPECT_FALSE(config.has_disc_crc);
    EXPECT_FALSE(config.netplay_disc_expect.check_leadout);
}

TEST_F(GameConfigFile, FrameErrorsAndTheFirstErrorWins) {
    expect_rows({
        {"", "{path}: missing [game] (or [program]) block"},
        {kBase + "[quality.low]\nx = 1\n", kQuality},
        {kBase + "[quality]\n", kQuality},
        {kBase + "[notes]\ntext = \"ignored\"\n[game.extra]\ncomment = 1\n", ""},
        // [netplay] is read before the runtime tables, which are read before [quality].
        {kBase + "[netplay]\nlocal_viewport = \"horizontal\"\n[runtime]\ndebug_port = 70000\n",
         "[netplay] local_viewport must be \"vertical_split\", got 'horizontal'"},
        {kBase + "[runtime]\ndebug_port = 70000\n[quality]\n", "[runtime] debug_port out of range (0..65535): 70000"},
        {kBase + "[[draw_distance.clamp]]\naddress = \"0x80010002\"\nexpected = \"0\"\nreg = 1\nmax = 1\n[quality]\n",
         "{path}: draw-distance clamp address 0x80010002 is not instruction-aligned"},
        {kBase + "[quality]\n[[mod_immediate.sites]]\naddress = \"zz\"\n", kQuality},
        // The widescreen family comes after [netplay] and the vsync query, before the runtime tables.
        {kBase + "[netplay]\nlocal_viewport = \"x\"\n[widescreen]\nauto_ui_anchor = \"Edges\"\n",
         "[netplay] local_viewport must be \"vertical_split\", got 'x'"},
        {kBase + "[load_accel.vsync_query]\nfunc = \"1\"\n[widescreen]\nauto_ui_anchor = \"Edges\"\n",
         "{path}: [load_accel.vsync_query] func, counter_addr, gpustat_ptr_addr, timer1_ptr_addr, and timer1_cache_addr "
         "must be set together"},
        {kBase + "[widescreen]\nauto_ui_anchor = \"Edges\"\n[runtime]\ndebug_port = 70000\n[quality]\n",
         "{path}: [widescreen] auto_ui_anchor must be \"edges\" or \"in_place\", got \"Edges\""},
        {kBase + "hot_funcs = [\"0xzz\"]\n[netplay]\nlocal_viewport = \"x\"\n",
         "[netplay] local_viewport must be \"vertical_split\", got 'x'"},
        {kBase + "hot_funcs = [\"0xzz\"]\n",
         "config field 'recompiler.hot_funcs': expected hex string, got '0xzz' (no hexadecimal digits)"},
    });
}

TEST_F(GameConfigFile, SyntaxAndTypeErrorsAreOneLine) {
    const std::string syntax = error("[game\nname = \"x\"\n");
    EXPECT_EQ(syntax.rfind("TOML syntax error in " + (root() / "game.toml").string() + ": ", 0), 0u) << syntax;
    for (const std::string& text : std::vector<std::string>{"netplay = 1\n" + kBase, "game = 1\n", kBase + "[video]\noffer_vulkan = \"yes\"\n",
                                   "[game]\nexe = \"a.exe\"\n"}) {
        const std::string message = error(text);
        EXPECT_FALSE(message.empty()) << text;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
    EXPECT_NE(error(kBase + "[video]\noffer_vulkan = \"yes\"\n").find("line 11"), std::string::npos);
}

TEST_F(GameConfigFile, OfferVulkan) {
    EXPECT_TRUE(load(kBase + "[video]\noffer_vulkan = true\n").offer_vulkan);
    EXPECT_TRUE(load(kBase + "[video]\noffer_vulkan = true\n").runtime.offer_vulkan);
    EXPECT_FALSE(load(kBase + "[video]\nrenderer = \"vulkan\"\n").offer_vulkan);
}

TEST_F(GameConfigFile, HexPrefixesAndKsegAliasesAreKeptAsWritten) {
    for (const char* text : {"0x80010000", "80010000", "0X80010000"}) {
        EXPECT_EQ(load(kBase + "hot_funcs = [\"" + text + "\"]\n").hot_funcs, std::vector<uint32_t>{0x80010000u});
    }
    EXPECT_EQ(load(kBase + "hot_funcs = [\"A0010000\"]\n").hot_funcs, std::vector<uint32_t>{0xA0010000u});
}

// ---- [game] ----

TEST_F(GameConfigFile, ProgramTableNamesAndExecutable) {
    const GameConfig program = load(
        "[program]\nname = \"Old\"\nrom = \"MAIN.BIN\"\nload_address = \"80010000\"\ntext_size = \"1000\"\n"
        "stack_base = \"0\"\nentry_pc = \"80010000\"\n[recompiler]\nseeds = \"s\"\n");
    EXPECT_EQ(program.name, "Old");
    EXPECT_EQ(program.exe, root() / "MAIN.BIN");
    EXPECT_EQ(program.out_stem, "MAIN");
    EXPECT_EQ(program.stack_base, 0u);

    const GameConfig both = load(kGame + "exe2 = 1\n[program]\nname = \"ignored\"\n[recompiler]\nseeds = \"s\"\n");
    EXPECT_EQ(both.name, "Quarrelmoor, The");

    const GameConfig exe_wins = load("[game]\nname = \"n\"\nexe = \"A.EXE\"\nrom = \"B.BIN\"\nload_address = \"0\"\n"
                                     "entry_pc = \"0\"\ntext_size = \"0\"\nstack_base = \"0\"\n[recompiler]\nseeds = \"s\"\n");
    EXPECT_EQ(exe_wins.exe, root() / "A.EXE");

    const GameConfig set = load("[set]\ntitle = \"Set Title\"\n[game]\nid = \"SLUS-00001\"\nregion = \"NTSC-U\"\nplayers = 2\n");
    EXPECT_EQ(set.name, "Set Title");
    EXPECT_EQ(set.id, "SLUS-00001");
    EXPECT_EQ(set.region, "NTSC-U");
    EXPECT_EQ(set.players, 2);
    EXPECT_TRUE(set.exe.empty());
    EXPECT_EQ(set.load_address, 0x80010000u);
    EXPECT_EQ(set.entry_pc, 0x80010000u);
    EXPECT_EQ(set.text_size, 0u);
    EXPECT_EQ(set.stack_base, 0x801FFFF0u);
    EXPECT_TRUE(set.seeds.empty());
    EXPECT_EQ(set.out_stem, "");
    EXPECT_EQ(set.out_dir, root() / "generated");
}

TEST_F(GameConfigFile, ProgramTableRefusals) {
    const std::string four = "load_address = \"0\"\nentry_pc = \"0\"\ntext_size = \"0\"\nstack_base = \"0\"\n";
    expect_rows({
        {"[game]\nname = \"n\"\n" + four, "{path}: [game] missing 'exe' or 'rom' field"},
        {"[program]\nname = \"n\"\n" + four, "{path}: [game] missing 'exe' or 'rom' field"},
        // All four keys given: the executable is never opened.
        {"[game]\nname = \"n\"\nexe = \"missing.exe\"\n" + four + "[recompiler]\nseeds = \"s\"\n", ""},
        {"[game]\nname = \"n\"\nexe = \"missing.exe\"\n[recompiler]\nseeds = \"s\"\n",
         "game.toml: missing 'load_address' in [game] and could not auto-detect from EXE header"},
        {"[game]\nname = \"n\"\nexe = \"missing.exe\"\nload_address = \"80010000\"\n[recompiler]\nseeds = \"s\"\n",
         "game.toml: missing 'text_size' in [game] and could not auto-detect from EXE header"},
        {"[game]\nname = \"n\"\nexe = \"x\"\nload_address = \"x80010000\"\n",
         "config field 'game.load_address': expected hex string, got 'x80010000' (no hexadecimal digits)"},
        {"[game]\nname = \"n\"\nexe = \"x\"\n" + four + "disc_crc = \"-x\"\n",
         "config field 'game.disc_crc': expected hex string, got '-x' (no hexadecimal digits)"},
        {"[game]\nname = \"n\"\nexe = \"x\"\n" + four, "{path}: missing [recompiler] block"},
        {"[game]\nname = \"n\"\nexe = \"x\"\n" + four + "[recompiler]\nstrict = false\n", "{path}: [recompiler] missing 'seeds' field"},
    });
    EXPECT_NE(error("[set]\n[game]\nid = \"x\"\n"), "");  // no name and no [set] title
}

TEST_F(GameConfigFile, DiscsAndProgramDiscs) {
    const std::string set = "[set]\ntitle = \"t\"\n[game]\n";
    const GameConfig two = load(set + "discs = [\"d1.cue\", \"/abs/d2.cue\"]\ndisc_serials = [\"A\", \"B\"]\nprogram_discs = [2, 1]\n");
    EXPECT_EQ(two.discs, (std::vector<fs::path>{root() / "d1.cue", "/abs/d2.cue"}));
    EXPECT_EQ(two.disc_serials, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(two.program_discs, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(load(set + "disc = \"one.cue\"\nprogram_discs = [1]\n").discs, std::vector<fs::path>{root() / "one.cue"});
    const std::string bad = "[game] program_discs must list distinct 1-based positions in [game] discs; got ";
    expect_rows({
        {set + "discs = [\"a\", \"b\"]\nprogram_discs = [1, 1]\n", bad + "1 with 2 disc(s)"},
        {set + "discs = [\"a\", \"b\"]\nprogram_discs = [0]\n", bad + "0 with 2 disc(s)"},
        {set + "discs = [\"a\", \"b\"]\nprogram_discs = [3]\n", bad + "3 with 2 disc(s)"},
        {set + "program_discs = [1]\n", bad + "1 with 0 disc(s)"},
        {set + "disc = \"a\"\nprogram_discs = [2]\n", bad + "2 with 1 disc(s)"},
    });
}

TEST_F(GameConfigFile, DiscIdentity) {
    const std::string set = "[set]\ntitle = \"t\"\n[game]\n";
    const std::string upper(64, 'A');
    const GameConfig config = load(set + "disc_crc = \"0\"\ndisc_sha1 = \"ABCdef-not-checked\"\nrequired_disc_sha256 = [\"" +
                                   upper + "\"]\nrequired_disc_fps = [\"" + std::string(64, '0') + "\"]\n");
    EXPECT_TRUE(config.has_disc_crc);
    EXPECT_EQ(config.disc_crc, 0u);
    EXPECT_EQ(config.disc_sha1, "abcdef-not-checked");
    EXPECT_EQ(config.required_disc_sha256, std::vector<std::string>{std::string(64, 'a')});
    EXPECT_EQ(config.required_disc_fps, std::vector<std::string>{std::string(64, '0')});
    expect_rows({
        {set + "required_disc_sha256 = []\n", "game.required_disc_sha256 must not be empty"},
        {set + "required_disc_fps = []\n", "game.required_disc_fps must not be empty"},
        {set + "required_disc_sha256 = [\"" + std::string(63, 'a') + "\"]\n",
         "game.required_disc_sha256 requires 64 hexadecimal characters per hash"},
        {set + "required_disc_sha256 = [\"" + std::string(65, 'a') + "\"]\n",
         "game.required_disc_sha256 requires 64 hexadecimal characters per hash"},
        {set + "required_disc_fps = [\"" + std::string(63, 'a') + "g\"]\n",
         "game.required_disc_fps requires 64 hexadecimal characters per hash"},
    });
}

class GameConfigGuestExe : public GameConfigFile {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
        GameConfigFile::SetUp();
        exe = testsupport::read_bytes(fs::path(PSXZORV_GUEST_DIR) / "hello.exe");
        ASSERT_GT(exe.size(), 2048u);
    }
    uint32_t word(size_t at) const {
        return uint32_t(exe[at]) | uint32_t(exe[at + 1]) << 8 | uint32_t(exe[at + 2]) << 16 | uint32_t(exe[at + 3]) << 24;
    }
    void set_word(size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) exe[at + i] = uint8_t(value >> (8 * i));
    }
    std::vector<uint8_t> exe;
};

TEST_F(GameConfigGuestExe, HeaderFillsTheMissingProgramKeys) {
    set_word(0x30, 0x801FFF00u);
    ASSERT_TRUE(testsupport::write_bytes(root() / "hello.exe", exe));
    const GameConfig config = load("[game]\nname = \"n\"\nexe = \"hello.exe\"\n[recompiler]\nseeds = \"s\"\n");
    EXPECT_EQ(config.load_address, 0x80010000u);
    EXPECT_EQ(config.load_address, word(0x18));
    EXPECT_EQ(config.entry_pc, word(0x10));
    EXPECT_EQ(config.text_size, (word(0x1C) + 4095u) & ~4095u);
    EXPECT_EQ(config.text_size % 4096, 0u);
    EXPECT_EQ(config.stack_base, 0x801FFF00u);

    // Keys that are present win over the header; a zero stack word gives the default stack.
    set_word(0x30, 0);
    ASSERT_TRUE(testsupport::write_bytes(root() / "hello.exe", exe));
    const GameConfig mixed = load("[game]\nname = \"n\"\nexe = \"hello.exe\"\nentry_pc = \"80012345\"\n[recompiler]\nseeds = \"s\"\n");
    EXPECT_EQ(mixed.entry_pc, 0x80012345u);
    EXPECT_EQ(mixed.load_address, word(0x18));
    EXPECT_EQ(mixed.stack_base, 0x801FFFF0u);
}

TEST_F(GameConfigGuestExe, TextSizeRoundsUpToWholePages) {
    // Re-declare the text as 0x1F800 bytes (whole CD sectors, not whole pages).
    exe.resize(2048 + 0x1F800, 0);
    set_word(0x1C, 0x1F800);
    set_word(0x28, 0);
    set_word(0x2C, 0);
    ASSERT_TRUE(testsupport::write_bytes(root() / "big.exe", exe));
    EXPECT_EQ(load("[game]\nname = \"n\"\nexe = \"big.exe\"\n[recompiler]\nseeds = \"s\"\n").text_size, 0x20000u);
}

// ---- [netplay] ----

TEST_F(GameConfigFile, NetplayValues) {
    const GameConfig none = load(kBase);
    EXPECT_EQ(none.netplay_disc_expect.track_count, 0);
    EXPECT_FALSE(none.netplay_disc_expect.check_leadout);

    std::string sites;
    for (int i = 0; i < 16; ++i) sites += (i ? ", \"" : "\"") + hex_text(0x80010000u + i * 4) + "\"";
    const GameConfig config = load(kBase +
                                   "[netplay]\ncontent_negotiation = true\nrequire_cue = true\nrequired_tracks = 3\n"
                                   "required_leadout_lba = 0\nrequired_disc_fp = \"ABC\"\nrequired_disc_fps = [\"DE\"]\n"
                                   "local_viewport = \"Vertical_Split\"\nlocal_viewport_aspect = \"16:9\"\n"
                                   "local_viewport_renderer = \"Projection\"\nlocal_viewport_width_sites = [" + sites + "]\n"
                                   "local_viewport_state_addr = \"800F0000\"\nlocal_viewport_state_values = [\"1\", \"2\"]\n");
    EXPECT_TRUE(config.content_negotiation);
    EXPECT_TRUE(config.netplay_disc_expect.require_full_cue);
    EXPECT_EQ(config.netplay_disc_expect.track_count, 3);
    EXPECT_TRUE(config.netplay_disc_expect.check_leadout);
    EXPECT_EQ(config.netplay_disc_expect.leadout_lba, 0u);
    EXPECT_EQ(config.netplay_disc_expect.toc_fingerprint, "abc");
    EXPECT_EQ(config.netplay_required_disc_fps, std::vector<std::string>{"de"});
    EXPECT_EQ(config.local_viewport, "vertical_split");
    EXPECT_EQ(config.local_viewport_renderer, "projection");
    EXPECT_EQ(config.local_viewport_width_sites.size(), 16u);
    EXPECT_EQ(config.local_viewport_state_addr, 0x800F0000u);
    EXPECT_EQ(config.local_viewport_state_values, (std::vector<uint32_t>{1, 2}));
}

TEST_F(GameConfigFile, NetplayRefusals) {
    const std::string split = kBase + "[netplay]\nlocal_viewport = \"vertical_split\"\n";
    const std::string projection = split + "local_viewport_renderer = \"projection\"\n";
    std::string seventeen;
    for (int i = 0; i < 17; ++i) seventeen += (i ? ", \"" : "\"") + hex_text(0x80010000u + i * 4) + "\"";
    expect_rows({
        {kBase + "[netplay]\nlocal_viewport = \"\"\n", ""},
        {kBase + "[netplay]\nlocal_viewport_aspect = \"4:3\"\n",
         "[netplay] local_viewport_aspect must be \"16:9\", \"21:9\", \"fixed\", or \"adaptive\", got '4:3'"},
        {kBase + "[netplay]\nlocal_viewport_aspect = \"fixed\"\n", "[netplay] local_viewport_aspect requires local_viewport"},
        {split + "local_viewport_renderer = \"\"\n",
         "[netplay] local_viewport_renderer must be \"native_wide\" or \"projection\", got ''"},
        {kBase + "[netplay]\nlocal_viewport_renderer = \"native_wide\"\n", "[netplay] local_viewport_renderer requires local_viewport"},
        {split + "local_viewport_width_sites = [\"80010000\"]\n", "[netplay] local_viewport_width_sites requires projection renderer"},
        {split + "local_viewport_renderer = \"native_wide\"\nlocal_viewport_width_sites = [\"80010000\"]\n",
         "[netplay] local_viewport_width_sites requires projection renderer"},
        {projection + "local_viewport_width_sites = [" + seventeen + "]\n", "[netplay] local_viewport_width_sites supports at most 16 sites"},
        {projection + "local_viewport_width_sites = [\"807FFFFC\"]\n", ""},
        {projection + "local_viewport_width_sites = [\"C07FFFFC\"]\n", ""},  // KSEG2 with main-RAM low bits passes
        {projection + "local_viewport_width_sites = [\"80800000\"]\n", "[netplay] local_viewport_width_sites requires aligned main RAM addresses"},
        {projection + "local_viewport_width_sites = [\"80010002\"]\n", "[netplay] local_viewport_width_sites requires aligned main RAM addresses"},
        {projection + "local_viewport_width_sites = [\"80010001\"]\n", "[netplay] local_viewport_width_sites requires aligned main RAM addresses"},
        {projection + "local_viewport_width_sites = [\"80010000\", \"00010000\"]\n", "[netplay] duplicate local_viewport_width_sites address"},
        {split + "local_viewport_state_addr = \"800F0000\"\n",
         "[netplay] local_viewport_state_addr and local_viewport_state_values must be set together"},
        {split + "local_viewport_state_values = [\"1\"]\n",
         "[netplay] local_viewport_state_addr and local_viewport_state_values must be set together"},
        {split + "local_viewport_state_addr = \"800F0000\"\nlocal_viewport_state_values = []\n",
         "[netplay] local_viewport_state_values must not be empty"},
        {kBase + "[netplay]\nlocal_viewport_state_addr = \"zz\"\nlocal_viewport_state_values = []\n",
         "[netplay] local_viewport_state_addr requires local_viewport"},
    });
}

// ---- [recompiler] ----

TEST_F(GameConfigFile, RecompilerSettingsAndPatches) {
    const GameConfig config = load(kBase +
                                   "bios_thunks = \"t.json\"\nbios_config = \"/abs/bios.toml\"\nout_dir = \"out\"\nstrict = false\n"
                                   "discovery = \"reachable\"\nout_stem = \"custom\"\n"
                                   "[[recompiler.patch]]\nid = \"fix\"\naddress = \"80010000\"\nexpected = \"0\"\nreplacement = \"1\"\n"
                                   "[[recompiler.patch]]\nid = \"FIX\"\naddress = \"80010004\"\nexpected = \"2\"\nreplacement = \"3\"\nnote = \"n\"\n");
    EXPECT_EQ(config.bios_thunks, root() / "t.json");
    EXPECT_EQ(config.bios_config, fs::path("/abs/bios.toml"));
    EXPECT_EQ(config.out_dir, root() / "out");
    EXPECT_FALSE(config.strict);
    EXPECT_EQ(config.discovery, "reachable");
    EXPECT_EQ(config.out_stem, "custom");
    ASSERT_EQ(config.patches.size(), 2u);
    EXPECT_EQ(config.patches[1].id, "FIX");
    EXPECT_EQ(config.patches[1].replacement, 3u);
    EXPECT_EQ(config.patches[1].note, "n");
    EXPECT_EQ(load("[game]\nname = \"n\"\nexe = \"image.iso\"\nload_address = \"0\"\nentry_pc = \"0\"\ntext_size = \"0\"\n"
                   "stack_base = \"0\"\n[recompiler]\nseeds = \"s\"\n").out_stem,
              "image.iso");
}

TEST_F(GameConfigFile, RecompilerRefusals) {
    auto patch = [](const char* id, const char* address) {
        return std::string("[[recompiler.patch]]\nid = \"") + id + "\"\naddress = \"" + address +
               "\"\nexpected = \"0\"\nreplacement = \"0\"\n";
    };
    expect_rows({
        {kBase + "discovery = \"Reachable\"\n", "{path}: [recompiler].discovery must be 'whole-image' or 'reachable'"},
        {kBase + patch("", "80010002"), "recompiler.patch.id must not be empty"},
        {kBase + patch("a", "80010002"), "{path}: recompiler patch 'a' address 0x80010002 is not instruction-aligned"},
        {kBase + patch("a", "80010000") + patch("a", "80010004"), "{path}: duplicate [[recompiler.patch]] id 'a'"},
        {kBase + patch("a", "80010000") + patch("b", "A0010000"),
         "{path}: duplicate [[recompiler.patch]] physical address 0x00010000 (KUSEG/KSEG aliases are one site)"},
        {kBase + "[[recompiler.patch]]\nid = \"a\"\naddress = \"80010000\"\nexpected = \"0\"\nreplacement = \"zz1\"\n",
         "config field 'recompiler.patch.replacement': expected hex string, got 'zz1' (no hexadecimal digits)"},
        {kBase + "mod_instruction_sites = [\"C0010000\"]\n", "mod instruction site must be aligned main RAM"},
        {kBase + "mod_instruction_sites = [\"80010001\"]\n", "mod instruction site must be aligned main RAM"},
        {kBase + "mod_instruction_sites = [\"80800000\"]\n", "mod instruction site must be aligned main RAM"},
    });
}

TEST_F(GameConfigFile, CodeLists) {
    const GameConfig config = load(kBase +
                                   "mod_instruction_sites = [\"807FFFFC\", \"807FFFFC\"]\nmod_function_entry_funcs = [\"1\"]\n"
                                   "hot_funcs = [\"80020000\", \"80010000\"]\nload_charge_batch = true\n"
                                   "[data_shards]\nfuncs = [\"80030000\"]\n");
    EXPECT_EQ(config.mod_instruction_sites, (std::vector<uint32_t>{0x807FFFFCu, 0x807FFFFCu}));
    EXPECT_EQ(config.mod_function_entry_funcs, std::vector<uint32_t>{1});
    EXPECT_EQ(config.data_shard_funcs, std::vector<uint32_t>{0x80030000u});
    EXPECT_TRUE(config.load_charge_batch);
    EXPECT_EQ(config.load_charge_batch_funcs, (std::vector<uint32_t>{0x80020000u, 0x80010000u}));
    EXPECT_EQ(load(kBase + "hot_funcs = [\"1\"]\nload_charge_batch = true\nload_charge_batch_funcs = [\"2\"]\n").load_charge_batch_funcs,
              std::vector<uint32_t>{2});
    EXPECT_TRUE(load(kBase + "hot_funcs = [\"1\"]\nload_charge_batch = false\n").load_charge_batch_funcs.empty());
}

// ---- [load_accel.vsync_query] ----

TEST_F(GameConfigFile, VsyncQuery) {
    const std::string five = "func = \"80010000\"\ncounter_addr = \"1\"\ngpustat_ptr_addr = \"2\"\ntimer1_ptr_addr = \"3\"\n"
                             "timer1_cache_addr = \"4\"\n";
    const std::string together =
        "{path}: [load_accel.vsync_query] func, counter_addr, gpustat_ptr_addr, timer1_ptr_addr, and timer1_cache_addr "
        "must be set together";
    expect_rows({
        {kBase + "[load_accel]\n", ""},
        {kBase + "[load_accel.vsync_query]\nfunc = \"80010000\"\n", together},
        {kBase + "[load_accel.vsync_query]\n" + five.substr(0, five.rfind("timer1_cache")), together},
        {kBase + "[load_accel.vsync_query]\n" + five + "event_horizon_sites = [\"q\"]\n",
         "config field 'load_accel.vsync_query.event_horizon_sites': expected hex string, got 'q' (no hexadecimal digits)"},
    });
    const GameConfig ignored = load(kBase + "[load_accel.vsync_query]\nevent_horizon_sites = [\"1\"]\nevent_horizon_any = true\n");
    EXPECT_TRUE(ignored.event_horizon_sites.empty());
    EXPECT_FALSE(ignored.event_horizon_any);
    const GameConfig plain = load(kBase + "[load_accel.vsync_query]\n" + five);
    EXPECT_EQ(plain.vsync_query_func, 0x80010000u);
    EXPECT_EQ(plain.vsync_query_timer1_cache_addr, 4u);
    EXPECT_TRUE(plain.event_horizon_sites.empty());
    const GameConfig sites = load(kBase + "[load_accel.vsync_query]\n" + five +
                                  "event_horizon_sites = [\"8\", \"8\"]\nevent_horizon_extra_sites = [\"9\"]\nevent_horizon_any = true\n");
    EXPECT_EQ(sites.event_horizon_sites, (std::vector<uint32_t>{8, 8}));
    EXPECT_EQ(sites.event_horizon_extra_sites, std::vector<uint32_t>{9});
    EXPECT_TRUE(sites.event_horizon_any);
}

// ---- [[draw_distance.clamp]] and [[mod_immediate.sites]] ----

std::string clamp(const char* address, const char* expected, const char* reg, const char* max) {
    return std::string("[[draw_distance.clamp]]\naddress = \"") + address + "\"\nexpected = \"" + expected +
           "\"\nreg = " + reg + "\nmax = " + max + "\n";
}

TEST_F(GameConfigFile, DrawDistanceClamps) {
    // 0x24820010 ADDIU v0,a0,16; 0x00041080 SLL v0,a0,2; 0x00851021 ADDU v0,a0,a1; 0x3C048001 LUI a0.
    const std::string at = "{path}: draw-distance clamp at 0x80010000: ";
    expect_rows({
        {kBase + clamp("80010000", "24820010", "4", "2147483647"), ""},
        {kBase + clamp("80010000", "24820010", "2", "1"), at + "expected 0x24820010 must be an ALU instruction that reads reg 2"},
        {kBase + clamp("80010000", "00041080", "4", "-2147483648"), ""},
        {kBase + clamp("80010000", "00851021", "5", "1"), ""},
        {kBase + clamp("80010000", "3C048001", "4", "1"), at + "expected 0x3C048001 must be an ALU instruction that reads reg 4"},
        {kBase + clamp("80010000", "00851021", "0", "1"), at + "reg must be 1..31"},
        {kBase + clamp("80010000", "00851021", "32", "1"), at + "reg must be 1..31"},
        {kBase + clamp("80010000", "00851021", "4", "2147483648"), at + "max is not a signed 32-bit value"},
        {kBase + clamp("80010000", "00851021", "4", "1") + clamp("00010000", "00851021", "4", "1"),
         "{path}: duplicate draw-distance clamp address 0x00010000"},
        {kBase + clamp("80010000", "00851021", "4", "1") + clamp("80010002", "00851021", "4", "1"),
         "{path}: draw-distance clamp address 0x80010002 is not instruction-aligned"},
        {kBase + "[draw_distance]\nclamp = 1\n", "*"},
    });
}

std::string immediate(const char* address, const char* expected, const char* group, const char* values) {
    return std::string("[[mod_immediate.sites]]\naddress = \"") + address + "\"\nexpected = \"" + expected +
           "\"\ngroup = " + group + "\nvalues = " + values + "\n";
}

TEST_F(GameConfigFile, ModImmediateSites) {
    const GameConfig config = load(kBase + immediate("801FFFFC", "24420001", "0", "[65535, -32768, 7]") +
                                   immediate("001FFFFC", "3C020001", "63", "[1]"));
    ASSERT_EQ(config.mod_immediate_sites.size(), 2u);
    EXPECT_EQ(config.mod_immediate_sites[0].values, (std::vector<uint16_t>{0xFFFF, 0x8000, 7}));
    EXPECT_EQ(config.mod_immediate_sites[1].group, 63);
    const std::string at = "{path}: mod_immediate site 0x80010000: ";
    expect_rows({
        {kBase + immediate("80010000", "24420001", "0", "[65536]"), at + "value 65536 does not fit 16 bits"},
        {kBase + immediate("80010000", "24420001", "99", "[-32769]"), at + "value -32769 does not fit 16 bits"},
        {kBase + immediate("80010000", "24420001", "64", "[1]"), at + "group must be 0..63"},
        {kBase + immediate("80010000", "24420001", "-1", "[1]"), at + "group must be 0..63"},
        {kBase + immediate("80010000", "24420001", "0", "[]"), at + "values must list at least one immediate"},
        {kBase + immediate("80010000", "24420001", "0", "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]"), at + "at most 15 values"},
        {kBase + immediate("80010000", "9C420001", "0", "[1]"),
         at + "expected is not an I-type ALU/load/store instruction (ADDI..LUI or LB..SW)"},
        {kBase + immediate("C0010000", "24420001", "0", "[1]"), "{path}: mod_immediate site 0xC0010000: address is not main RAM"},
        {kBase + immediate("80010000", "24420001", "0", "[1]") + immediate("A0010000", "24420001", "1", "[2]"),
         "{path}: duplicate mod_immediate site 0xA0010000"},
        {kBase + immediate("80010000", "24420001", "0", "[1]") + immediate("A0010000", "24420002", "1", "[2]"), ""},
        {kBase + immediate("80010000", "24420001", "0", "[\"1\"]"), "*"},
    });
}

// ---- the code-generation hash of loaded files ----

TEST_F(GameConfigFile, HashOfLoadedFiles) {
    EXPECT_EQ(PSXZorvV4::overlay_codegen_config_hash(load("[set]\ntitle = \"t\"\n[game]\n")), 0xC15C8ED0u);
    // Everything outside the hashed lists leaves it alone.
    EXPECT_EQ(PSXZorvV4::overlay_codegen_config_hash(load(kBase + "hot_funcs = [\"80010000\"]\n[video]\nrenderer = \"vulkan\"\n")),
              0xC15C8ED0u);
    const uint32_t written = PSXZorvV4::overlay_codegen_config_hash(
        load(kBase + "mod_function_entry_funcs = [\"80020000\", \"80010000\"]\n"));
    EXPECT_NE(written, 0xC15C8ED0u);
    EXPECT_EQ(PSXZorvV4::overlay_codegen_config_hash(load(kBase + "mod_function_entry_funcs = [\"80010000\", \"80020000\", \"80010000\"]\n")),
              written);
}

// ---- malformed files ----

TEST_F(GameConfigFile, MalformedFilesGiveOneClearLine) {
    const struct { std::string text; bool loads; } cases[] = {
        {std::string(100000, '['), false},
        {"x = " + std::string(5000, '[') + std::string(5000, ']') + "\n", false},
        {"x = " + std::string(5000, '{') + "\n", false},
        {kBase + "x = \"" + std::string(80, '[') + "\"\n", true},  // brackets inside strings and comments
        {kBase + "x = '''" + std::string(80, '{') + "'''\n", true},
        {kBase + "# " + std::string(80, '[') + "\n", true},
        {kBase + "[runtime]\ndebug_port = 99999999999999999999999\n", false},
        {kBase + "[video]\nbloom = 1e999\n", false},
        {kBase + "[video]\nsupersample = nan\n", false},
        {"[game]\nname = [1, 2]\n", false},
        {"[[game]]\nname = \"n\"\n", false},
        {kBase + "[[netplay]]\n", false},
        {kBase + "[timing]\nguest_cycle_scale_gate = [1, 2]\n", false},
        {kBase + "[controller]\ndeadzone = \"max\"\n", false},
        {std::string("\xff\xfe\x00[game]", 9), false},
        {"[game]\nname = \"unterminated\n", false},
    };
    for (const auto& c : cases) {
        const std::string message = error(c.text);
        EXPECT_EQ(message.empty(), c.loads) << c.text.substr(0, 60) << ": " << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
    EXPECT_EQ(error(cases[0].text), "TOML syntax error in " + (root() / "game.toml").string() +
                                        ": arrays or inline tables nested deeper than 64 levels (line 1)");
}

TEST_F(GameConfigFile, HugeFloatsAndHexTextsEndingInABlankAreValid) {
    const std::string game =
        "[game]\nname = \"n\"\nexe = \"x\"\nload_address = \"80010000 \"\nentry_pc = \" 0x80010100\"\n"
        "text_size = \"800\"\nstack_base = \"801FFF00\"\ndisc_crc = \"-1\"\n[recompiler]\nseeds = \"s\"\n";
    for (const char* threshold : {"100000000000000000000.0", "99999999999999999999e0"}) {
        const GameConfig config = load(game + "[video]\npgxp_depth_threshold = " + threshold + "\n");
        EXPECT_DOUBLE_EQ(config.runtime.pgxp_depth_threshold, 1e20) << threshold;
        EXPECT_EQ(config.load_address, 0x80010000u);
        EXPECT_EQ(config.entry_pc, 0x80010100u);
        EXPECT_EQ(config.disc_crc, 0xFFFFFFFFu);
    }
}

TEST_F(GameConfigFile, IntegersBeyondSixtyFourBitsAreSyntaxErrors) {
    const std::string prefix = "TOML syntax error in " + (root() / "game.toml").string() + ": ";
    // kBase holds 9 lines; the row's text starts on line 10.
    const struct { std::string text; std::string error; } rows[] = {
        {"x = 9223372036854775807\ny = -9223372036854775808\nz = 0x7FFF_FFFF_FFFF_FFFF\n", ""},
        {"x = 9223372036854775808\n", "integer 9223372036854775808 does not fit 64 bits (line 10)"},
        {"\nx = -9_223_372_036_854_775_809\n", "integer -9_223_372_036_854_775_809 does not fit 64 bits (line 11)"},
        {"x = [1, 2,\n  0xFFFFFFFFFFFFFFFFFF]\n", "integer 0xFFFFFFFFFFFFFFFFFF does not fit 64 bits (line 11)"},
        {"x = {a = 1, b = 0o7777777777777777777777}\n", "integer 0o7777777777777777777777 does not fit 64 bits (line 10)"},
        {"x = \"99999999999999999999\"\ny = 1e999\nz = 1979-05-27\n99999999999999999999 = 1\n", ""},  // no integers
        {"x = 100000000000000000000.0\ny = [99999999999999999999e0, -1_000_000_000_000_000_000_000.5E-3]\n", ""},
        {"x = '''\n\n'''\ny = 99999999999999999999\n", "integer 99999999999999999999 does not fit 64 bits (line 13)"},
        {"x = \"a\\\"b\"\ny = 99999999999999999999\n", "integer 99999999999999999999 does not fit 64 bits (line 11)"},
        {"[a.99999999999999999999]\n", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(error(kBase + row.text), row.error.empty() ? "" : prefix + row.error) << row.text;
    }
}

}  // namespace

}  // namespace game_config_test
