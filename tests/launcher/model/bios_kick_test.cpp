// A retail BIOS the build lacks: confirming it, what starts its preparation, and how the change is
// kept or put back; the setup choices handed to the product.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/model/bios_prompts.h"
#include "launcher/setup/prep_job.h"
#include "launcher/setup/setup_sidecars.h"

namespace bios_kick_test {

namespace {

struct Calls {
    int bios_prepare = 0;
    int prepare_disc = 0;
    int result = 1;
    int toolchain_ready = 1;
    std::vector<std::string> persisted;  // "image|bios" or "disc,disc|bios"
};
Calls g_calls;

int verify(const char* path, ZorvLauncherCBiosVerify* out) {
    out->open_bios = path[0] == '\0';
    out->accepted = path[0] == '\0';
    out->needs_regen = path[0] != '\0';
    return 1;
}

int bios_prepare(const char*, char* error, size_t size, ZorvLauncherCProgressFn, void*) {
    ++g_calls.bios_prepare;
    std::snprintf(error, size, "%s", g_calls.result != 0 ? "" : "compile failed");
    return g_calls.result;
}

int prepare_disc(const char* source, char* out, size_t out_size, char* error, size_t error_size,
                 ZorvLauncherCProgressFn, void*) {
    ++g_calls.prepare_disc;
    std::snprintf(out, out_size, "%s", g_calls.result != 0 ? source : "");
    std::snprintf(error, error_size, "%s", g_calls.result != 0 ? "" : "generate failed");
    return g_calls.result;
}

int toolchain_ready() { return g_calls.toolchain_ready; }

int persist_setup(void*, const char* image, const char* bios) {
    g_calls.persisted.push_back(std::string(image) + "|" + bios);
    return 1;
}

int persist_discs(void*, const char* const* paths, int count, const char* bios) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i > 0 ? "," : "") + std::string(paths[i]);
    g_calls.persisted.push_back(text + "|" + bios);
    return 1;
}

class BiosKick : public ::testing::Test {
protected:
    ZorvLauncherCGameInfo game{};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();

    void SetUp() override {
        g_calls = Calls{};
        game.system_name = "PLAYSTATION";
        game.media_noun = "Disc";
        game.setup_host = 1;
        game.bios_required = 1;
        game.bios_verify = verify;
        game.bios_prepare = bios_prepare;
        game.prepare_disc_progress = prepare_disc;
        game.toolchain_ready = toolchain_ready;
        game.persist_setup = persist_setup;
        game.persist_discs = persist_discs;
        game.setup_persisted_by_product = 1;  // the callbacks only, no sidecar files
    }
    void TearDown() override { finish(); }
    void start(const char* image = "game.cue") {
        launcher_model_init(m.get(), nullptr, &game, image);
        m->setup_open = false;
        m->disc.verdict = 1;
    }
    void finish() {
        while (m->job_busy) {
            launcher_model_poll_prepare_disc(m.get());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Chooses the retail file, which asks for confirmation, and accepts it.
    void choose_and_accept() {
        launcher_model_request_bios_path(m.get(), "/bios/retail.bin");
        ASSERT_TRUE(m->bios_confirm_pending);
        launcher_model_bios_confirm_accept(m.get());
        EXPECT_FALSE(m->bios_confirm_pending);
    }
};

TEST_F(BiosKick, AcceptedBiosIsPreparedAndKeptOnlyWhenTheJobSucceeds) {
    for (const int result : {1, 0}) {
        SCOPED_TRACE(result);
        g_calls = Calls{};
        g_calls.result = result;
        start();
        choose_and_accept();
        EXPECT_TRUE(m->job_busy);
        EXPECT_TRUE(m->bios_uncommitted);
        EXPECT_STREQ(m->settings.bios_path, "/bios/retail.bin");
        finish();
        EXPECT_EQ(g_calls.bios_prepare, 1);
        EXPECT_FALSE(m->bios_uncommitted);
        EXPECT_STREQ(m->bios_previous_path, "");
        EXPECT_STREQ(m->bios_pending_path, "");
        EXPECT_STREQ(m->settings.bios_path, result != 0 ? "/bios/retail.bin" : "");
        EXPECT_STREQ(m->job_error, result != 0 ? "" : "compile failed");
    }
}

TEST_F(BiosKick, WhatTheKickStartsDependsOnTheBuild) {
    struct Case {
        const char* name;
        int setup_host;
        bool bios_prepare;
        int toolchain_step;
        int toolchain_ready;
        int sources_missing;
        bool job;
        const char* bios_after;  // once any job has finished
        bool setup_open;
        int setup_stage;
    };
    const Case cases[] = {
        {"BIOS compile job", 1, true, 1, 0, 0, true, "/bios/retail.bin", false, 0},
        {"not a setup host", 0, true, 0, 1, 0, false, "", false, 0},
        {"tools missing, sources missing", 1, false, 1, 0, 1, false, "/bios/retail.bin", true, 0},
        {"tools missing", 1, false, 1, 0, 0, false, "", false, 0},
        {"disc preparation regenerates", 1, false, 1, 1, 0, true, "/bios/retail.bin", false, 0},
        {"nothing can prepare it", 1, false, 0, 1, 0, false, "", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls = Calls{};
        g_calls.toolchain_ready = c.toolchain_ready;
        game.setup_host = c.setup_host;
        game.bios_prepare = c.bios_prepare ? bios_prepare : nullptr;
        game.toolchain_step = c.toolchain_step;
        game.sources_missing = c.sources_missing;
        game.prepare_disc_progress = std::strcmp(c.name, "nothing can prepare it") == 0 ? nullptr : prepare_disc;
        start();
        choose_and_accept();
        EXPECT_EQ(m->job_busy, c.job);
        finish();
        EXPECT_EQ(g_calls.bios_prepare + g_calls.prepare_disc, c.job ? 1 : 0);
        EXPECT_STREQ(m->settings.bios_path, c.bios_after);
        EXPECT_EQ(m->setup_open, c.setup_open);
        if (c.setup_open) {
            EXPECT_EQ(m->setup_stage, c.setup_stage);
        }
        EXPECT_FALSE(m->bios_step_requested);
    }
}

TEST_F(BiosKick, NothingStartsWhileAJobRuns) {
    start();
    launcher_model_request_bios_path(m.get(), "/bios/retail.bin");
    m->job_busy = true;
    launcher_model_bios_confirm_accept(m.get());
    EXPECT_TRUE(m->bios_confirm_pending);
    m->bios_play_prompt = true;
    launcher_model_bios_play_generate(m.get());
    EXPECT_TRUE(m->bios_play_prompt);
    m->job_busy = false;
    launcher_model_bios_play_generate(m.get());
    EXPECT_FALSE(m->bios_play_prompt);
    EXPECT_FALSE(m->bios_confirm_pending);
    EXPECT_TRUE(m->job_busy);  // no file adopted: the disc preparation regenerates
    EXPECT_EQ(launcher_model_setup_needs_bios_regen(m.get()), 0);
}

TEST_F(BiosKick, WizardStepStartsOnlyWithoutABlocker) {
    game.bios_prepare = nullptr;
    start("");
    m->setup_open = true;
    launcher_model_request_bios_path(m.get(), "/bios/retail.bin");  // adopted at once in the wizard
    ASSERT_TRUE(m->bios_uncommitted);
    EXPECT_EQ(launcher_model_setup_needs_bios_regen(m.get()), 1);
    EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(m.get()), "Select a disc image first");
    EXPECT_EQ(launcher_model_can_start_bios_regen(m.get()), 0);
    launcher_model_setup_start_bios_regen(m.get());
    EXPECT_FALSE(m->job_busy);
    EXPECT_TRUE(m->setup_open);

    game.bios_prepare = bios_prepare;
    g_calls.result = 0;
    EXPECT_EQ(launcher_model_can_start_bios_regen(m.get()), 1);
    launcher_model_setup_start_bios_regen(m.get());
    EXPECT_TRUE(m->job_busy);
    EXPECT_TRUE(m->bios_step_requested);
    finish();
    EXPECT_STREQ(m->settings.bios_path, "");  // the failed compile put the open BIOS back
    EXPECT_TRUE(m->setup_open);               // and the wizard returns to its BIOS step
    EXPECT_EQ(m->setup_stage, 1);
}

TEST_F(BiosKick, ChoicesAreHandedToTheProduct) {
    ZorvLauncherCDisc discs[2] = {{1, nullptr, "d1.cue"}, {2, nullptr, "d2.cue"}};
    start("one.cue");
    launcher_model_set_bios_path(m.get(), "/bios/a.bin");
    launcher_model_set_bios_path(m.get(), "");
    game.bios_required = 0;
    launcher_model_set_bios_path(m.get(), "/bios/b.bin");
    game.discs = discs;
    game.disc_count = 2;
    game.bios_required = 1;
    start("d1.cue");
    launcher_model_set_bios_path(m.get(), "/bios/c.bin");
    const std::vector<std::string> expected = {"one.cue|/bios/a.bin", "one.cue|", "one.cue|", "d1.cue,d2.cue|/bios/c.bin"};
    EXPECT_EQ(g_calls.persisted, expected);
    launcher_model_request_bios_path(m.get(), "/bios/c.bin");  // the same file: nothing happens
    EXPECT_EQ(g_calls.persisted.size(), expected.size());
}

}  // namespace

}  // namespace bios_kick_test
