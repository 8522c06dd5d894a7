// Cover art download: serial forms, the picture test, and the download through the system's curl
// from a local HTTPS server of the test (its own CA through CURL_CA_BUNDLE, the base address
// through PSXZORV_COVER_BASE_URL): a cover saved, a missing one, the refusals (plain HTTP, a
// redirect to HTTP, 9 MiB, 10 x 10, an HTML page, a server that never answers, a curl that never
// ends) and the job.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/launcher/model/cover_server_fixture.h"
#include "launcher/artwork/cover_download.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace cover_download_test {

namespace {

using testsupport::ScopedEnv;
using testsupport::ScratchDir;

TEST(CoverSerial, WrittenForms) {
    const std::pair<const char*, const char*> cases[] = {
        {"SLUS_097.31", "SLUS-09731"}, {"slus-09731", "SLUS-09731"}, {"SLUS09731", "SLUS-09731"},
        {"SLUS-0973", ""},             {"SLUS-097311", ""},          {"SLUS-0973.1", ""},
        {"SLU-09731", ""},             {"SLUS-09731 ", ""},          {"", ""},
    };
    for (const auto& [text, serial] : cases) {
        char out[16];
        EXPECT_EQ(launcher_cover_serial(text, out) != 0, serial[0] != '\0') << text;
        EXPECT_STREQ(out, serial) << text;
    }
    EXPECT_EQ(launcher_cover_state_text(2), std::string("Cover saved."));
    EXPECT_EQ(launcher_cover_state_text(9), std::string(""));
}

std::string be16(int v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

std::string png_header(int w, int h) {
    std::string d("\x89PNG\r\n\x1a\n\0\0\0\x0DIHDR", 16);
    for (int v : {w, h}) d += std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    return d + std::string(2000, '\0');
}

// A JPEG start: an APP0 segment, then a frame of the marker given.
std::string jpeg(int marker, int w, int h, int components = 3) {
    std::string d("\xFF\xD8\xFF\xE0", 4);
    d += be16(16) + std::string(14, 'J');
    d += std::string{'\xFF', static_cast<char>(marker)} + be16(8 + 3 * components) + '\x08' + be16(h) + be16(w) +
         static_cast<char>(components) + std::string(3 * components, '\x11');
    return d + std::string(2000, '\0');
}

TEST(CoverPicture, SizesAndKinds) {
    ScratchDir dir("cover-check");
    struct Case {
        const char* name;
        std::string data;
        bool ok;
    } cases[] = {
        {"a PNG of 128 x 96", png_header(128, 96), true},
        {"a PNG of 40 x 40", png_header(40, 40), false},
        {"a PNG of 5000 wide", png_header(5000, 100), false},
        {"a progressive JPEG of 500 x 500", jpeg(0xC2, 500, 500), true},
        {"a baseline JPEG", jpeg(0xC0, 300, 200), true},
        {"a lossless JPEG", jpeg(0xC3, 500, 500), false},
        {"a frame of 5 components", jpeg(0xC0, 300, 200, 5), false},
        {"under 1,024 bytes", png_header(128, 96).substr(0, 1000), false},
        {"an HTML page", "<html>" + std::string(3000, 'x'), false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("picture");
        ASSERT_TRUE(testsupport::write_text(path, c.data));
        int w = -1, h = -1;
        EXPECT_EQ(launcher_cover_check_file(path.c_str(), &w, &h) != 0, c.ok) << c.name;
        EXPECT_EQ(w == 0, !c.ok) << c.name;
    }
}

// A fetcher that counts its calls and hands them to curl.
struct Counting {
    std::atomic<int> calls{0};
};
int counting_fetch(void* user, const char* url, const char* destination) {
    ++static_cast<Counting*>(user)->calls;
    return launcher_cover_fetch_curl(nullptr, url, destination);
}

// The cover server with its environment for curl.
class CoverServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (launcher_cover_tool_available() == 0) GTEST_SKIP() << "no /usr/bin/curl";
        ASSERT_FALSE(server_.base().empty()) << "the cover server did not start";
        base_ = server_.base();
        ca_env_ = std::make_unique<ScopedEnv>("CURL_CA_BUNDLE", server_.ca().c_str());
        base_env_ = std::make_unique<ScopedEnv>("PSXZORV_COVER_BASE_URL", base_.c_str());
    }
    int fetch(std::vector<const char*> candidates, char* serial = nullptr) {
        return launcher_cover_fetch_sync(candidates.data(), static_cast<int>(candidates.size()), dest_.c_str(),
                                         counting_fetch, &counter_, serial);
    }

    ScratchDir dir_{"cover-server"};
    cover_server_fixture::CoverServerProcess server_{dir_};
    std::string dest_ = dir_.file("launcher-cover.jpg");
    std::string base_;
    Counting counter_;
    std::unique_ptr<ScopedEnv> ca_env_, base_env_;
};

TEST_F(CoverServer, DownloadsAndRefusals) {
    struct Case {
        const char* name;
        std::vector<const char*> candidates;
        int state;
        int calls;
        const char* serial;
    } cases[] = {
        {"a cover", {"SLUS_000.01"}, 2, 1, "SLUS-00001"},
        {"none at the source", {"SLUS-00002"}, 3, 1, ""},
        {"404, then the second serial", {"SLUS-00002", "slus00001"}, 2, 2, "SLUS-00001"},
        {"one serial in two forms", {"slus-00002", "SLUS_000.02"}, 3, 1, ""},
        {"a redirect to http", {"SLUS-00003"}, 4, 1, ""},
        {"9 MiB", {"SLUS-00004"}, 5, 1, ""},
        {"10 x 10", {"SLUS-00005"}, 5, 1, ""},
        {"an HTML page", {"SLUS-00007"}, 5, 1, ""},
        {"no serial", {"not a serial"}, 6, 0, ""},
    };
    for (const Case& c : cases) {
        std::remove(dest_.c_str());
        counter_.calls = 0;
        char serial[16] = "?";
        EXPECT_EQ(fetch(c.candidates, serial), c.state) << c.name;
        EXPECT_EQ(counter_.calls.load(), c.calls) << c.name;
        EXPECT_STREQ(serial, c.serial) << c.name;
        int w = 0, h = 0;
        EXPECT_EQ(launcher_cover_check_file(dest_.c_str(), &w, &h) != 0, c.state == 2) << c.name;
        if (c.state == 2) { EXPECT_EQ(w, 128) << c.name; }
        for (const char* left : {".part", ".part.code"}) {
            EXPECT_FALSE(std::filesystem::exists(dest_ + left)) << c.name << left;
        }
    }
    // A refused answer leaves an existing cover as it was.
    ASSERT_TRUE(testsupport::write_text(dest_, "the old cover"));
    EXPECT_EQ(fetch({"SLUS-00005"}), 5);
    EXPECT_EQ(testsupport::read_text(dest_), "the old cover");
}

TEST_F(CoverServer, PlainHttpIsNeverFetched) {
    const std::string plain = "http" + base_.substr(5);
    ScopedEnv base("PSXZORV_COVER_BASE_URL", plain.c_str());
    EXPECT_EQ(fetch({"SLUS-00001"}), 4);
    EXPECT_FALSE(std::filesystem::exists(dest_));
    // Nor a URL with characters outside the safe set.
    EXPECT_EQ(launcher_cover_fetch_curl(nullptr, (base_ + "SLUS-00001.jpg?x=$(id)").c_str(), dest_.c_str()), 2);
}

TEST_F(CoverServer, AServerThatNeverAnswersTimesOut) {
    EXPECT_EQ(fetch({"SLUS-00006"}), 4);
    EXPECT_FALSE(std::filesystem::exists(dest_));
}

// The running curl children of this process.
std::vector<pid_t> curl_children() {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream list(task.path() / "children");
        for (long pid = 0; list >> pid;) {
            std::string name;
            std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
            if (name == "curl") found.push_back(pid_t(pid));
        }
    }
    return found;
}

TEST_F(CoverServer, ACurlThatNeverEndsIsKilledAfterThirtySeconds) {
    const char* never[] = {"SLUS-00006"};
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(launcher_cover_job_start(never, 1, dest_.c_str(), nullptr, nullptr));
    std::vector<pid_t> curl;
    while (curl.empty() && launcher_cover_job_poll(nullptr) == 1) {
        curl = curl_children();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(curl.size(), 1u) << "the job's curl";
    // Stopped, curl keeps no time limit of its own (its 20 seconds included): only the job ends it.
    ASSERT_EQ(kill(curl[0], SIGSTOP), 0);
    int state;
    while ((state = launcher_cover_job_poll(nullptr)) == 1) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(state, 4);
    EXPECT_STREQ(launcher_cover_state_text(state), "The cover could not be fetched (no network?).");
    errno = 0;
    EXPECT_EQ(kill(curl[0], 0), -1) << "killed and reaped";
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(launcher_cover_job_take_finished());
    for (const char* left : {"", ".part", ".part.code"}) EXPECT_FALSE(std::filesystem::exists(dest_ + left)) << left;
}

int slow_fetch(void*, const char*, const char*) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 1;
}

TEST_F(CoverServer, OneJobAtATime) {
    const char* first[] = {"SLUS-00001"};
    ASSERT_TRUE(launcher_cover_job_start(first, 1, dest_.c_str(), slow_fetch, nullptr));
    EXPECT_FALSE(launcher_cover_job_start(first, 1, dest_.c_str(), nullptr, nullptr)) << "one is running";
    EXPECT_EQ(launcher_cover_job_poll(nullptr), 1);
    while (launcher_cover_job_poll(nullptr) == 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(launcher_cover_job_poll(nullptr), 3);
    EXPECT_TRUE(launcher_cover_job_take_finished());
    EXPECT_FALSE(launcher_cover_job_take_finished()) << "taken once";
    // The next job downloads through curl and reports the serial.
    ASSERT_TRUE(launcher_cover_job_start(first, 1, dest_.c_str(), nullptr, nullptr));
    char serial[16] = "";
    int state;
    while ((state = launcher_cover_job_poll(serial)) == 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(state, 2);
    EXPECT_STREQ(serial, "SLUS-00001");
    EXPECT_TRUE(launcher_cover_job_take_finished());
}

}  // namespace

}  // namespace cover_download_test
