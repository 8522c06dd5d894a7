// The launcher's small text services: game version, mod text-path registry and translation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/game_version.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/setup/mod_text_paths.h"

namespace text_services_test {

namespace {

TEST(LauncherGameVersion, StoredCutAndCleared) {
    zorv_launcher_set_game_version("1.02");
    EXPECT_STREQ(zorv_launcher_get_game_version(), "1.02");
    const std::string long_text(200, 'v');
    zorv_launcher_set_game_version(long_text.c_str());
    EXPECT_EQ(std::string(zorv_launcher_get_game_version()), long_text.substr(0, 127));
    zorv_launcher_set_game_version(nullptr);
    EXPECT_STREQ(zorv_launcher_get_game_version(), "");
}

TEST(LauncherI18n, IdentityInThisBuild) {
    EXPECT_STREQ(launcher_i18n_language(), "en");
    const char* text = "PLAY";
    EXPECT_EQ(launcher_i18n_text(text), text);
    EXPECT_STREQ(launcher_i18n_text(nullptr), "");
}

class LauncherModTextPaths : public ::testing::Test {
protected:
    // Only the addresses matter: the registry keys entries by provider and never calls it.
    char provider_storage[2]{};
    const ZorvLauncherCModProvider* provider = reinterpret_cast<const ZorvLauncherCModProvider*>(&provider_storage[0]);
    const ZorvLauncherCModProvider* other = reinterpret_cast<const ZorvLauncherCModProvider*>(&provider_storage[1]);

    void TearDown() override {
        zorv_launcher_unregister_mod_text_paths(provider);
        zorv_launcher_unregister_mod_text_paths(other);
    }

    static ZorvLauncherCModTextPath record(const char* description, std::initializer_list<const char*> patterns) {
        ZorvLauncherCModTextPath r{};
        std::snprintf(r.description, sizeof r.description, "%s", description);
        for (const char* p : patterns) std::snprintf(r.patterns[r.pattern_count++], 64, "%s", p);
        return r;
    }
};

TEST_F(LauncherModTextPaths, RegisterLookUpReplaceRemove) {
    const ZorvLauncherCModTextPath images = record("Images", {"*.png", "*.jpg"});
    ASSERT_EQ(zorv_launcher_register_mod_text_path_v1(provider, "pkg", nullptr, "file", &images), 1);
    ZorvLauncherCModTextPath out;
    ASSERT_EQ(zorv_launcher_get_mod_text_path_v1(provider, "pkg", "", "file", &out), 1);  // null feature = ""
    EXPECT_STREQ(out.description, "Images");
    EXPECT_EQ(out.pattern_count, 2);
    EXPECT_STREQ(out.patterns[1], "*.jpg");
    // Another provider, feature or option is another entry.
    EXPECT_EQ(zorv_launcher_get_mod_text_path_v1(other, "pkg", nullptr, "file", &out), 0);
    EXPECT_EQ(zorv_launcher_get_mod_text_path_v1(provider, "pkg", "feat", "file", &out), 0);
    EXPECT_EQ(out.description[0], '\0');  // zero-filled
    // Replacing leaves no pattern of the old record behind.
    const ZorvLauncherCModTextPath one = record("Text", {"*.txt"});
    ASSERT_EQ(zorv_launcher_register_mod_text_path_v1(provider, "pkg", "", "file", &one), 1);
    ASSERT_EQ(zorv_launcher_get_mod_text_path_v1(provider, "pkg", nullptr, "file", &out), 1);
    EXPECT_EQ(out.pattern_count, 1);
    EXPECT_EQ(out.patterns[1][0], '\0');
    EXPECT_EQ(zorv_launcher_register_mod_text_path_v1(provider, "pkg", nullptr, "file", nullptr), 1);
    EXPECT_EQ(zorv_launcher_get_mod_text_path_v1(provider, "pkg", nullptr, "file", &out), 0);
    EXPECT_EQ(zorv_launcher_register_mod_text_path_v1(provider, "pkg", nullptr, "file", nullptr), 1);  // absent
}

TEST_F(LauncherModTextPaths, RejectedArguments) {
    const ZorvLauncherCModTextPath good = record("Any", {"*"});
    const std::string id96(96, 'i');
    ZorvLauncherCModTextPath nine = good;
    nine.pattern_count = 9;
    ZorvLauncherCModTextPath negative = good;
    negative.pattern_count = -1;
    ZorvLauncherCModTextPath empty_second = record("Two", {"*.a", ""});
    ZorvLauncherCModTextPath unterminated = good;
    std::memset(unterminated.description, 'd', sizeof unterminated.description);
    struct Case {
        const char* name;
        const ZorvLauncherCModProvider* provider;
        const char* package;
        const char* feature;
        const char* option;
        const ZorvLauncherCModTextPath* record;
    };
    const Case cases[] = {
        {"no provider", nullptr, "pkg", nullptr, "opt", &good},
        {"empty package", provider, "", nullptr, "opt", &good},
        {"null package", provider, nullptr, nullptr, "opt", &good},
        {"long package", provider, id96.c_str(), nullptr, "opt", &good},
        {"long feature", provider, "pkg", id96.c_str(), "opt", &good},
        {"empty option", provider, "pkg", nullptr, "", &good},
        {"nine patterns", provider, "pkg", nullptr, "opt", &nine},
        {"negative count", provider, "pkg", nullptr, "opt", &negative},
        {"empty pattern", provider, "pkg", nullptr, "opt", &empty_second},
        {"unterminated description", provider, "pkg", nullptr, "opt", &unterminated},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zorv_launcher_register_mod_text_path_v1(c.provider, c.package, c.feature, c.option, c.record), 0)
            << c.name;
    }
    ZorvLauncherCModTextPath out;
    EXPECT_EQ(zorv_launcher_get_mod_text_path_v1(provider, "pkg", nullptr, "opt", &out), 0);
}

TEST_F(LauncherModTextPaths, AtMost128Entries) {
    const ZorvLauncherCModTextPath r = record("Any", {"*"});
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(zorv_launcher_register_mod_text_path_v1(provider, "pkg", nullptr, std::to_string(i).c_str(), &r), 1);
    }
    EXPECT_EQ(zorv_launcher_register_mod_text_path_v1(other, "pkg", nullptr, "128", &r), 0);
    const ZorvLauncherCModTextPath replaced = record("Replaced", {"*.x"});
    EXPECT_EQ(zorv_launcher_register_mod_text_path_v1(provider, "pkg", nullptr, "5", &replaced), 1);
    ZorvLauncherCModTextPath out;
    ASSERT_EQ(zorv_launcher_get_mod_text_path_v1(provider, "pkg", nullptr, "5", &out), 1);
    EXPECT_STREQ(out.description, "Replaced");
    // Unregistering one provider frees its places.
    zorv_launcher_unregister_mod_text_paths(provider);
    EXPECT_EQ(zorv_launcher_get_mod_text_path_v1(provider, "pkg", nullptr, "5", &out), 0);
    EXPECT_EQ(zorv_launcher_register_mod_text_path_v1(other, "pkg", nullptr, "128", &r), 1);
}

}  // namespace

}  // namespace text_services_test
