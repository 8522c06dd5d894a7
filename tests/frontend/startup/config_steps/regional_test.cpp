// Regional start-up: the catalog of backends, the disc that picks one, the probes and the record.
#include "frontend/startup/config_steps/regional.h"

#include <unistd.h>

#include "config/disc_and_bios/disc_keys.h"
#include "runtime/sha256.h"
#include "tests/frontend/startup_fixture.h"

namespace regional_test {

namespace fs = std::filesystem;
namespace regional = PSXZorvV4::regional;

namespace {

std::string sha256_hex(const fs::path& file) {
    uint8_t digest[32];
    if (psx_sha256_file(file.c_str(), digest) != 0) return {};
    std::string text;
    char pair[3];
    for (uint8_t byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

std::string profile_entry(const std::string& id, const fs::path& iso, const std::string& backend,
                          const std::string& digest = "") {
    return "[[profile]]\nid = \"" + id + "\"\nsha256 = \"" + (digest.empty() ? sha256_hex(iso) : digest) +
           "\"\nsize = " + std::to_string(fs::file_size(iso)) + "\nbackend = \"" + backend + "\"\n";
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// A package: pkg/regional-launch.toml, backends pkg/bin/eu-en (this program) and pkg/bin/eu-fr,
// and three discs, of which the third belongs to no backend.
class Regional : public ::testing::Test {
protected:
    void SetUp() override {
        regional::reset();
        disc_keys_install_identify_services();
        if (!master_disc(pkg / "t-en", en, "SLES_000.01") || !master_disc(pkg / "t-fr", fr, "SLES_000.02", 8192) ||
            !master_disc(pkg / "t-xx", other, "SLES_000.03")) {
            GTEST_SKIP() << "xorriso is not installed";
        }
        write_file(pkg / "bin/eu-en", "");
        write_file(pkg / "bin/eu-fr", "");
        catalog(profile_entry("SLES-00001", en, "bin/eu-en") + profile_entry("SLES-00002", fr, "bin/eu-fr"));
    }
    void TearDown() override { regional::reset(); }

    void catalog(const std::string& text) { write_file(pkg / "regional-launch.toml", text); }

    Outcome start(std::vector<std::string> args, const fs::path& program = {}) {
        regional::reset();
        args.insert(args.begin(), (program.empty() ? pkg / "bin/eu-en" : program).string());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = regional::startup(int(args.size()), argv.data());
        const std::string out = testing::internal::GetCapturedStdout();
        return {status, out, testing::internal::GetCapturedStderr()};
    }

    std::string record() { return read_file(pkg / "europe-selection.toml"); }

    TempFolder pkg;
    const fs::path en = pkg / "en.iso";
    const fs::path fr = pkg / "fr.iso";
    const fs::path other = pkg / "xx.iso";
};

TEST_F(Regional, NoCatalogWithinThreeAncestorsLeavesStartUpAlone) {
    fs::remove(pkg / "regional-launch.toml");
    const Outcome o = start({"--regional-probe", "--disc", en.string()});
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.out + o.err, "");
    EXPECT_TRUE(regional::profiles().empty());
    write_file(pkg / "a/b/c/d/eu-en", "");
    catalog(profile_entry("SLES-00001", en, "a/b/c/d/eu-en"));
    EXPECT_EQ(start({}, pkg / "a/b/c/d/eu-en").status, -1);
    EXPECT_TRUE(regional::root().empty()) << "four folders up is one too many";
}

TEST_F(Regional, CatalogInTheGrandparentFolderResolvesBackendsAgainstIt) {
    write_file(pkg / "a/b/eu-en", "");
    catalog(profile_entry("SLES-00001", en, "a/b/eu-en"));
    const Outcome o = start({"--regional-probe", "--disc", en.string()}, pkg / "a/b/eu-en");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "regional profile=SLES-00001 backend=eu-en\n");
    EXPECT_EQ(regional::root(), fs::weakly_canonical(pkg.path()));
}

TEST_F(Regional, ArgumentsAndExitStatuses) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    const std::string unsupported = "Unsupported European disc or missing backend\n";
    const std::vector<Case> cases = {
        {"probe without a disc", {"--regional-probe"}, 1, "", ""},
        {"select-only without a disc", {"--regional-select-only"}, 1, "", ""},
        {"no disc at all", {"--headless"}, -1, "", ""},
        {"probe of this backend's disc", {"--regional-probe", "--disc", en.string()}, 0,
         "regional profile=SLES-00001 backend=eu-en\n", ""},
        {"probe of the other backend's disc", {"--disc", fr.string(), "--regional-probe"}, 0,
         "regional profile=SLES-00002 backend=eu-fr\n", ""},
        {"the other backend's disc without probes", {"--disc", fr.string()}, 1, "", ""},
        {"exec probe of this backend's disc", {"--regional-exec-probe", "--disc", en.string()}, 0,
         "regional entered=SLES-00001\n", ""},
        {"a later --disc replaces an earlier one", {"--disc", fr.string(), "--disc", en.string()}, -1, "", ""},
        {"an unknown disc on the command line", {"--disc", other.string()}, 1, "", unsupported},
        {"a probe of an unknown disc", {"--regional-probe", "--disc", other.string()}, 1, "", unsupported},
        {"a missing disc", {"--disc", (pkg / "gone.iso").string()}, 1, "", unsupported},
    };
    for (const Case& c : cases) {
        const Outcome o = start(c.args);
        EXPECT_EQ(o.status, c.status) << c.name << "\n" << o.err;
        EXPECT_EQ(o.out, c.out) << c.name;
        EXPECT_EQ(o.err, c.err) << c.name;
    }
}

TEST_F(Regional, ThisBackendsDiscIsSelectedAndRemembered) {
    const Outcome o = start({"--disc", en.string(), "--headless"});
    EXPECT_EQ(o.status, -1) << o.err;
    EXPECT_EQ(regional::selected_disc(), en.string());
    EXPECT_NE(record().find("disc = \"" + en.string() + "\""), std::string::npos) << record();
    EXPECT_NE(record().find("profile = \"SLES-00001\""), std::string::npos) << record();
    EXPECT_FALSE(fs::exists(pkg / "europe-selection-0.tmp"));
    EXPECT_EQ(regional::launch_flags(), std::vector<std::string>{"--headless"});

    // A later start without --disc takes the remembered disc.
    const Outcome again = start({});
    EXPECT_EQ(again.status, -1) << again.err;
    EXPECT_EQ(regional::selected_disc(), en.string());
}

// The selection is written under a fresh name and renamed over the record: a link planted under
// the old temporary's name or the record's is replaced, and the file it points at keeps its bytes.
TEST_F(Regional, TheRecordIsWrittenWithoutFollowingALink) {
    write_file(pkg / "mine.txt", "the player's own file\n");
    write_file(pkg / "also-mine.txt", "another file of the player's\n");
    fs::create_symlink(pkg / "mine.txt", pkg / "europe-selection-0.tmp");
    fs::create_symlink(pkg / "also-mine.txt", pkg / "europe-selection.toml");
    const Outcome o = start({"--disc", en.string()});
    EXPECT_EQ(o.status, -1) << o.err;
    EXPECT_EQ(read_file(pkg / "mine.txt"), "the player's own file\n");
    EXPECT_EQ(read_file(pkg / "also-mine.txt"), "another file of the player's\n");
    EXPECT_FALSE(fs::is_symlink(pkg / "europe-selection.toml"));
    EXPECT_NE(record().find("disc = \"" + en.string() + "\""), std::string::npos) << record();
    for (const fs::directory_entry& entry : fs::directory_iterator(pkg.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".psxzorv-write"), std::string::npos) << entry.path();
    }
}

// The catalog is found by its name: one of another user's, or one others can write, is passed over
// with one line, and start-up goes on as when there is none, whatever it holds.
TEST_F(Regional, ACatalogThePlayerCannotTrustIsPassedOver) {
    catalog("profile = []\n");
    const fs::path file = pkg / "regional-launch.toml";
    const std::string line = "psxzorv: passing over " + file.string() + ": " + file.string();
    struct Case {
        const char* label;
        unsigned mode;
        uid_t owner;
        std::string says;
    };
    std::vector<Case> cases = {{"writable by all", 0666, geteuid(), " is writable by every user\n"},
                               {"writable by its group", 0664, geteuid(), " is writable by its group\n"}};
    if (geteuid() == 0) cases.push_back({"another user's", 0644, 4242, " belongs to another user (uid 4242)\n"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::permissions(file, fs::perms(c.mode));
        ASSERT_EQ(chown(file.c_str(), c.owner, c.owner), 0);
        const Outcome o = start({"--disc", en.string()});
        EXPECT_EQ(o.status, -1);
        EXPECT_EQ(o.err, line + c.says);
        EXPECT_TRUE(regional::profiles().empty());
        EXPECT_FALSE(fs::exists(pkg / "europe-selection.toml"));
    }
    fs::permissions(file, fs::perms(0644));
    ASSERT_EQ(chown(file.c_str(), geteuid(), getegid()), 0);
    EXPECT_EQ(start({"--disc", en.string()}).status, 1) << "the player's own catalog is read";
}

TEST_F(Regional, SelectOnlyRewritesTheRecordWhicheverBackendTheDiscBelongsTo) {
    ASSERT_EQ(start({"--disc", en.string()}).status, -1);
    const Outcome o = start({"--regional-select-only", "--disc", fr.string()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "regional profile=SLES-00002 backend=eu-fr\n");
    EXPECT_NE(record().find("disc = \"" + fr.string() + "\""), std::string::npos) << record();
    EXPECT_TRUE(regional::selected_disc().empty());
}

TEST_F(Regional, RecordOfADeletedOrUnreadableDiscIsSetAside) {
    ASSERT_EQ(start({"--disc", en.string()}).status, -1);
    fs::remove(en);
    Outcome o = start({});
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.err, "Unsupported European disc or missing backend\n");
    EXPECT_TRUE(regional::selected_disc().empty());
    EXPECT_EQ(start({"--regional-probe"}).status, 1);

    for (const char* text : {"disc = [", "disc = 3\n", "profile = \"SLES-00001\"\n"}) {
        write_file(pkg / "europe-selection.toml", text);
        o = start({});
        EXPECT_EQ(o.status, -1) << text;
        EXPECT_EQ(o.err, "Ignoring unreadable European selection record\n") << text;
    }
}

TEST_F(Regional, UpperCaseDigestNeverMatches) {
    std::string digest = sha256_hex(en);
    for (char& c : digest) c = char(std::toupper(static_cast<unsigned char>(c)));
    catalog(profile_entry("SLES-00001", en, "bin/eu-en", digest));
    const Outcome o = start({"--regional-probe", "--disc", en.string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Unsupported European disc or missing backend\n");
}

TEST_F(Regional, MissingBackendFileMatchesNoProfile) {
    fs::remove(pkg / "bin/eu-fr");
    const Outcome o = start({"--regional-probe", "--disc", fr.string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Unsupported European disc or missing backend\n");
}

TEST_F(Regional, RouteProbeRecordsThePendingBackendAndPassesTheExecProbeOn) {
    const Outcome o = start({"--regional-ui-route-probe", "--disc", fr.string(), "--game"});
    EXPECT_EQ(o.status, 1);
    ASSERT_NE(regional::pending(), nullptr);
    EXPECT_EQ(regional::pending()->id, "SLES-00002");
    EXPECT_EQ(regional::pending_disc(), fr.string());
    EXPECT_EQ(regional::launch_flags(), (std::vector<std::string>{"--regional-exec-probe", "--game"}));
}

TEST_F(Regional, BadCatalogsEndTheStartWithTheirMessage) {
    const std::string en_entry = profile_entry("SLES-00001", en, "bin/eu-en");
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"profile = []\n", "Executable not declared in regional catalog"},
        {profile_entry("SLES-00002", fr, "bin/eu-fr"), "Executable not declared in regional catalog"},
        {en_entry + profile_entry("SLES-00001", fr, "bin/eu-fr"), "Duplicate regional profile"},
        {en_entry + profile_entry("SLES-00002", fr, "bin/../bin/eu-en"), "Duplicate regional profile"},
        {en_entry + profile_entry("SLES-00002", fr, "bin/../../eu-fr"), "Profile backend escapes package"},
        {en_entry + profile_entry("SLES-00002", fr, (pkg / "bin/eu-fr").string()), "Profile backend must be relative"},
        {en_entry + profile_entry("SLES-00002", fr, "bin/eu-fr", "abc"), "Invalid regional identity"},
        {en_entry + profile_entry("", fr, "bin/eu-fr"), "Invalid regional identity"},
    };
    for (const Case& c : cases) {
        catalog(c.text);
        const Outcome o = start({"--disc", en.string()});
        EXPECT_EQ(o.status, 1) << c.message;
        EXPECT_EQ(o.err, "regional launcher: " + c.message + "\n");
        EXPECT_EQ(o.out, "");
    }
    catalog("[[profile]]\nid = \"SLES-00001\"\n");
    const Outcome missing_key = start({});
    EXPECT_EQ(missing_key.status, 1);
    EXPECT_EQ(missing_key.err.rfind("regional launcher: ", 0), 0u) << missing_key.err;
}

TEST_F(Regional, LockedDiscSelectionIsReadOnlyAsABoolean) {
    const std::string entries = profile_entry("SLES-00001", en, "bin/eu-en");
    for (const auto& [line, locked] : std::vector<std::pair<std::string, bool>>{
             {"disc_selection_locked = true\n", true}, {"disc_selection_locked = \"yes\"\n", false}, {"", false}}) {
        catalog(line + entries);
        ASSERT_EQ(start({}).status, -1);
        EXPECT_EQ(regional::disc_selection_locked(), locked) << line;
    }
}

TEST_F(Regional, LauncherPickOfADisc) {
    EXPECT_EQ(regional::picked(en.c_str()), 0) << "no catalog read yet";
    ASSERT_EQ(start({}).status, -1);
    EXPECT_EQ(regional::picked(fr.c_str()), 1);
    ASSERT_NE(regional::pending(), nullptr);
    EXPECT_EQ(regional::pending()->id, "SLES-00002");
    EXPECT_FALSE(fs::exists(pkg / "europe-selection.toml"));
    EXPECT_EQ(regional::picked(en.c_str()), 0);
    EXPECT_NE(record().find("SLES-00001"), std::string::npos);
    EXPECT_EQ(regional::picked(other.c_str()), -1);
}

TEST_F(Regional, TheProgramAnswersAProbeAndEndsWithItsStatus) {
    std::error_code ec;
    fs::create_hard_link(PSXZORV_PROGRAM, pkg / "bin/psxzorv", ec);
    if (ec) fs::copy_file(PSXZORV_PROGRAM, pkg / "bin/psxzorv");
    catalog(profile_entry("SLES-00001", en, "bin/psxzorv") + profile_entry("SLES-00002", fr, "bin/eu-fr"));
    const RunResult probe = run_program(PSXZORV_PROGRAM, pkg / "bin", pkg.path(), {"--regional-probe", "--disc", "fr.iso"});
    EXPECT_EQ(probe.exit_status, 0) << probe.err;
    EXPECT_EQ(probe.out, "regional profile=SLES-00002 backend=eu-fr\n");
    const RunResult other_backend = run_program(PSXZORV_PROGRAM, pkg / "bin", pkg.path(), {"--disc", "fr.iso"});
    EXPECT_EQ(other_backend.exit_status, 1);
    EXPECT_EQ(other_backend.out + other_backend.err, "");
}

}  // namespace

}  // namespace regional_test
