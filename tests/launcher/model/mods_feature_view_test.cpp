// The Mods page's feature order and "Disable all" over a fake provider: grouping and tie-breaks,
// the hidden built-in packages, and the all-or-nothing rollback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/mods_page/mods_page.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace mods_feature_view_test {

namespace {

ZorvLauncherCModFeature feature(const char* package, const char* id, const char* name, const char* group, int on = 1) {
    ZorvLauncherCModFeature f{};
    std::snprintf(f.package_id, sizeof f.package_id, "%s", package);
    std::snprintf(f.id, sizeof f.id, "%s", id);
    std::snprintf(f.name, sizeof f.name, "%s", name);
    std::snprintf(f.group, sizeof f.group, "%s", group);
    f.enabled = on;
    return f;
}

TEST(ModFeatureOrder, GroupThenNameThenPackageThenId) {
    std::vector<ZorvLauncherCModFeature> f = {
        feature("p1", "b", "B", "Audio"), feature("p1", "a", "A", "Audio"), feature("p1", "c", "C", ""),
        feature("p2", "x", "A", "Audio"), feature("p0", "y", "Same", "audio"), feature("p0", "x", "Same", "audio")};
    std::vector<ModFeatureListItem> rows;
    for (size_t i = 0; i < f.size(); ++i) rows.push_back({static_cast<int>(i), &f[i]});
    std::stable_sort(rows.begin(), rows.end(), mod_feature_less);
    std::vector<int> order;
    for (const auto& r : rows) order.push_back(r.index);
    // The empty group first, upper case before lower case, A of p1 before A of p2, ids last.
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3, 0, 5, 4}));
}

TEST(ModFeatureOrder, HiddenBuiltInPackagesComparedExactly) {
    for (const char* id : {"psx.enhancement.crt-filter", "psx.enhancement.image-filtering",
                           "psx.enhancement.internal-resolution", "psx.enhancement.pgxp",
                           "psx.enhancement.enhanced-audio", "psx.feature.rewind", "psx.runtime.settings"}) {
        EXPECT_TRUE(mod_package_hidden(id)) << id;
    }
    EXPECT_FALSE(mod_package_hidden("PSX.runtime.settings"));
    EXPECT_FALSE(mod_package_hidden("psx.runtime.settings2"));
    EXPECT_FALSE(mod_package_hidden(nullptr));
}

struct Fake {
    std::vector<ZorvLauncherCModFeature> features;
    std::vector<std::string> calls;
    std::string refuse;  // the feature id whose switch-off is refused
    std::string error = "That feature is locked by the lobby.";
};
Fake* g_fake = nullptr;

int count(void*) { return static_cast<int>(g_fake->features.size()); }
int get(void*, int i, ZorvLauncherCModFeature* out) {
    *out = g_fake->features[static_cast<size_t>(i)];
    return 1;
}
int enable(void*, const char*, const char* id, int on) {
    if (on == 0 && g_fake->refuse == id) return 0;
    g_fake->calls.push_back(std::string(id) + "=" + std::to_string(on));
    return 1;
}
const char* error(void*) { return g_fake->error.c_str(); }

class DisableAll : public ::testing::Test {
protected:
    void SetUp() override {
        g_fake = &fake_;
        provider_.feature_count = count;
        provider_.feature_get = get;
        provider_.feature_enable = enable;
        provider_.error = error;
        game_.mod_provider = &provider_;
        launcher_model_init(m_.get(), nullptr, &game_, nullptr);
        fake_.features = {feature("p", "one", "One", ""), feature("p", "two", "Two", ""),
                          feature("psx.runtime.settings", "general", "Runtime", ""), feature("p", "three", "Three", ""),
                          feature("p", "off", "Off", "", 0), feature("p", "four", "Four", ""),
                          feature("p", "five", "Five", "")};
    }
    void TearDown() override { g_fake = nullptr; }

    Fake fake_;
    ZorvLauncherCModProvider provider_{};
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};

TEST_F(DisableAll, SwitchesOffEveryListedFeatureButTheBuiltIns) {
    disable_all_mod_features(m_.get());
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"one=0", "two=0", "three=0", "four=0", "five=0"}));
    EXPECT_STREQ(m_->mod_status, "All mod features disabled. Changes apply on PLAY.");
}

TEST_F(DisableAll, ARefusalSwitchesTheOthersBackOnInReverse) {
    fake_.refuse = "three";
    disable_all_mod_features(m_.get());
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"one=0", "two=0", "two=1", "one=1"}));
    EXPECT_STREQ(m_->mod_status, "That feature is locked by the lobby.");
    fake_.calls.clear();
    fake_.error.clear();
    disable_all_mod_features(m_.get());
    EXPECT_STREQ(m_->mod_status, "The mod operation failed.") << "no text from the provider";
}

TEST_F(DisableAll, NothingWithoutTheOperations) {
    provider_.feature_enable = nullptr;
    std::snprintf(m_->mod_status, sizeof m_->mod_status, "kept");
    disable_all_mod_features(m_.get());
    EXPECT_STREQ(m_->mod_status, "kept");
}

}  // namespace

}  // namespace mods_feature_view_test
