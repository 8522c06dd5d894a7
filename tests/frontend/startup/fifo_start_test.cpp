// The start with a FIFO where settings.toml and a memory card belong: each is refused with a line
// that names it, instead of the start waiting for a writer that never comes.
#include <sys/stat.h>

#include <chrono>
#include <csignal>

#include "tests/frontend/startup_fixture.h"

namespace fifo_start_test {

namespace {

namespace fs = std::filesystem;

class FifoStart : public StartupRun {};

TEST_F(FifoStart, SettingsAndACardThatAreFifosAreNamedAndTheStartGoesOn) {
    install_bundled_bios();
    const fs::path data = install / "data";
    fs::create_directories(data);
    ASSERT_EQ(::mkfifo((data / "settings.toml").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((data / "card1.mcd").c_str(), 0600), 0);
    ProgramRun run(PSXZORV_TEST_PRODUCT, install.path(), install.path(), {"--headless", "--data-dir", data.string()});
    // Each line comes within a minute, or the start waits on the FIFO and the run is killed.
    const bool settings = run.wait_for_error("psxzorv: settings.toml cannot be read: " +
                                                 (data / "settings.toml").string() + ": it is not a regular file\n",
                                             std::chrono::seconds(60));
    const bool card = run.wait_for_error("psxzorv: memory card 1 is not in its slot: " + (data / "card1.mcd").string() +
                                             " cannot be read: it is not a regular file\n",
                                         std::chrono::seconds(60));
    EXPECT_TRUE(settings);
    EXPECT_TRUE(card);
    if (!settings || !card) run.send(SIGKILL);  // the start waits on a FIFO
    const RunResult& r = run.finish();
    EXPECT_EQ(r.err.find("settings.toml cannot be read: toml::parse"), std::string::npos) << r.err;
    struct stat info {};
    ASSERT_EQ(::lstat((data / "card1.mcd").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the card's FIFO is left as it is";
    ASSERT_EQ(::lstat((data / "settings.toml").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "no broken file of the player's: the FIFO is not set aside";
    EXPECT_FALSE(fs::exists(data / "settings.toml.bad"));
}

}  // namespace

}  // namespace fifo_start_test
