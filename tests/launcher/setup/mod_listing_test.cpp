// Mod listing rules, the option writer for chosen paths and the vsync note, over a fake provider.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/setup/mod_listing.h"
#include "launcher/setup/mod_text_paths.h"
#include "launcher/model/settings_ops.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace mod_listing_test {

namespace {

struct FakeFeature {
    const char* package;
    const char* id;
    const char* name;
    int hidden;
    int enabled;
    int vsync_off;
};

struct Fake {
    std::vector<FakeFeature> features;
    std::vector<int> failing;  // indices whose fetch fails
    std::string last_call;
    int answer = 1;
};

Fake* fake(void* context) { return static_cast<Fake*>(context); }

int count(void* context) { return static_cast<int>(fake(context)->features.size()); }

int get(void* context, int index, ZorvLauncherCModFeature* out) {
    Fake* f = fake(context);
    for (int failing : f->failing) {
        if (failing == index) return 0;
    }
    if (index < 0 || index >= count(context)) return 0;
    const FakeFeature& feature = f->features[static_cast<size_t>(index)];
    std::snprintf(out->package_id, sizeof out->package_id, "%s", feature.package);
    std::snprintf(out->id, sizeof out->id, "%s", feature.id);
    std::snprintf(out->name, sizeof out->name, "%s", feature.name);
    out->hidden = feature.hidden;
    out->enabled = feature.enabled;
    out->forces_vsync_off = feature.vsync_off;
    return 1;
}

int set_feature_option(void* context, const char* package, const char* feature, const char* option, const char* value) {
    fake(context)->last_call = std::string("feature ") + package + "/" + feature + "/" + option + "=" + value;
    return fake(context)->answer;
}

int set_package_option(void* context, const char* package, const char* option, const char* value) {
    fake(context)->last_call = std::string("package ") + package + "/" + option + "=" + value;
    return fake(context)->answer;
}

class LauncherModListing : public ::testing::Test {
protected:
    Fake state;
    ZorvLauncherCModProvider provider{};

    void SetUp() override {
        provider.context = &state;
        provider.feature_count = count;
        provider.feature_get = get;
        provider.feature_set_option = set_feature_option;
        provider.set_option = set_package_option;
    }
    void hide_hidden(int32_t on) { provider.conceal_hidden = on; }
    static ZorvLauncherCModFeature feature(const char* package, int hidden, int enabled) {
        ZorvLauncherCModFeature f{};
        std::snprintf(f.package_id, sizeof f.package_id, "%s", package);
        f.hidden = hidden;
        f.enabled = enabled;
        return f;
    }
};

TEST_F(LauncherModListing, FeatureListedAndConcealed) {
    const struct {
        const char* package;
        int hidden, enabled, hide;
        int listed, concealed;
    } cases[] = {
        {"pkg", 0, 0, 1, 1, 0},
        {"pkg", 0, 1, 0, 1, 0},
        {"pkg", 1, 1, 0, 1, 0},  // hidden but enabled, hiding off
        {"pkg", 1, 0, 0, 0, 0},  // hidden and disabled: never listed
        {"pkg", 1, 1, 1, 0, 1},
        {"psx.runtime.settings", 0, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        hide_hidden(c.hide);
        const ZorvLauncherCModFeature f = feature(c.package, c.hidden, c.enabled);
        EXPECT_EQ(launcher_mod_feature_listed(&provider, &f), c.listed) << c.package << c.hidden << c.enabled << c.hide;
        EXPECT_EQ(launcher_mod_feature_concealed(&provider, &f), c.concealed) << c.hidden << c.hide;
    }
    // Without a provider nothing hides; nothing is concealed.
    const ZorvLauncherCModFeature hidden_on = feature("pkg", 1, 1);
    EXPECT_EQ(launcher_mod_feature_listed(nullptr, &hidden_on), 1);
    EXPECT_EQ(launcher_mod_feature_concealed(nullptr, &hidden_on), 0);
    EXPECT_EQ(launcher_mod_feature_listed(&provider, nullptr), 0);
}

TEST_F(LauncherModListing, PackagesAndTheListedCount) {
    state.features = {
        {"only.hidden", "a", "A", 1, 1, 0},
        {"only.hidden", "b", "B", 1, 0, 0},
        {"mixed", "c", "C", 1, 1, 0},
        {"mixed", "d", "D", 0, 0, 0},
        {"psx.runtime.settings", "general", "General", 0, 1, 0},
    };
    hide_hidden(1);
    EXPECT_EQ(launcher_mod_package_listed(&provider, "only.hidden"), 0);
    EXPECT_EQ(launcher_mod_package_listed(&provider, "mixed"), 1);
    EXPECT_EQ(launcher_mod_package_listed(&provider, "empty"), 1);  // no features: listed
    EXPECT_EQ(launcher_mod_package_listed(&provider, nullptr), 1);
    EXPECT_EQ(launcher_mod_listed_feature_count(&provider), 1);  // only "d"
    hide_hidden(0);
    EXPECT_EQ(launcher_mod_package_listed(&provider, "only.hidden"), 1);
    EXPECT_EQ(launcher_mod_listed_feature_count(&provider), 3);  // a, c, d
    // A failed fetch is skipped; the walk goes on past it.
    state.failing = {0};
    EXPECT_EQ(launcher_mod_listed_feature_count(&provider), 2);
    hide_hidden(1);
    state.failing = {3};
    EXPECT_EQ(launcher_mod_package_listed(&provider, "mixed"), 0);
    // Missing slots: packages stay listed, the count is 0.
    provider.feature_get = nullptr;
    EXPECT_EQ(launcher_mod_package_listed(&provider, "only.hidden"), 1);
    EXPECT_EQ(launcher_mod_listed_feature_count(&provider), 0);
    EXPECT_EQ(launcher_mod_listed_feature_count(nullptr), 0);
}

TEST_F(LauncherModListing, ChosenPathGoesToTheFeatureOrPackageOption) {
    EXPECT_EQ(launcher_mod_text_path_set(&provider, "pkg", "feat", "file", "/a/b.png"), 1);
    EXPECT_EQ(state.last_call, "feature pkg/feat/file=/a/b.png");
    EXPECT_EQ(launcher_mod_text_path_set(&provider, "pkg", "", "file", "/c"), 1);
    EXPECT_EQ(state.last_call, "package pkg/file=/c");
    EXPECT_EQ(launcher_mod_text_path_set(&provider, "pkg", nullptr, "file", "/d"), 1);
    EXPECT_EQ(state.last_call, "package pkg/file=/d");
    state.answer = 0;
    EXPECT_EQ(launcher_mod_text_path_set(&provider, "pkg", "feat", "file", "/e"), 0);
    state.answer = 7;
    EXPECT_EQ(launcher_mod_text_path_set(&provider, "pkg", "feat", "file", "/f"), 1);

    state.last_call.clear();
    const std::string longest(127, 'p');
    EXPECT_EQ(launcher_mod_text_path_set(&provider, "pkg", "feat", "file", longest.c_str()), 1);
    const std::string too_long(128, 'p');
    EXPECT_EQ(launcher_mod_text_path_set(&provider, "pkg", "feat", "file", too_long.c_str()), 0);
    EXPECT_EQ(launcher_mod_text_path_set(nullptr, "pkg", "feat", "file", "/x"), 0);
    EXPECT_EQ(launcher_mod_text_path_set(&provider, nullptr, "feat", "file", "/x"), 0);
    EXPECT_EQ(launcher_mod_text_path_set(&provider, "pkg", "feat", nullptr, "/x"), 0);
    EXPECT_EQ(launcher_mod_text_path_set(&provider, "pkg", "feat", "file", nullptr), 0);
    EXPECT_EQ(state.last_call, "feature pkg/feat/file=" + longest);
    provider.feature_set_option = nullptr;
    EXPECT_EQ(launcher_mod_text_path_set(&provider, "pkg", "feat", "file", "/x"), 0);
    provider.set_option = nullptr;
    EXPECT_EQ(launcher_mod_text_path_set(&provider, "pkg", nullptr, "file", "/x"), 0);
}

TEST_F(LauncherModListing, VsyncForcedOffNamesTheFirstEnabledFeature) {
    ZorvLauncherCGameInfo game{};
    game.mod_provider = &provider;
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &game, nullptr);
    EXPECT_EQ(launcher_model_vsync_forced_off_by(m.get()), nullptr);
    state.features = {
        {"pkg", "off.disabled", "Disabled pacing", 0, 0, 1},
        {"pkg", "plain", "Plain", 0, 1, 0},
        {"pkg", "pacing", "", 0, 1, 1},  // no display name: its id
        {"pkg", "later", "Later", 0, 1, 1},
    };
    EXPECT_STREQ(launcher_model_vsync_forced_off_by(m.get()), "pacing");
    state.features[2].name = "120 FPS pacing";
    EXPECT_STREQ(launcher_model_vsync_forced_off_by(m.get()), "120 FPS pacing");
    state.failing = {2};
    EXPECT_STREQ(launcher_model_vsync_forced_off_by(m.get()), "Later");
    provider.feature_count = nullptr;
    EXPECT_EQ(launcher_model_vsync_forced_off_by(m.get()), nullptr);
    EXPECT_EQ(launcher_model_vsync_forced_off_by(nullptr), nullptr);
}

}  // namespace

}  // namespace mod_listing_test
