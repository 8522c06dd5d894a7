// Code-generator stand-in command lines: generate and rebuild as the setup host runs them, their
// JSON-lines progress events, the generated records and the exit statuses of every failure.
#include <gtest/gtest.h>

#include "codegen_runner.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/crc32.h"
#include "runtime/sha256.h"

namespace codegen_cli_test {

namespace {

using namespace codegen_test;

class CodegenCli : public ::testing::Test {
protected:
    void SetUp() override {
        root = folder.path / "project";
        fs::create_directories(root);
        std::ofstream(root / "game.toml") << "[game]\n";
        for (uint32_t i = 0; i < 64; ++i) words.push_back(0x01000193u * (i + 1));
        write_bytes(folder.path / "bios.bin", bios_image(words));
    }
    // generate with the host's fixed options; `extra` goes between --config and --json-progress.
    CliRun generate(const std::string& extra, bool json = true) {
        return run_cli("generate --project-root " + quote(root) + " --config " + quote(root / "game.toml") + " " + extra +
                           (json ? " --json-progress" : ""),
                       folder.path);
    }
    fs::path generated(const char* name) const { return root / "psxzorv" / "generated" / name; }

    TestFolder folder;
    fs::path root;
    std::vector<uint32_t> words;
};

TEST_F(CodegenCli, GenerateWritesTheBackendRecordsAndTheRegistry) {
    const CliRun run = generate("--bios " + quote(folder.path / "bios.bin"));
    ASSERT_EQ(run.status, 0) << run.err;

    // Every line is one compact JSON object; the phases climb to 1 and a result closes the run.
    double last_pct = -1;
    for (const std::string& line : run.lines) {
        ASSERT_TRUE(line.size() > 2 && line.front() == '{' && line.back() == '}') << line;
        const std::string event = event_of(line);
        EXPECT_TRUE(event == "phase" || event == "log" || event == "result") << line;
        if (event == "phase") {
            EXPECT_FALSE(member(line, "message").empty()) << line;
            const double pct = std::stod(member(line, "pct"));
            EXPECT_GE(pct, last_pct) << line;
            last_pct = pct;
        }
    }
    EXPECT_EQ(last_pct, 1.0);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(event_of(run.lines.back()), "result");

    const std::vector<uint8_t> image = bios_image(words);
    char crc[16], sum[16];
    std::snprintf(crc, sizeof crc, "0X%08XU", crc32_compute(image.data(), image.size()));
    uint32_t wordsum = 0;
    for (uint32_t w : words) wordsum += w;
    std::snprintf(sum, sizeof sum, "0X%08XU", wordsum);
    uint8_t digest[32];
    psx_sha256_compute(image.data(), image.size(), digest);
    std::string sha;
    for (uint8_t b : digest) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        sha += hex;
    }
    std::string full = testsupport::read_text(generated("OpenBIOS_full.c"));
    for (char& c : full) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(full.find(crc), std::string::npos) << "CRC-32";
    EXPECT_NE(full.find(sum), std::string::npos) << "word sum";
    EXPECT_NE(full.find("524288U"), std::string::npos);
    std::string upper_sha = sha;
    for (char& c : upper_sha) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(full.find("\"" + upper_sha + "\""), std::string::npos) << "SHA-256";
    // The setup host finds the backend by its record name in the dispatch source.
    EXPECT_NE(testsupport::read_text(generated("OpenBIOS_dispatch.c")).find("OpenBIOS_psx_bios_backend"), std::string::npos);
    EXPECT_NE(testsupport::read_text(generated("psx_bios_builtin_registry.c")).find("psx_bios_builtin_registry_count = 1u"),
              std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(generated("psx_bios_module.h")));
    EXPECT_FALSE(fs::exists(root / "generated")) << "no disc, no game source";
}

TEST_F(CodegenCli, GenerateWithoutJsonProgressPrintsPlainLines) {
    const CliRun run = generate("--bios " + quote(folder.path / "bios.bin"), false);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(run.lines.empty());
    for (const std::string& line : run.lines) EXPECT_EQ(line.rfind("psxzorv_cli: ", 0), 0u) << line;
}

TEST_F(CodegenCli, GenerateWithoutBiosUsesTheOpenBiosOfTheProjectBuild) {
    write_bytes(root / "build" / "bios" / "openbios.bin", bios_image(words));
    const CliRun run = generate("");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(generated("OpenBIOS_full.c")));
    EXPECT_NE(testsupport::read_text(generated("OpenBIOS_full.c")).find("\"OpenBIOS\",\n    1u,"), std::string::npos) << "bundled";
}

// The project inside the repository's clone reads the open BIOS of the repository's build.
TEST_F(CodegenCli, GenerateWithoutBiosUsesTheOpenBiosOfTheRepositoryBuild) {
    write_bytes(folder.path / "build" / "bios" / "openbios.bin", bios_image(words));
    const CliRun run = generate("");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(generated("OpenBIOS_full.c")));
}

TEST_F(CodegenCli, StagedBiosWithAStemIsNamedByItAndNotBundled) {
    const CliRun run = generate("--bios " + quote(folder.path / "bios.bin") + " --bios-stem SCPH5552");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(testsupport::read_text(generated("SCPH5552_dispatch.c")).find("SCPH5552_psx_bios_backend"), std::string::npos);
    EXPECT_NE(testsupport::read_text(generated("SCPH5552_full.c")).find("\"SCPH5552\",\n    0u,"), std::string::npos);
}

// A disc image with an ISO 9660 primary volume descriptor at sector 16.
std::vector<uint8_t> iso_image() {
    std::vector<uint8_t> iso(18 * 2048, 0);
    const char pvd[] = "\x01" "CD001";
    std::copy(pvd, pvd + 6, iso.begin() + 16 * 2048);
    return iso;
}

TEST_F(CodegenCli, GenerateWithADiscWritesTheGameSourceNamedByTheMarker) {
    write_bytes(folder.path / "disc.iso", iso_image());
    const CliRun run = generate("--disc " + quote(folder.path / "disc.iso") + " --bios " +
                                quote(folder.path / "bios.bin") + " --gen-marker SLES_098.46_dispatch.c");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(root / "generated" / "SLES_098.46_dispatch.c"));
}

TEST_F(CodegenCli, RawBinDiscBehindACueSheetIsAccepted) {
    std::vector<uint8_t> raw(18 * 2352, 0);
    const char pvd[] = "\x01" "CD001";
    std::copy(pvd, pvd + 6, raw.begin() + 16 * 2352 + 24);
    write_bytes(folder.path / "disc.bin", raw);
    std::ofstream(folder.path / "disc.cue") << "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    const CliRun run = generate("--disc " + quote(folder.path / "disc.cue") + " --bios " + quote(folder.path / "bios.bin"));
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(CodegenCli, DiscThatIsNoPlayStationImageIsRefusedWithStatus3) {
    write_bytes(folder.path / "notes.txt", std::vector<uint8_t>(40000, 'x'));
    const CliRun run = generate("--disc " + quote(folder.path / "notes.txt") + " --bios " +
                                quote(folder.path / "bios.bin") + " --gen-marker SLES_098.46_dispatch.c");
    EXPECT_EQ(run.status, 3);
    ASSERT_FALSE(run.lines.empty());
    const std::string& last = run.lines.back();
    EXPECT_EQ(event_of(last), "error");
    EXPECT_NE(last.find("\"refused_given_disc\":true"), std::string::npos) << last;
    EXPECT_FALSE(fs::exists(root / "psxzorv")) << "nothing written for a refused disc";
}

struct FailureCase {
    const char* name;
    std::string args;  // "{B}" is the test's BIOS image, "{D}" the test folder
    std::string message;
};

class GenerateFailures : public CodegenCli, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(GenerateFailures, FailWithStatus1AndOneErrorEvent) {
    const FailureCase& c = GetParam();
    write_bytes(folder.path / "short.bin", std::vector<uint8_t>(524287, 0));
    std::string args = c.args;
    for (size_t at; (at = args.find("{B}")) != std::string::npos;) args.replace(at, 3, quote(folder.path / "bios.bin"));
    for (size_t at; (at = args.find("{D}")) != std::string::npos;) args.replace(at, 3, folder.path.string());
    const CliRun run = generate(args);
    EXPECT_EQ(run.status, 1) << run.err;
    ASSERT_FALSE(run.lines.empty());
    const std::string& last = run.lines.back();
    EXPECT_EQ(event_of(last), "error") << last;
    EXPECT_NE(member(last, "message").find(c.message), std::string::npos) << last;
    EXPECT_EQ(last.find("refused_given_disc"), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "psxzorv")) << "nothing written";
}

const FailureCase kFailures[] = {
    {"missing_image", "--bios '{D}/absent.bin'", "cannot read BIOS image"},
    {"short_image", "--bios '{D}/short.bin'", "is 524287 bytes; expected exactly 524288"},
    {"no_open_bios_built", "", "build the openbios target first"},
    {"missing_disc", "--bios {B} --disc '{D}/absent.cue'", "disc image not found"},
    {"stem_not_an_identifier", "--bios {B} --bios-stem SCPH-1001", "--bios-stem must be"},
    {"stem_without_bios", "--bios-stem SCPH5552", "--bios-stem needs --bios"},
    {"marker_leaving_the_folder", "--bios {B} --gen-marker ../escape_dispatch.c", "must be a plain file name"},
};

INSTANTIATE_TEST_SUITE_P(Cases, GenerateFailures, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CodegenCli, MissingProjectRootOrConfigurationFails) {
    const CliRun no_root = run_cli("generate --project-root " + quote(folder.path / "absent") + " --config " +
                                       quote(root / "game.toml") + " --json-progress",
                                   folder.path);
    EXPECT_EQ(no_root.status, 1);
    ASSERT_FALSE(no_root.lines.empty());
    EXPECT_NE(no_root.lines.back().find("project root is not a folder"), std::string::npos);

    const CliRun no_config = run_cli("generate --project-root " + quote(root) + " --config " +
                                         quote(root / "absent.toml") + " --json-progress",
                                     folder.path);
    EXPECT_EQ(no_config.status, 1);
    ASSERT_FALSE(no_config.lines.empty());
    EXPECT_NE(no_config.lines.back().find("configuration file not found"), std::string::npos);
}

TEST_F(CodegenCli, PlainModeWritesTheErrorLineToStandardError) {
    const CliRun run = generate("--bios " + quote(folder.path / "absent.bin"), false);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("psxzorv_cli: error: cannot read BIOS image"), std::string::npos) << run.err;
}

struct UsageCase {
    const char* name;
    const char* args;
};

class CliUsage : public CodegenCli, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, BadCommandLinesExitWithStatus2) {
    const CliRun run = run_cli(GetParam().args, folder.path);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("psxzorv_cli: error: "), std::string::npos) << run.err;
    EXPECT_TRUE(run.lines.empty());
}

const UsageCase kUsage[] = {
    {"no_command", ""},
    {"unknown_command", "report --json-progress"},
    {"diagnostics_without_root", "diagnostics"},
    {"generate_without_root", "generate --config x.toml --json-progress"},
    {"unknown_option", "generate --project-root . --config x.toml --bios-file x --json-progress"},
    {"rebuild_without_mode", "rebuild --project-root . --config x --build-dir b --target t --exe-basename e"},
    {"rebuild_with_two_modes",
     "rebuild --project-root . --config x --build-dir b --target t --exe-basename e --no-pgo --force-pgo"},
    {"diagnostic_without_folder",
     "rebuild --project-root . --config x --build-dir b --target t --exe-basename e --diagnostic-only"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliUsage, ::testing::ValuesIn(kUsage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CodegenCli, DiagnosticsNameWhatTheProjectHolds) {
    fs::create_directories(root / "psxzorv" / "generated");
    std::ofstream(generated("OpenBIOS_dispatch.c")) << "";
    std::ofstream(generated("OpenBIOS_full.c")) << "";
    fs::create_directories(root / "generated");
    std::ofstream(root / "generated" / "SLES_098.46_dispatch.c") << "";
    fs::create_directories(root / "build-release");
    std::ofstream(root / "build-release" / "CMakeCache.txt") << "";
    fs::create_directories(root / "build-diagnostic");
    const CliRun run = run_cli("diagnostics --project-root " + quote(root), folder.path);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& expected :
         {"psxzorv_cli: project root: " + root.string(), std::string("psxzorv_cli: game.toml: present"),
          std::string("psxzorv_cli: bios backends: OpenBIOS"),
          std::string("psxzorv_cli: game sources: SLES_098.46_dispatch.c"),
          std::string("psxzorv_cli: build folder build-release: configured"),
          std::string("psxzorv_cli: build folder build-diagnostic: not configured")}) {
        EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), expected), run.lines.end()) << expected;
    }
    bool cmake_line = false;
    for (const std::string& line : run.lines) cmake_line = cmake_line || line.rfind("psxzorv_cli: cmake: ", 0) == 0;
    EXPECT_TRUE(cmake_line);
}

TEST_F(CodegenCli, DiagnosticsWithoutAProjectFolderFail) {
    const CliRun run = run_cli("diagnostics --project-root " + quote(root / "absent"), folder.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("psxzorv_cli: error: project root is not a folder: "), std::string::npos) << run.err;
}

// rebuild on a one-file CMake project: configure, build, the product named by --exe-basename.
class CodegenRebuild : public CodegenCli {
protected:
    void write_project(const char* main_source) {
        std::ofstream(root / "CMakeLists.txt") << "cmake_minimum_required(VERSION 3.20)\nproject(p C)\n"
                                                  "add_executable(game main.c)\n";
        std::ofstream(root / "main.c") << main_source;
    }
    CliRun rebuild(const std::string& mode, const char* exe = "game") {
        return run_cli("rebuild --project-root " + quote(root) + " --config " + quote(root / "game.toml") +
                           " --build-dir " + quote(root / "build") + " --target game --exe-basename " + exe +
                           " --disc " + quote(folder.path / "disc.iso") + " " + mode + " --json-progress",
                       folder.path);
    }
};

TEST_F(CodegenRebuild, BuildsTheTargetAndReportsTheProduct) {
    write_project("int main(void) { return 0; }\n");
    const CliRun run = rebuild("--no-pgo --prune-after build-intermediates");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(root / "build" / "game"));
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(event_of(run.lines.back()), "result");
    EXPECT_EQ(member(run.lines.back(), "executable"), (root / "build" / "game").string());
    bool build_phase = false;
    for (const std::string& line : run.lines) {
        ASSERT_EQ(line.front(), '{') << line;
        build_phase = build_phase || (event_of(line) == "phase" && member(line, "phase") == "build");
    }
    EXPECT_TRUE(build_phase);
}

TEST_F(CodegenRebuild, CompileErrorFailsWithTheBuildsLastLine) {
    write_project("int main(void) { return undeclared_name; }\n");
    const CliRun run = rebuild("--no-pgo --prune-after build-intermediates");
    EXPECT_EQ(run.status, 1);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(event_of(run.lines.back()), "error");
    EXPECT_NE(member(run.lines.back(), "message").find("cmake build failed"), std::string::npos) << run.lines.back();
}

TEST_F(CodegenRebuild, ProductMissingAfterTheBuildFails) {
    write_project("int main(void) { return 0; }\n");
    const CliRun run = rebuild("--force-pgo --pgo-video", "other_name");
    EXPECT_EQ(run.status, 1);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_NE(run.lines.back().find("is missing"), std::string::npos) << run.lines.back();
}

TEST_F(CodegenRebuild, DiagnosticBuildUsesItsOwnFolder) {
    write_project("int main(void) { return 0; }\n");
    const CliRun run = rebuild("--diagnostic-only --diagnostic-dir " + quote(root / "build-diagnostic"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(root / "build-diagnostic" / "game"));
    EXPECT_FALSE(fs::exists(root / "build"));
}

}  // namespace

}  // namespace codegen_cli_test
