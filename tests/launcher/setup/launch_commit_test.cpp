// Mod preparation and launch commit without a window: the commit job and its report, the
// preparation requests against fake providers, PLAY's commit and the loop's completion step.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "launcher/setup/launch_commit.h"
#include "launcher/model/launcher_model.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace launch_commit_test {

namespace {

// A provider whose operations count their calls and answer from the fields below.
struct Fake {
    int commits = 0;
    int checks = 0;
    int commit_result = 1;
    int check_result = 0;
    uint64_t token = 1;
    bool check_throws = false;
    bool check_throws_message = false;
    const char* error = "disc is not the original";
    std::string committed_path;
    // Holds a progress commit until released.
    std::atomic<bool> release{true};
    float report_fraction = 0.5f;
    int last_report = -1;
};

Fake* g_fake = nullptr;

int fake_commit(void*, const char* path) {
    ++g_fake->commits;
    g_fake->committed_path = path;
    return g_fake->commit_result;
}

const char* fake_error(void*) { return g_fake->error; }

int fake_check(void*, const char*) {
    ++g_fake->checks;
    if (g_fake->check_throws_message) throw std::runtime_error("manifest unreadable");
    if (g_fake->check_throws) throw 7;
    return g_fake->check_result;
}

uint64_t fake_state(void*) { return g_fake->token; }

int fake_commit_progress(void*, const char* path, LauncherModReportFn report, void* report_context) {
    ++g_fake->commits;
    g_fake->committed_path = path;
    g_fake->last_report = report(report_context, g_fake->report_fraction, "Building disc");
    while (!g_fake->release.load()) {
        if (report(report_context, 0.5f, "Building disc") == 0) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return g_fake->commit_result;
}

void put(ZorvLauncherCModProvider& p, int slot, const void* fn) {
    std::memcpy(reinterpret_cast<unsigned char*>(&p) + slot * sizeof(void*), &fn, sizeof fn);
}

struct Provider {
    ZorvLauncherCModProvider table{};
    // Direct: only commit and error. Prepared: also slots 30 to 32; progress adds slot 34.
    explicit Provider(bool prepared, bool progress = false) {
        put(table, 12, reinterpret_cast<const void*>(&fake_commit));
        table.error = fake_error;
        if (prepared) {
            const int32_t words[2] = {0, 1};
            std::memcpy(reinterpret_cast<unsigned char*>(&table) + 30 * sizeof(void*), words, sizeof words);
            put(table, 31, reinterpret_cast<const void*>(&fake_check));
            put(table, 32, reinterpret_cast<const void*>(&fake_state));
        }
        if (progress) put(table, 34, reinterpret_cast<const void*>(&fake_commit_progress));
    }
};

class LaunchCommit : public ::testing::Test {
protected:
    void SetUp() override { g_fake = &fake_; }
    void TearDown() override { g_fake = nullptr; }
    // Starts a queued job and waits for its worker.
    static void run_job(LauncherModCommitJob& job) {
        job.start();
        while (!job.done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::unique_ptr<LauncherModel> model(const ZorvLauncherCModProvider* provider) {
        game_.title = "Commit";
        game_.mod_provider = provider;
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), nullptr, &game_, nullptr);
        copy_str(m->image_path, sizeof m->image_path, "/discs/game.cue");
        return m;
    }
    Fake fake_;
    ZorvLauncherCGameInfo game_{};
};

TEST_F(LaunchCommit, QueueRefusesANullCommitAndABusyJob) {
    LauncherModCommitJob job;
    EXPECT_EQ(job.queue(nullptr, nullptr, nullptr, "a", nullptr), 0);
    EXPECT_EQ(job.queue(fake_commit, fake_error, nullptr, "a", nullptr), 1);
    EXPECT_TRUE(job.busy);
    EXPECT_TRUE(job.start_pending);
    EXPECT_EQ(job.queue(fake_commit, fake_error, nullptr, "b", nullptr), 0);
    run_job(job);
    job.worker.join();
    EXPECT_TRUE(job.succeeded);
    EXPECT_EQ(fake_.committed_path, "a");
}

TEST_F(LaunchCommit, WorkerFailureTakesTheProviderTextOrTheFixedOne) {
    struct Case {
        const char* error;
        const char* expected;
    };
    const Case cases[] = {{"disc is not the original", "disc is not the original"},
                          {"", "The mod operation failed."},
                          {nullptr, "The mod operation failed."}};
    for (const Case& c : cases) {
        fake_.commit_result = 0;
        fake_.error = c.error;
        LauncherModCommitJob job;
        job.queue(fake_commit, fake_error, nullptr, "x", nullptr);
        run_job(job);
        job.worker.join();
        EXPECT_FALSE(job.succeeded);
        EXPECT_STREQ(job.error_text, c.expected);
    }
}

TEST_F(LaunchCommit, ReportKeepsFractionsInRangeAndStopsOnCancel) {
    LauncherModCommitJob job;
    struct Case {
        float in;
        float out;
    };
    const Case cases[] = {{0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {1.5f, -1.0f}, {-0.5f, -1.0f}, {std::nanf(""), -1.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(LauncherModCommitJob::report(&job, c.in, "t"), 1);
        EXPECT_FLOAT_EQ(job.progress, c.out) << c.in;
    }
    EXPECT_EQ(LauncherModCommitJob::report(&job, 0.5f, nullptr), 1);
    EXPECT_STREQ(job.progress_text, "");
    const std::string long_text(2000, 'a');
    LauncherModCommitJob::report(&job, 0.5f, long_text.c_str());
    EXPECT_EQ(std::strlen(job.progress_text), 1023u);
    job.cancel = true;
    EXPECT_EQ(LauncherModCommitJob::report(&job, 0.7f, "late"), 0);
    EXPECT_FLOAT_EQ(job.progress, 0.5f);
}

TEST_F(LaunchCommit, LaunchWithoutPreparationCommitsAtOnce) {
    Provider provider(false);
    LauncherModPreparation prep;
    EXPECT_EQ(prep.launch(nullptr, false, "x"), 1);
    EXPECT_EQ(prep.launch(&provider.table, false, "/d/a.cue"), 1);
    EXPECT_EQ(fake_.commits, 1);
    EXPECT_FALSE(prep.busy);
    fake_.commit_result = 0;
    EXPECT_EQ(prep.launch(&provider.table, false, nullptr), 3);
    EXPECT_EQ(fake_.committed_path, "");
    EXPECT_STREQ(prep.preparation_error, "disc is not the original");
}

TEST_F(LaunchCommit, InGameLaunchCommitsDirectlyEvenWithPreparation) {
    Provider provider(true);
    LauncherModPreparation prep;
    EXPECT_EQ(prep.launch(&provider.table, true, "/d/a.cue"), 1);
    EXPECT_EQ(fake_.commits, 1);
    EXPECT_EQ(fake_.checks, 0);
}

TEST_F(LaunchCommit, LaunchWithPreparationChecksAndQueues) {
    Provider provider(true);
    LauncherModPreparation prep;
    fake_.check_result = 1;
    EXPECT_EQ(prep.launch(&provider.table, false, "/d/a.cue"), 1);
    EXPECT_EQ(fake_.commits, 0);
    fake_.check_result = 0;
    EXPECT_EQ(prep.launch(&provider.table, false, "/d/a.cue"), 2);
    EXPECT_TRUE(prep.launch_after_commit);
    EXPECT_EQ(prep.launch(&provider.table, false, "/d/a.cue"), 2);  // busy
    run_job(prep);
    prep.worker.join();
    EXPECT_EQ(fake_.commits, 1);
    fake_.check_result = 5;
    prep.busy = false;
    EXPECT_EQ(prep.launch(&provider.table, false, "/d/a.cue"), 3);
    EXPECT_STREQ(prep.preparation_error, "disc is not the original");
}

TEST_F(LaunchCommit, UnchangedSelectionIsPreparedOnce) {
    Provider provider(true);
    LauncherModPreparation prep;
    EXPECT_EQ(prep.prepare_if_changed(&provider.table, false, "/d/a.cue"), 2);
    EXPECT_FALSE(prep.launch_after_commit);
    run_job(prep);
    prep.worker.join();
    prep.busy = false;
    for (int frame = 0; frame < 50; ++frame) EXPECT_EQ(prep.prepare_if_changed(&provider.table, false, "/d/a.cue"), 0);
    EXPECT_EQ(fake_.checks, 1);
    fake_.token = 2;  // the selection changed
    EXPECT_EQ(prep.prepare_if_changed(&provider.table, false, "/d/a.cue"), 2);
    EXPECT_EQ(fake_.checks, 2);
}

TEST_F(LaunchCommit, PrepareIfChangedNeedsEverySlotAndAPath) {
    Provider direct(false);
    Provider prepared(true);
    LauncherModPreparation prep;
    EXPECT_EQ(prep.prepare_if_changed(nullptr, false, "/d/a.cue"), 0);
    EXPECT_EQ(prep.prepare_if_changed(&direct.table, false, "/d/a.cue"), 0);
    EXPECT_EQ(prep.prepare_if_changed(&prepared.table, true, "/d/a.cue"), 0);
    EXPECT_EQ(prep.prepare_if_changed(&prepared.table, false, ""), 0);
    EXPECT_EQ(prep.prepare_if_changed(&prepared.table, false, nullptr), 0);
    EXPECT_EQ(fake_.checks, 0);
}

TEST_F(LaunchCommit, AThrowingCheckIsNotRetriedForTheSameGame) {
    Provider provider(true);
    LauncherModPreparation prep;
    fake_.check_throws = true;
    EXPECT_EQ(prep.prepare_if_changed(&provider.table, false, "/d/a.cue"), 3);
    EXPECT_STREQ(prep.preparation_error, "The mod preparation callback raised an exception.");
    EXPECT_TRUE(prep.failed_by_exception);
    fake_.token = 9;
    EXPECT_EQ(prep.prepare_if_changed(&provider.table, false, "/d/a.cue"), 0);
    EXPECT_EQ(fake_.checks, 1);
    fake_.check_throws = false;
    EXPECT_EQ(prep.prepare_if_changed(&provider.table, false, "/d/b.cue"), 2);
    EXPECT_EQ(fake_.checks, 2);
}

TEST_F(LaunchCommit, AnExceptionWithAMessageBecomesTheError) {
    Provider provider(true);
    LauncherModPreparation prep;
    fake_.check_throws_message = true;
    EXPECT_EQ(prep.launch(&provider.table, false, "/d/a.cue"), 3);
    EXPECT_STREQ(prep.preparation_error, "manifest unreadable");
    EXPECT_FALSE(prep.failed_by_exception);
}

TEST_F(LaunchCommit, PlayWithoutTheLoopCommitsDirectly) {
    Provider provider(false);
    auto m = model(&provider.table);
    ASSERT_EQ(launch_commit_state(), nullptr);
    EXPECT_EQ(launch_play_now(m.get()), 1);
    EXPECT_EQ(m->exit_request, 1);
    EXPECT_EQ(fake_.committed_path, "/discs/game.cue");
    auto failing = model(&provider.table);
    fake_.commit_result = 0;
    EXPECT_EQ(launch_play_now(failing.get()), 0);
    EXPECT_EQ(failing->exit_request, 0);
    EXPECT_STREQ(failing->mod_status, "disc is not the original");
}

TEST_F(LaunchCommit, PlayFailureShowsTheErrorOnTheModsView) {
    Provider provider(false);
    auto m = model(&provider.table);
    LaunchCommitState state;
    ASSERT_EQ(launch_commit_state(), &state);
    fake_.commit_result = 0;
    EXPECT_EQ(launch_play_now(m.get()), 0);
    EXPECT_EQ(m->view, 4);
    EXPECT_STREQ(m->mod_status, "disc is not the original");
    fake_.commit_result = 1;
    EXPECT_EQ(launch_play_now(m.get()), 1);
    EXPECT_EQ(m->exit_request, 1);
    EXPECT_STREQ(m->mod_status, "");
}

TEST_F(LaunchCommit, ModCommitLaunchChecksTheBiosAfterTheCommit) {
    EXPECT_EQ(mod_commit_launch(nullptr), 1);
    auto none = model(nullptr);
    EXPECT_EQ(mod_commit_launch(none.get()), 1);
    game_.bios_required = 1;
    game_.bios_verify = [](const char*, ZorvLauncherCBiosVerify* out) {
        std::memset(out, 0, sizeof *out);
        return 0;
    };
    auto m = model(nullptr);
    copy_str(m->settings.bios_path, sizeof m->settings.bios_path, "/nonexistent/bios.bin");
    EXPECT_EQ(mod_commit_launch(m.get()), 0);
    EXPECT_STRNE(m->mod_status, "");
    EXPECT_STREQ(m->mod_status, m->bios_status_text);
}

TEST_F(LaunchCommit, CompletionAppliesTheJobResult) {
    Provider provider(true, true);
    struct Case {
        const char* name;
        int commit_result;
        bool cancel;
        bool closing;
        bool ends;
        int exit_request;
        const char* status;
        int view;
    };
    const Case cases[] = {
        {"success starts the game", 1, false, false, true, 1, "", 0},
        {"failure opens Mods", 0, false, false, false, 0, "disc is not the original", 4},
        {"cancel opens Mods", 0, true, false, false, 0, "Preparation canceled.", 4},
        {"closing ends without a start", 1, false, true, true, 0, "old", 0},
    };
    for (const Case& c : cases) {
        auto m = model(&provider.table);
        copy_str(m->mod_status, sizeof m->mod_status, "old");
        LaunchCommitState state;
        fake_.commit_result = c.commit_result;
        fake_.release = !c.cancel;
        ASSERT_EQ(launch_play_now(m.get()), 1) << c.name;
        EXPECT_EQ(m->exit_request, 0) << c.name;
        EXPECT_FALSE(launch_commit_complete(&state, m.get(), false)) << c.name;  // not started yet
        state.closing_when_finished = c.closing;
        state.start();
        if (c.cancel) state.cancel = true;
        while (!state.done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(launch_commit_complete(&state, m.get(), false), c.ends) << c.name;
        EXPECT_FALSE(state.busy) << c.name;
        EXPECT_EQ(m->exit_request, c.exit_request) << c.name;
        EXPECT_STREQ(m->mod_status, c.status) << c.name;
        EXPECT_EQ(m->view, c.view) << c.name;
    }
}

TEST_F(LaunchCommit, DestroyingTheStateCancelsAndJoinsARunningJob) {
    Provider provider(true, true);
    fake_.release = false;
    {
        LaunchCommitState state;
        ASSERT_EQ(state.launch(&provider.table, false, "/d/a.cue"), 2);
        state.start();
    }
    EXPECT_EQ(launch_commit_state(), nullptr);
    EXPECT_EQ(fake_.commits, 1);
}

}  // namespace

}  // namespace launch_commit_test
