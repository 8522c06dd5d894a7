// BIOS gates: when PLAY must ask about the BIOS, what blocks the wizard's BIOS step, the prompt's
// answers and the preparation texts.
#include <gtest/gtest.h>

#include <memory>

#include "launcher/model/bios_prompts.h"

namespace bios_prompts_test {

namespace {

int no_prepare(const char*, char*, size_t, char*, size_t) { return 0; }

// A PlayStation game needing a BIOS, with a readable image whose disc was accepted and a retail file
// chosen that is ready.
std::unique_ptr<LauncherModel> ready_model(const ZorvLauncherCGameInfo* game) {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, game, nullptr);
    copy_str(m->image_path, sizeof m->image_path, "/games/q.cue");
    copy_str(m->image_size_text, sizeof m->image_size_text, "512.0 MB");
    m->disc.verdict = 1;
    copy_str(m->settings.bios_path, sizeof m->settings.bios_path, "/bios/scph.bin");
    m->bios_ready = true;
    m->bios_needs_regen = false;
    return m;
}

TEST(LauncherBiosPrompts, PlayAsksAboutTheBiosOnlyWithAChosenFile) {
    struct Case {
        const char* name;
        void (*change)(LauncherModel*);
        bool missing_note;
        int expected;
    };
    const Case cases[] = {
        {"ready", [](LauncherModel*) {}, false, 0},
        {"not ready", [](LauncherModel* m) { m->bios_ready = false; }, false, 1},
        {"not ready with a missing note", [](LauncherModel* m) { m->bios_ready = false; }, true, 0},
        {"needs preparation", [](LauncherModel* m) { m->bios_needs_regen = true; }, true, 1},
        {"open BIOS whatever the verdict",
         [](LauncherModel* m) {
             m->bios_ready = false;
             m->settings.bios_path[0] = '\0';
         },
         false, 0},
        {"job running",
         [](LauncherModel* m) {
             m->bios_ready = false;
             m->job_busy = true;
         },
         false, 0},
        {"unreadable image",
         [](LauncherModel* m) {
             m->bios_ready = false;
             copy_str(m->image_size_text, sizeof m->image_size_text, "--");
         },
         false, 0},
        {"refused disc",
         [](LauncherModel* m) {
             m->bios_ready = false;
             m->disc.verdict = 3;
         },
         false, 0},
    };
    for (const Case& c : cases) {
        ZorvLauncherCGameInfo game{};
        game.system_name = "PLAYSTATION";
        game.bios_required = 1;
        game.bios_missing_note = c.missing_note ? "Put your BIOS next to the game." : nullptr;
        auto m = ready_model(&game);
        c.change(m.get());
        EXPECT_EQ(launcher_model_bios_blocks_play(m.get()), c.expected) << c.name;
    }
}

TEST(LauncherBiosPrompts, WizardBiosStepBlockers) {
    struct Case {
        const char* name;
        void (*change)(ZorvLauncherCGameInfo&, LauncherModel*);
        const char* expected;
    };
    const Case cases[] = {
        {"nothing in the way", [](ZorvLauncherCGameInfo&, LauncherModel*) {}, nullptr},
        {"job running", [](ZorvLauncherCGameInfo&, LauncherModel* m) { m->job_busy = true; },
         "Wait for the current job to finish"},
        {"no prepare callback", [](ZorvLauncherCGameInfo& g, LauncherModel*) { g.prepare_disc = nullptr; },
         "Generate is unavailable (project/SDK not found)"},
        {"no image", [](ZorvLauncherCGameInfo&, LauncherModel* m) { m->image_path[0] = '\0'; },
         "Select a disc image first"},
        {"disc refused", [](ZorvLauncherCGameInfo&, LauncherModel* m) { m->disc.verdict = 0; },
         "Disc image not accepted"},
        {"roster with a missing disc",
         [](ZorvLauncherCGameInfo&, LauncherModel* m) { m->roster_count = 2; },
         "Locate every disc of the set first"},
        {"BIOS already in the build",
         [](ZorvLauncherCGameInfo&, LauncherModel* m) {
             m->bios_needs_regen = false;
             m->job_busy = true;
         },
         nullptr},
    };
    const ZorvLauncherCDisc discs[] = {{1, nullptr, "/nowhere/disc1.cue"}, {2, nullptr, "/nowhere/disc2.cue"}};
    for (const Case& c : cases) {
        ZorvLauncherCGameInfo game{};
        game.system_name = "PLAYSTATION";
        game.bios_required = 1;
        game.setup_host = 1;
        game.prepare_disc = no_prepare;
        game.discs = discs;
        auto m = ready_model(&game);
        m->bios_needs_regen = true;
        c.change(game, m.get());
        const char* blocker = launcher_model_setup_bios_regen_blocker(m.get());
        if (c.expected == nullptr) {
            EXPECT_EQ(blocker, nullptr) << c.name;
        } else {
            EXPECT_STREQ(blocker, c.expected) << c.name;
        }
    }
}

TEST(LauncherBiosPrompts, PromptAnswersAndTexts) {
    ZorvLauncherCGameInfo game{};
    game.system_name = "PLAYSTATION";
    game.bios_required = 1;
    game.setup_persisted_by_product = 1;  // no sidecar files
    auto m = ready_model(&game);
    launcher_model_bios_play_prompt(m.get());
    EXPECT_TRUE(m->bios_play_prompt);
    launcher_model_bios_play_cancel(m.get());
    EXPECT_FALSE(m->bios_play_prompt);
    launcher_model_bios_play_prompt(m.get());
    launcher_model_bios_play_use_openbios(m.get());
    EXPECT_FALSE(m->bios_play_prompt);
    EXPECT_STREQ(m->settings.bios_path, "");
    EXPECT_STREQ(launcher_model_bios_prepare_button(m.get()), "Prepare BIOS");
    game.bios_prepare_title = "Build the BIOS";
    EXPECT_STREQ(launcher_model_bios_prepare_title(m.get()), "Build the BIOS");
    EXPECT_EQ(launcher_model_bios_prepare_available(m.get()), 0);  // not a setup host
}

}  // namespace

}  // namespace bios_prompts_test
