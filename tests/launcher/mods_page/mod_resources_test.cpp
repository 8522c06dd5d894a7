// Mod resources and feature switches over a fake provider, with the built-in file browser standing in
// for the desktop dialog: the chain of required files after a switch, cancels, refusals, imports,
// folder or file pickers and the pattern list.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/mods_page/mod_resources.h"
#include "launcher/window/ui_browser.h"
#include "launcher/window/views/ui_mod_options.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace mod_resources_test {

namespace {

struct FakeResource {
    const char* id;
    const char* label;
    int required;
    std::string path;
    const char* kind = "file";
    const char* patterns = "*.bin";
    int import = 0;
};

struct Fake {
    std::vector<FakeResource> resources;
    std::vector<std::string> calls;
    bool refuse_path = false;
    bool refuse_enable = false;
    std::string error;
};
Fake* g_fake = nullptr;

int resource_count(void*, const char*, const char*) { return static_cast<int>(g_fake->resources.size()); }
int resource_get(void*, const char*, const char*, int index, ZorvLauncherCModResource* out) {
    const FakeResource& r = g_fake->resources[static_cast<size_t>(index)];
    std::snprintf(out->id, sizeof out->id, "%s", r.id);
    std::snprintf(out->label, sizeof out->label, "%s", r.label);
    std::snprintf(out->path, sizeof out->path, "%s", r.path.c_str());
    std::snprintf(out->kind, sizeof out->kind, "%s", r.kind);
    std::snprintf(out->patterns, sizeof out->patterns, "%s", r.patterns);
    out->required = r.required;
    out->import = r.import;
    return 1;
}
int resource_set(void*, const char* package, const char* feature, const char* resource, const char* path) {
    g_fake->calls.push_back(std::string("set ") + package + "/" + feature + "/" + resource + "=" + path);
    if (g_fake->refuse_path) return 0;
    for (FakeResource& r : g_fake->resources) {
        if (std::strcmp(r.id, resource) == 0) r.path = path;
    }
    return 1;
}
int feature_enable(void*, const char* package, const char* feature, int on) {
    g_fake->calls.push_back(std::string("enable ") + package + "/" + feature + "=" + std::to_string(on));
    return g_fake->refuse_enable ? 0 : 1;
}
const char* error_text(void*) { return g_fake->error.c_str(); }

class ModResources : public ::testing::Test {
protected:
    void SetUp() override {
        g_fake = &fake_;
        provider_.feature_enable = feature_enable;
        provider_.feature_resource_count = resource_count;
        provider_.feature_resource_get = resource_get;
        provider_.feature_resource_set_path = resource_set;
        provider_.error = error_text;
        game_.mod_provider = &provider_;
        launcher_model_init(m_.get(), nullptr, &game_, nullptr);
        std::snprintf(feature_.package_id, sizeof feature_.package_id, "pkg");
        std::snprintf(feature_.id, sizeof feature_.id, "feat");
        builtin_picker_finish(nullptr);  // no picker left open by another test
        fake_.calls.clear();
    }
    void TearDown() override {
        g_builtin_picker = BuiltinPickerState();
        g_fake = nullptr;
    }
    // The label of the browser's open request, "" when none is open.
    std::string asked() { return g_builtin_picker.open ? g_builtin_picker.title : ""; }

    Fake fake_;
    ZorvLauncherCModProvider provider_{};
    ZorvLauncherCGameInfo game_{};
    ZorvLauncherCModFeature feature_{};
    std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};

TEST_F(ModResources, SwitchingOnAsksForEachMissingRequiredFileInTurn) {
    fake_.resources = {{"a", "First disc", 1, ""}, {"b", "Second disc", 1, ""}, {"c", "Music", 0, ""}};
    change_mod_feature(m_.get(), &feature_, true);
    EXPECT_EQ(fake_.calls, std::vector<std::string>{"enable pkg/feat=1"});
    ASSERT_EQ(asked(), "First disc");
    builtin_picker_finish("/discs/one.bin");
    EXPECT_STREQ(m_->mod_status, "First disc verified. Changes apply on PLAY.");
    ASSERT_EQ(asked(), "Second disc");
    builtin_picker_finish("/discs/two.bin");
    EXPECT_EQ(asked(), "") << "the optional file is never asked for";
    EXPECT_EQ(fake_.calls.back(), "set pkg/feat/b=/discs/two.bin");
}

TEST_F(ModResources, ACancelEndsTheChainWithANote) {
    fake_.resources = {{"a", "First disc", 1, ""}, {"b", "Second disc", 1, ""}};
    change_mod_feature(m_.get(), &feature_, true);
    builtin_picker_finish(nullptr);
    EXPECT_STREQ(m_->mod_status, "First disc not selected. Select it under Files before PLAY.");
    EXPECT_EQ(asked(), "");
}

TEST_F(ModResources, ARefusedPathShowsTheProviderErrorAndEndsTheChain) {
    fake_.resources = {{"a", "First disc", 1, ""}, {"b", "Second disc", 1, ""}};
    fake_.refuse_path = true;
    fake_.error = "That is not the original disc.";
    change_mod_feature(m_.get(), &feature_, true);
    builtin_picker_finish("/discs/copy.bin");
    EXPECT_STREQ(m_->mod_status, "That is not the original disc.");
    EXPECT_EQ(asked(), "");
}

TEST_F(ModResources, SwitchRefusalsGoToTheModStatus) {
    fake_.resources = {{"a", "First disc", 1, ""}};
    fake_.refuse_enable = true;
    change_mod_feature(m_.get(), &feature_, true);
    EXPECT_STREQ(m_->mod_status, "The mod operation failed.");
    EXPECT_EQ(asked(), "") << "nothing is asked for after a refusal";
    fake_.refuse_enable = false;
    fake_.calls.clear();
    m_->job_busy = 1;
    fake_.error = "busy";
    change_mod_feature(m_.get(), &feature_, true);
    EXPECT_TRUE(fake_.calls.empty()) << "mods cannot be opened while a job runs";
    EXPECT_STREQ(m_->mod_status, "busy");
    m_->job_busy = 0;
    change_mod_feature(m_.get(), &feature_, false);
    EXPECT_EQ(fake_.calls, std::vector<std::string>{"enable pkg/feat=0"});
    EXPECT_EQ(asked(), "") << "switching off asks for nothing";
    game_.mod_provider = nullptr;
    fake_.error.clear();
    change_mod_feature(m_.get(), &feature_, true);
    EXPECT_STREQ(m_->mod_status, "The mod operation failed.");
}

TEST_F(ModResources, PickerKindPatternsAndImports) {
    struct Case {
        const char* kind;
        const char* patterns;
        int import;
        int picker_kind;
        std::vector<std::string> shown;
    } cases[] = {
        {"file", ",*.bin,,*.cue,", 0, 0, {"*.bin", "*.cue"}},
        {"Folder", "", 0, 0, {}},
        {"folder", "*.ignored", 0, 2, {}},
        {"directory", "", 0, 2, {}},
        {"file", "*.bin", 1, 0, {"*.bin"}},  // import asked, but the provider offers no import
    };
    for (const Case& c : cases) {
        fake_.calls.clear();
        ZorvLauncherCModResource r{};
        std::snprintf(r.id, sizeof r.id, "res");
        std::snprintf(r.label, sizeof r.label, "Pack");
        std::snprintf(r.kind, sizeof r.kind, "%s", c.kind);
        std::snprintf(r.patterns, sizeof r.patterns, "%s", c.patterns);
        r.import = c.import;
        EXPECT_EQ(mod_resource_is_directory(&r), c.picker_kind == 2) << c.kind;
        bool accepted = false;
        pick_mod_feature_resource(m_.get(), "pkg", "feat", &r, [&](const char*, bool ok) { accepted = ok; });
        ASSERT_TRUE(g_builtin_picker.open) << c.kind;
        EXPECT_EQ(g_builtin_picker.kind, c.picker_kind) << c.kind;
        if (c.picker_kind == 0) { EXPECT_EQ(g_builtin_picker.patterns, c.shown) << c.patterns; }
        builtin_picker_finish("/content/x");
        EXPECT_TRUE(accepted) << c.kind;
        EXPECT_EQ(fake_.calls, std::vector<std::string>{"set pkg/feat/res=/content/x"}) << c.kind;
    }
    provider_.feature_resource_set_path = nullptr;
    ZorvLauncherCModResource r{};
    pick_mod_feature_resource(m_.get(), "pkg", "feat", &r, nullptr);
    EXPECT_FALSE(g_builtin_picker.open) << "no pick without a provider that stores paths";
}

}  // namespace

}  // namespace mod_resources_test
