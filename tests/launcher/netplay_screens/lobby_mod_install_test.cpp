// A mod fetched from a lobby host is installed only when its bytes match the digest of the host's
// plan: a mismatching package, a missing digest or an unreadable file never reaches the provider.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/netplay_screens/lobby_mod_install.h"
#include "mods/package_store/selection/launcher_provider.h"
#include "support/bounded_run.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace lobby_mod_install_test {

namespace {

// SHA-256 of "abc" (FIPS 180-2, appendix B.1).
const char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A provider that records the package bytes it is given. With `swap_to` set, the downloaded file is
// replaced just before the provider reads (another user swapping it after it was hashed).
struct Installer {
    ZorvLauncherCModProvider provider{};
    std::string installed;
    std::string swap_file, swap_to;
    std::string error_text = "archive is damaged";
    int result = 1;
    static Installer& of(void* c) { return *static_cast<Installer*>(c); }
    Installer() {
        provider.context = this;
        provider.install = [](void* c, const char* archive) {
            Installer& self = of(c);
            if (!self.swap_to.empty()) testsupport::write_text(self.swap_file, self.swap_to);
            self.installed = testsupport::read_text(archive);
            self.error_text = std::string(archive) + ": manifest.toml: damaged";
            return self.result;
        };
        provider.error = [](void* c) { return of(c).error_text.c_str(); };
    }
};

class LobbyModInstall : public testing::Test {
protected:
    void SetUp() override {
        game_.mod_provider = &installer_.provider;
        launcher_model_init(model_.get(), nullptr, &game_, nullptr);
        ASSERT_TRUE(testsupport::write_text(archive_, "abc"));
    }
    testsupport::ScratchDir dir_{"lobby-mod-install"};
    const std::string archive_ = dir_.file("quarrel-hd.zip");
    Installer installer_;
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

TEST_F(LobbyModInstall, OnlyAPackageMatchingThePlansDigestIsInstalled) {
    struct Case {
        const char* name;
        std::string archive;
        std::string digest;
        int result;
        const char* error;
    };
    std::string upper(kAbc);
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::string other(kAbc);
    other[0] = 'c';
    const Case cases[] = {
        {"matching", archive_, kAbc, 1, ""},
        {"matching, upper case", archive_, upper, 1, ""},
        {"another package", archive_, other, 0,
         "The downloaded mod does not match the host's plan, so it is not installed."},
        {"no digest", archive_, "", 0, "The host's plan names no digest for this mod, so it is not installed."},
        {"short digest", archive_, std::string(kAbc).substr(0, 63), 0,
         "The host's plan names no digest for this mod, so it is not installed."},
        {"missing file", dir_.file("missing.zip"), kAbc, 0, "The downloaded mod could not be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installer_.installed.clear();
        char error[160] = "junk";
        EXPECT_EQ(lobby_install_fetched_mod(model_.get(), c.archive.c_str(), c.digest.c_str(), error, sizeof error),
                  c.result);
        EXPECT_STREQ(error, c.error);
        EXPECT_EQ(installer_.installed, c.result == 1 ? "abc" : "") << "refused packages never reach the provider";
    }
}

TEST_F(LobbyModInstall, AProviderFailureIsReported) {
    installer_.result = 0;
    char error[4096];  // the reason names the archive, whatever the depth of the test's folder
    EXPECT_EQ(lobby_install_fetched_mod(model_.get(), archive_.c_str(), kAbc, error, sizeof error), 0);
    EXPECT_EQ(std::string(error), archive_ + ": manifest.toml: damaged") << "the error names the downloaded file";
    game_.mod_provider = nullptr;
    launcher_model_init(model_.get(), nullptr, &game_, nullptr);
    EXPECT_EQ(lobby_install_fetched_mod(model_.get(), archive_.c_str(), kAbc, error, sizeof error), 0);
    EXPECT_STREQ(error, "No mod provider can install packages.");
}

// The package installed is the one whose digest was checked: a file swapped after the check does
// not reach the provider.
TEST_F(LobbyModInstall, TheBytesThatWereHashedAreTheBytesInstalled) {
    installer_.swap_file = archive_;
    installer_.swap_to = "evil package";
    char error[160];
    EXPECT_EQ(lobby_install_fetched_mod(model_.get(), archive_.c_str(), kAbc, error, sizeof error), 1) << error;
    EXPECT_EQ(installer_.installed, "abc");
}

// A FIFO as the downloaded file is refused, not waited on.
TEST_F(LobbyModInstall, AFifoIsNotWaitedOn) {
    const std::string fifo = dir_.file("fifo.zip");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const testsupport::BoundedRun run = testsupport::run_bounded([&] {
        char error[160] = "";
        std::printf("%d %s\n", lobby_install_fetched_mod(model_.get(), fifo.c_str(), kAbc, error, sizeof error), error);
        return 0;
    });
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.output, "0 The downloaded mod could not be read.\n");
}

}  // namespace

}  // namespace lobby_mod_install_test
