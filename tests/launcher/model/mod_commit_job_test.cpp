// The mod commit job with its real worker thread (also run under ThreadSanitizer): progress reported
// on the worker while the GUI side reads it, refusals while busy, cancel, and every failure text.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "launcher/setup/launch_commit.h"

namespace mod_commit_job_test {

namespace {

// What the fake provider does on the worker; the test lets it finish through `release`.
struct Work {
    std::atomic<bool> release{false};
    std::atomic<int> reports_refused{0};
    int throws = 0;  // 1 a std::runtime_error with a message, 2 one without, 3 a non-standard exception
    int result = 1;
    std::string error;
    std::string path;
};
Work* g_work = nullptr;

int commit_plain(void*, const char* path) {
    g_work->path = path;
    while (!g_work->release.load()) std::this_thread::yield();
    if (g_work->throws == 1) throw std::runtime_error("the overlay does not fit");
    if (g_work->throws == 2) throw std::runtime_error("");
    if (g_work->throws == 3) throw 42;
    return g_work->result;
}

int commit_progress(void*, const char* path, LauncherModReportFn report, void* job) {
    g_work->path = path;
    // Fractions outside 0..1 and NaN mean "not known".
    report(job, std::nanf(""), "checking");
    report(job, 1.5f, "still checking");
    report(job, 0.5f, "half way");
    while (!g_work->release.load()) {
        if (report(job, 0.5f, "half way") == 0) g_work->reports_refused.fetch_add(1);
        std::this_thread::yield();
    }
    return g_work->result;
}

const char* provider_error(void*) { return g_work->error.c_str(); }

class ModCommitJob : public ::testing::Test {
protected:
    void SetUp() override { g_work = &work_; }
    void TearDown() override {
        work_.release = true;
        if (job_.worker.joinable()) job_.worker.join();
        g_work = nullptr;
    }
    // Polls as the owner does: `done` with acquire, then join and clear busy.
    void finish() {
        work_.release = true;
        while (!job_.done.load(std::memory_order_acquire)) std::this_thread::yield();
        job_.worker.join();
        job_.busy = false;
    }
    std::pair<float, std::string> progress() {
        std::lock_guard<std::mutex> hold(job_.lock);
        return {job_.progress, job_.progress_text};
    }

    Work work_;
    LauncherModCommitJob job_;
};

TEST_F(ModCommitJob, ProgressFromTheWorkerAndRefusalsWhileBusy) {
    ASSERT_EQ(job_.queue(commit_plain, provider_error, nullptr, "/discs/a.cue", commit_progress), 1);
    EXPECT_TRUE(job_.busy);
    EXPECT_TRUE(job_.start_pending);
    EXPECT_FALSE(job_.worker.joinable()) << "queue starts nothing";
    EXPECT_EQ(job_.queue(commit_plain, provider_error, nullptr, "/discs/b.cue", nullptr), 0) << "queued counts as busy";
    job_.start();
    EXPECT_FALSE(job_.start_pending);
    while (progress().first != 0.5f) std::this_thread::yield();
    EXPECT_EQ(progress().second, "half way");
    EXPECT_EQ(job_.queue(commit_plain, provider_error, nullptr, "/discs/b.cue", nullptr), 0) << "running";
    finish();
    EXPECT_TRUE(job_.succeeded);
    EXPECT_EQ(work_.path, "/discs/a.cue");
    EXPECT_EQ(work_.reports_refused.load(), 0);
}

TEST_F(ModCommitJob, CancelStopsReportsAndKeepsTheLastProgress) {
    ASSERT_EQ(job_.queue(commit_plain, provider_error, nullptr, nullptr, commit_progress), 1);
    job_.start();
    while (progress().first != 0.5f) std::this_thread::yield();
    job_.cancel = true;
    while (work_.reports_refused.load() == 0) std::this_thread::yield();
    EXPECT_EQ(progress().first, 0.5f);
    finish();
    EXPECT_EQ(work_.path, "") << "a null image path is passed as the empty text";
}

TEST_F(ModCommitJob, WithoutProgressTheFractionStaysUnknown) {
    ASSERT_EQ(job_.queue(commit_plain, provider_error, nullptr, "x", nullptr), 1);
    EXPECT_FALSE(job_.cancellable());
    job_.start();
    EXPECT_EQ(progress(), (std::pair<float, std::string>{-1.0f, ""}));
    finish();
    EXPECT_EQ(progress(), (std::pair<float, std::string>{-1.0f, ""}));
    EXPECT_TRUE(job_.succeeded);
}

TEST_F(ModCommitJob, FailuresAndExceptionsBecomeTheErrorText) {
    struct Case {
        int throws;
        int result;
        std::string error;
        std::string expected;
    } cases[] = {
        {0, 0, "The disc is not the original.", "The disc is not the original."},
        {0, 0, "", "The mod operation failed."},
        {0, 0, std::string(2000, 'e'), std::string(1023, 'e')},
        {1, 1, "", "the overlay does not fit"},
        {2, 1, "", "The mod operation failed."},
        {3, 1, "", "The mod operation raised an exception."},
    };
    for (const Case& c : cases) {
        work_.release = false;
        work_.throws = c.throws;
        work_.result = c.result;
        work_.error = c.error;
        ASSERT_EQ(job_.queue(commit_plain, provider_error, nullptr, "x", nullptr), 1) << c.expected;
        job_.start();
        finish();
        EXPECT_FALSE(job_.succeeded) << c.expected;
        EXPECT_EQ(std::string(job_.error_text), c.expected);
    }
    // A reused job starts clean.
    work_.release = false;
    work_.throws = 0;
    work_.result = 1;
    ASSERT_EQ(job_.queue(commit_plain, provider_error, nullptr, "y", nullptr), 1);
    EXPECT_STREQ(job_.error_text, "");
    job_.start();
    finish();
    EXPECT_TRUE(job_.succeeded);
}

}  // namespace

}  // namespace mod_commit_job_test
