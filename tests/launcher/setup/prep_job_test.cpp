// The background job with fake callbacks that sleep and report progress on the job thread: progress
// reaching the model, one job at a time, and the hand-over of every result into the model.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "launcher/setup/prep_job.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace prep_job_test {

namespace {

// What the fake callbacks do; the test releases a waiting callback through `release`.
struct FakeWork {
    std::atomic<int> release{0};
    std::atomic<int> calls{0};
    bool wait_for_release = false;
    int result = 1;
    const char* output = "/build/psxzorv";
    const char* error = "";
    const char* progress_message = "half way";
};
FakeWork* g_work = nullptr;

void work(ZorvLauncherCProgressFn progress, void* job, char* out, size_t out_size, char* error, size_t error_size) {
    ++g_work->calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    progress(job, g_work->progress_message, 0.5f);
    while (g_work->wait_for_release && g_work->release.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    progress(job, nullptr, -1.0f);  // unknown: the model keeps what it has
    if (out != nullptr) std::snprintf(out, out_size, "%s", g_work->output);
    std::snprintf(error, error_size, "%s", g_work->error);
}

int fake_build(const char*, char* out, size_t out_size, char* error, size_t error_size, ZorvLauncherCProgressFn progress,
               void* job) {
    work(progress, job, out, out_size, error, error_size);
    return g_work->result;
}

int fake_bios_prepare(const char*, char* error, size_t error_size, ZorvLauncherCProgressFn progress, void* job) {
    work(progress, job, nullptr, 0, error, error_size);
    return g_work->result;
}

int fake_toolchain(int, const char*, char* error, size_t error_size, ZorvLauncherCProgressFn progress, void* job) {
    work(progress, job, nullptr, 0, error, error_size);
    return g_work->result;
}

int fake_bios_verify(const char*, ZorvLauncherCBiosVerify* out) {
    out->accepted = 1;
    return 1;
}

// The provider's resource import: records its arguments, reports progress and gives the fake's result.
std::string g_import_args;
int fake_import(void*, const char* package, const char* feature, const char* resource, const char* source,
                const char* disc, int (*progress)(void*, float, const char*), void* context, char* error,
                size_t error_size) {
    g_import_args = std::string(package) + "|" + feature + "|" + resource + "|" + source + "|" + disc;
    ++g_work->calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    progress(context, 0.25f, "copying");
    std::snprintf(error, error_size, "%s", g_work->error);
    return g_work->result;
}

class LauncherPrepJob : public ::testing::Test {
protected:
    FakeWork fake;
    ZorvLauncherCGameInfo game{};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
    ZorvLauncherCModProvider provider{};

    void SetUp() override {
        g_work = &fake;
        game.setup_host = 1;
        game.media_noun = "Disc";
        game.rebuild = fake_build;
        game.prepare_disc_progress = fake_build;
        game.pgo_optimize = fake_build;
        game.fmv_timing = fake_build;
        game.bios_prepare = fake_bios_prepare;
        game.bios_verify = fake_bios_verify;
        game.toolchain_step = 1;
        game.toolchain_ensure = fake_toolchain;
        game.setup_persisted_by_product = 1;  // no sidecar files
        launcher_model_init(m.get(), nullptr, &game, "game.cue");
    }
    void TearDown() override {
        fake.release = 1;
        finish();
        g_work = nullptr;
    }
    // The mod provider with its resource import (slot 35).
    void offer_import() {
        provider.import_resource = fake_import;
        game.mod_provider = &provider;
    }
    // Polls frame by frame until the model has taken the job's result over.
    void finish() {
        while (m->job_busy) {
            launcher_model_poll_prepare_disc(m.get());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST_F(LauncherPrepJob, ProgressReachesTheModelWhileTheJobRuns) {
    fake.wait_for_release = true;
    ASSERT_EQ(launcher_model_start_rebuild(m.get()), 1);
    EXPECT_STREQ(m->progress_text, "Building game…");
    EXPECT_EQ(m->progress, -1.0f);
    while (m->progress != 0.5f) {
        launcher_model_poll_prepare_disc(m.get());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_STREQ(m->progress_text, "half way");
    EXPECT_TRUE(m->job_busy);
    EXPECT_GT(m->spinner, 0.0f);
    fake.release = 1;
    finish();
    EXPECT_EQ(fake.calls.load(), 1);
    EXPECT_STREQ(m->rebuilt_program_path, "/build/psxzorv");
    EXPECT_EQ(m->progress, -1.0f);
}

// Without a known fraction the bar grows by 2 % a frame: full after 50 frames, empty again at the next.
TEST_F(LauncherPrepJob, TheActivityBarFillsInFiftyFramesAndStartsAgain) {
    fake.wait_for_release = true;
    ASSERT_EQ(launcher_model_start_rebuild(m.get()), 1);
    EXPECT_EQ(m->spinner, 0.0f);
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int frame = 1; frame <= 50; ++frame) {
            launcher_model_poll_prepare_disc(m.get());
            EXPECT_NEAR(m->spinner, 0.02f * static_cast<float>(frame), 1e-4f) << "cycle " << cycle << " frame " << frame;
        }
        launcher_model_poll_prepare_disc(m.get());
        EXPECT_EQ(m->spinner, 0.0f) << "cycle " << cycle;
    }
    EXPECT_TRUE(m->job_busy);
}

// Jobs run to their end: a second start while one runs is refused and the first one's result lands.
TEST_F(LauncherPrepJob, OneJobAtATime) {
    fake.wait_for_release = true;
    ASSERT_EQ(launcher_model_start_rebuild(m.get()), 1);
    EXPECT_EQ(launcher_model_start_rebuild(m.get()), 0);
    EXPECT_EQ(launcher_model_start_prepare_disc(m.get(), "other.cue"), 0);
    launcher_model_begin_bios_prepare(m.get());
    launcher_model_start_ensure_toolchain(m.get());
    auto other = std::make_unique<LauncherModel>();
    launcher_model_init(other.get(), nullptr, &game, "game.cue");
    EXPECT_EQ(launcher_model_start_rebuild(other.get()), 0);  // the job record is still taken
    launcher_model_poll_prepare_disc(other.get());            // not its job: nothing happens
    EXPECT_FALSE(other->job_busy);
    fake.release = 1;
    finish();
    EXPECT_EQ(fake.calls.load(), 1);
    EXPECT_STREQ(m->image_path, "game.cue");
}

TEST_F(LauncherPrepJob, ResultsAreHandedOverByKind) {
    struct Case {
        const char* name;
        int kind;
        int result;
        const char* output;
        const char* error;
        bool restart;
        const char* progress;
        const char* job_error;
        int exit_request;
    };
    const Case cases[] = {
        {"rebuilt", 1, 1, "/b/p", "", false, "Build complete.", "", 0},
        {"rebuilt, restarting", 1, 1, "/b/p", "", true, "Build complete — restarting…", "", 3},
        {"rebuild without a program", 1, 1, "", "", false, "", "Rebuild failed.", 0},
        {"rebuild failed with a reason", 1, 0, "", "cmake exploded", false, "", "cmake exploded", 0},
        {"FMV optimised", 3, 1, "/b/p", "", false, "FMV optimize complete.", "", 0},
        {"FMV optimisation failed", 3, 0, "", "", false, "", "FMV optimize failed.", 0},
        {"FMV optimised, restarting", 3, 1, "/b/p", "", true, "FMV optimize complete — restarting…", "", 3},
        {"FMV timing applied", 4, 1, "/b/p", "", false, "FMV timing applied.", "", 0},
        {"FMV timing applied, restarting", 4, 1, "/b/p", "", true, "FMV timing applied — restarting…", "", 3},
        {"FMV timing failed", 4, 0, "", "", false, "", "FMV timing apply failed.", 0},
        {"BIOS prepared", 5, 1, "", "", false, "BIOS ready.", "", 0},
        {"BIOS failed", 5, 0, "", "", false, "", "BIOS prepare failed.", 0},
        {"tools installed", 2, 1, "", "", false, "Build tools ready — continue with BIOS and disc.", "", 0},
        {"tools failed", 2, 0, "", "", false, "", "Toolchain install failed.", 0},
        {"disc prepared", 0, 1, "prepared.cue", "", false, "Disc ready.", "", 0},
        {"disc preparation failed", 0, 0, "", "", false, "", "Disc prepare failed.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game.restart_after_build = c.restart ? 1 : 0;
        launcher_model_init(m.get(), nullptr, &game, "game.cue");
        std::strcpy(m->settings.bios_path, "/bios/scph.bin");
        fake.result = c.result;
        fake.output = c.output;
        fake.error = c.error;
        m->toolchain_auto_download = true;
        switch (c.kind) {
            case 0: launcher_model_start_prepare_disc(m.get(), "game.cue"); break;
            case 1: launcher_model_start_rebuild(m.get()); break;
            case 2: launcher_model_start_ensure_toolchain(m.get()); break;
            case 3:
                launcher_model_request_pgo_optimize(m.get());
                launcher_model_pgo_confirm_accept(m.get());
                break;
            case 4:
                launcher_model_request_fmv_timing_optimize(m.get());
                launcher_model_fmv_timing_confirm_accept(m.get());
                break;
            case 5: launcher_model_begin_bios_prepare(m.get()); break;
        }
        ASSERT_TRUE(m->job_busy);
        finish();
        EXPECT_STREQ(m->progress_text, c.progress);
        EXPECT_STREQ(m->job_error, c.job_error);
        EXPECT_EQ(m->exit_request, c.exit_request);
        const bool built = (c.kind == 1 || c.kind == 3 || c.kind == 4) && c.result != 0 && c.output[0] != '\0';
        EXPECT_STREQ(m->rebuilt_program_path, built ? c.output : "");
        if (c.kind == 0 && c.result != 0) { EXPECT_STREQ(m->image_path, "prepared.cue"); }
        if (c.kind == 2) { EXPECT_EQ(m->toolchain_ready, c.result != 0); }
    }
}

// A job has no cancel of its own: the FMV prompts are cancelled before anything starts, and no
// prompt is raised while a job runs.
TEST_F(LauncherPrepJob, CancelledPromptsStartNothingAndNoPromptWhileAJobRuns) {
    launcher_model_request_pgo_optimize(m.get());
    EXPECT_TRUE(m->pgo_prompt);
    launcher_model_pgo_confirm_cancel(m.get());
    EXPECT_FALSE(m->pgo_prompt);
    launcher_model_pgo_confirm_accept(m.get());  // the prompt is gone: nothing starts
    launcher_model_request_fmv_timing_optimize(m.get());
    EXPECT_TRUE(m->fmv_timing_prompt);
    launcher_model_fmv_timing_confirm_cancel(m.get());
    EXPECT_FALSE(m->fmv_timing_prompt);
    launcher_model_fmv_timing_confirm_accept(m.get());
    EXPECT_FALSE(m->job_busy);
    EXPECT_STREQ(m->job_title, "");

    fake.wait_for_release = true;
    ASSERT_EQ(launcher_model_start_rebuild(m.get()), 1);
    launcher_model_request_pgo_optimize(m.get());
    launcher_model_request_fmv_timing_optimize(m.get());
    EXPECT_FALSE(m->pgo_prompt);
    EXPECT_FALSE(m->fmv_timing_prompt);
    fake.release = 1;
    finish();
    EXPECT_EQ(fake.calls.load(), 1);
    EXPECT_STREQ(m->progress_text, "Build complete.");
}

TEST_F(LauncherPrepJob, PreparedDiscChainsIntoARebuildOnlyWithARebuildCallback) {
    game.auto_rebuild = 1;
    launcher_model_init(m.get(), nullptr, &game, "game.cue");
    fake.output = "prepared.cue";
    fake.wait_for_release = true;
    ASSERT_EQ(launcher_model_start_prepare_disc(m.get(), "game.cue"), 1);
    while (fake.calls.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    fake.release = 1;
    while (fake.calls.load() < 2) {  // the rebuild is the second call
        launcher_model_poll_prepare_disc(m.get());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    finish();
    EXPECT_STREQ(m->rebuilt_program_path, "prepared.cue");
    EXPECT_STREQ(m->progress_text, "Build complete.");

    game.rebuild = nullptr;
    launcher_model_init(m.get(), nullptr, &game, "game.cue");
    fake.calls = 0;
    ASSERT_EQ(launcher_model_start_prepare_disc(m.get(), "game.cue"), 1);
    finish();
    EXPECT_EQ(fake.calls.load(), 1);
    EXPECT_STREQ(m->progress_text, "Disc ready.");
    EXPECT_TRUE(m->prepared_ok);
}

TEST_F(LauncherPrepJob, StartersRefuseWithoutTheirInput) {
    launcher_model_init(m.get(), nullptr, &game, nullptr);
    EXPECT_EQ(launcher_model_start_rebuild(m.get()), 0);
    EXPECT_STREQ(m->job_error, "Select a ROM before rebuilding.");
    launcher_model_request_pgo_optimize(m.get());
    launcher_model_pgo_confirm_accept(m.get());
    EXPECT_STREQ(m->job_error, "Select a disc image before optimizing FMV.");
    EXPECT_FALSE(m->pgo_prompt);
    EXPECT_EQ(launcher_model_start_prepare_disc(m.get(), ""), 0);
    launcher_model_begin_bios_prepare(m.get());  // no BIOS path
    m->toolchain_auto_download = false;
    launcher_model_start_ensure_toolchain(m.get());
    EXPECT_STREQ(m->job_error, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
    EXPECT_FALSE(m->job_busy);
    EXPECT_EQ(fake.calls.load(), 0);
}

int verdict_one(const char*, ZorvLauncherCDiscVerify* out) {
    out->verdict = 1;
    return 1;
}

int refused_disc(const char*, ZorvLauncherCDiscVerify* out) {
    out->verdict = 3;
    return 1;
}

TEST_F(LauncherPrepJob, FailedPreparationOfARefusedDiscMarksItRefusedBySetup) {
    const struct {
        ZorvLauncherCDiscVerifyFn verify;
        int refused;
    } rows[] = {{refused_disc, 1}, {verdict_one, 0}};
    for (const auto& r : rows) {
        game.disc_verify = r.verify;
        launcher_model_init(m.get(), nullptr, &game, "game.cue");
        fake.result = 0;
        fake.output = "";
        ASSERT_EQ(launcher_model_start_prepare_disc(m.get(), "game.cue"), 1);
        finish();
        EXPECT_STREQ(m->job_error, "Disc prepare failed.");
        EXPECT_EQ(launcher_model_disc_refused_by_setup(m.get()), r.refused);
        launcher_model_set_rom(m.get(), "game.cue");  // chosen again: still refused
        EXPECT_EQ(launcher_model_disc_refused_by_setup(m.get()), r.refused);
    }
}

TEST_F(LauncherPrepJob, LaunchGateNeedsAReadableCheckedImage) {
    game.disc_verify = verdict_one;
    launcher_model_init(m.get(), nullptr, &game, "/no/such/game.cue");
    EXPECT_EQ(m->disc.verdict, 1);
    EXPECT_STREQ(m->image_size_text, "--");
    EXPECT_EQ(launcher_model_can_launch(m.get()), 0);
    launcher_model_init(m.get(), nullptr, &game, "/proc/self/exe");
    EXPECT_EQ(launcher_model_can_launch(m.get()), 1);
    EXPECT_EQ(launcher_model_can_open_mods(m.get()), 1);
    m->disc.verdict = 2;
    EXPECT_EQ(launcher_model_can_launch(m.get()), 1);
    EXPECT_EQ(launcher_model_can_open_mods(m.get()), 0);
    m->disc.verdict = 3;
    EXPECT_EQ(launcher_model_can_launch(m.get()), 0);
    EXPECT_EQ(launcher_model_can_finish_setup(m.get()), 0);
}

// A mod import waits one frame for its thread, runs the provider's import on the image, and ends in
// the Mods page's status line.
TEST_F(LauncherPrepJob, ModImportStartsOnTheNextFrame) {
    offer_import();
    const struct {
        const char* name;
        int result;
        const char* error;
        const char* status;
    } cases[] = {
        {"imported", 1, "", "Content imported. Changes apply on PLAY."},
        {"failed", 0, "", "Content import failed; previous selection retained."},
        {"failed with a reason", 0, "not the right file", "not the right file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launcher_model_init(m.get(), nullptr, &game, "game.cue");
        fake.result = c.result;
        fake.error = c.error;
        fake.calls = 0;
        launcher_model_import_mod_resource(m.get(), "pkg", "feat", "music", "/home/me/track.wav");
        EXPECT_TRUE(m->job_busy);
        EXPECT_TRUE(m->mod_import_pending);
        EXPECT_STREQ(m->job_title, "Importing game content");
        EXPECT_STREQ(m->progress_text, "Checking your files and preparing content...");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(fake.calls.load(), 0);  // not started before the frame asks for it
        launcher_model_import_mod_resource(m.get(), "pkg", "feat", "other", "/x");  // busy: ignored
        launcher_model_start_pending_mod_import(m.get());
        EXPECT_FALSE(m->mod_import_pending);
        finish();
        EXPECT_EQ(fake.calls.load(), 1);
        EXPECT_EQ(g_import_args, "pkg|feat|music|/home/me/track.wav|game.cue");
        EXPECT_STREQ(m->mod_status, c.status);
    }
}

TEST_F(LauncherPrepJob, ModImportRefusals) {
    offer_import();
    const std::string id96(96, 'p');
    const std::string id95(95, 'p');
    const std::string source1024(1024, 's');
    const struct {
        const char* name;
        const char* image;
        const char* package;
        const char* source;
        const char* status;
    } cases[] = {
        {"no image", nullptr, "pkg", "/x", "Select your game image before importing content."},
        {"96-byte package id", "game.cue", id96.c_str(), "/x", "The selected resource path is too long or invalid."},
        {"null package id", "game.cue", nullptr, "/x", "The selected resource path is too long or invalid."},
        {"empty source", "game.cue", "pkg", "", "The selected resource path is too long or invalid."},
        {"1024-byte source", "game.cue", "pkg", source1024.c_str(), "The selected resource path is too long or invalid."},
        {"95-byte package id", "game.cue", id95.c_str(), "/x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launcher_model_init(m.get(), nullptr, &game, c.image);
        launcher_model_import_mod_resource(m.get(), c.package, "feat", "res", c.source);
        EXPECT_STREQ(m->mod_status, c.status);
        EXPECT_EQ(m->job_busy, c.status[0] == '\0');
        launcher_model_start_pending_mod_import(m.get());
        finish();
    }
    // Without the provider's import nothing is queued and nothing is said.
    game.mod_provider = nullptr;
    launcher_model_init(m.get(), nullptr, &game, "game.cue");
    launcher_model_import_mod_resource(m.get(), "pkg", "feat", "res", "/x");
    EXPECT_FALSE(m->job_busy);
    EXPECT_STREQ(m->mod_status, "");
}

}  // namespace

}  // namespace prep_job_test
