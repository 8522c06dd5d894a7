// A mod fetched from a lobby host is installed only when its bytes match the digest of the host's
// plan: a mismatching package, a missing digest or an unreadable file never reaches the provider.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/netplay_screens/lobby_mod_install.h"
#include "mods/package_store/selection/launcher_provider.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace lobby_mod_install_test {

namespace {

// SHA-256 of "abc" (FIPS 180-2, appendix B.1).
const char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

struct Installer {
    ZorvLauncherCModProvider provider{};
    std::string installed;
    int result = 1;
    static Installer& of(void* c) { return *static_cast<Installer*>(c); }
    Installer() {
        provider.context = this;
        provider.install = [](void* c, const char* archive) {
            of(c).installed = archive;
            return of(c).result;
        };
        provider.error = [](void*) { return "archive is damaged"; };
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
        EXPECT_EQ(installer_.installed, c.result == 1 ? c.archive : "") << "refused packages never reach the provider";
    }
}

TEST_F(LobbyModInstall, AProviderFailureIsReported) {
    installer_.result = 0;
    char error[160];
    EXPECT_EQ(lobby_install_fetched_mod(model_.get(), archive_.c_str(), kAbc, error, sizeof error), 0);
    EXPECT_STREQ(error, "archive is damaged");
    game_.mod_provider = nullptr;
    launcher_model_init(model_.get(), nullptr, &game_, nullptr);
    EXPECT_EQ(lobby_install_fetched_mod(model_.get(), archive_.c_str(), kAbc, error, sizeof error), 0);
    EXPECT_STREQ(error, "No mod provider can install packages.");
}

}  // namespace

}  // namespace lobby_mod_install_test
