// Resource preparation: media preparers turn input resources into verified resources whose paths
// are kept only when the whole preparation succeeds.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "mods/runtime/mod_services.h"
#include "tests/mods/package_store/store_fixture.h"

namespace resource_preparation_test {

namespace fs = std::filesystem;
using modtest::package_manifest;
using PSXZorvV4::ModPrepareContext;
using Outputs = std::map<std::string, fs::path>;

namespace {

const std::string kSha = std::string(64, 'a');

// The registry keeps its entries for the whole process, so the tests' preparers are registered
// once and call whatever the running test put here.
std::function<bool(const ModPrepareContext&, Outputs&, std::string&)> g_first;
std::function<bool(const ModPrepareContext&, Outputs&, std::string&)> g_second;

void register_test_preparers() {
    static const bool registered = [] {
        const auto first = [](const ModPrepareContext& c, Outputs& o, std::string& r) { return g_first(c, o, r); };
        const auto second = [](const ModPrepareContext& c, Outputs& o, std::string& r) { return g_second(c, o, r); };
        return PSXZorvV4::mod_register_media_preparer("test-maker", first, second) &&
               PSXZorvV4::mod_register_media_preparer("test-first-only", first, nullptr);
    }();
    ASSERT_TRUE(registered);
}

std::string feature(const std::string& id, const std::string& name) {
    return "[[feature]]\nid = \"" + id + "\"\nname = \"" + name + "\"\ndefault_enabled = true\n";
}

std::string resource(const std::string& owner, const std::string& id, const std::string& lines) {
    return "[[resource]]\nfeature = \"" + owner + "\"\nid = \"" + id + "\"\nlabel = \"" + id + " label\"\n" + lines + "\n";
}

std::string verified(const std::string& owner, const std::string& id, const std::string& lines = "required = true") {
    return resource(owner, id, "size = 4\nsha256 = \"" + kSha + "\"\n" + lines);
}

// Package "p" (named "Pack") with features f and g, each with an input "src" and a verified output;
// feature f also has an optional input "extra" and an unverified resource "notes".
std::string prepared_package(const std::string& preparer = "test-maker") {
    return package_manifest("p", "1.0.0", "prepare = \"" + preparer + "\"",
                            feature("f", "Eff") + feature("g", "Gee") +
                                resource("f", "src", "input_only = true\nrequired = true") +
                                resource("f", "extra", "input_only = true") + verified("f", "out") +
                                resource("f", "notes", "") + resource("g", "src", "input_only = true") +
                                verified("g", "out"),
                            "Pack");
}

struct Preparation : modtest::FixtureStore {
    std::vector<std::pair<float, std::string>> progress_calls;
    std::function<bool(float, const std::string&)> progress = [this](float f, const std::string& text) {
        progress_calls.emplace_back(f, text);
        return true;
    };
    std::string error;

    Preparation() { register_test_preparers(); }
    ~Preparation() {
        g_first = nullptr;
        g_second = nullptr;
    }
    bool run(bool second = false) {
        return store.prepare_resources("SLUS-00001", "/discs/game.cue", "/imports", &error, second, progress);
    }
};

TEST(ResourcePreparation, NothingToPrepareOnlyVerifies) {
    Preparation t;
    t.put("plain", "1.0.0", package_manifest("plain", "1.0.0", "", feature("f", "F")));
    t.scan();
    t.store.selections["plain"].enabled = true;
    const auto before = t.store.selections;
    EXPECT_TRUE(t.run()) << t.error;
    ASSERT_EQ(t.progress_calls.size(), 1u);
    EXPECT_EQ(t.progress_calls[0].first, -1.0f);
    EXPECT_EQ(t.progress_calls[0].second, "Verifying prepared content");
    EXPECT_EQ(t.store.selections.size(), before.size());
    EXPECT_TRUE(t.store.selections.at("plain").enabled);
}

TEST(ResourcePreparation, OutputsBecomeResourcePathsWithContextAndInputs) {
    Preparation t;
    t.put("p", "1.0.0", prepared_package());
    t.scan();
    t.store.selections["p"].features["f"].resource_paths["src"] = "/in/f-src";
    t.store.selections["p"].features["g"].values["kept"] = "x";
    std::vector<ModPrepareContext> seen;
    g_first = [&](const ModPrepareContext& context, Outputs& outputs, std::string&) {
        seen.push_back(context);
        outputs["out"] = "/made/" + context.feature + ".bin";
        return true;
    };
    ASSERT_TRUE(t.run()) << t.error;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].feature, "f");
    EXPECT_EQ(seen[0].package->id, "p");
    EXPECT_EQ(seen[0].disc_path, "/discs/game.cue");
    EXPECT_EQ(seen[0].imports_dir, "/imports");
    EXPECT_EQ(seen[0].data_root, t.root.parent_path());
    EXPECT_TRUE(seen[0].progress);
    // An optional input without a path is handed over empty.
    EXPECT_EQ(seen[0].inputs, (Outputs{{"extra", ""}, {"src", "/in/f-src"}}));
    EXPECT_EQ(seen[1].inputs, (Outputs{{"src", ""}}));
    EXPECT_EQ(t.store.selections.at("p").features.at("f").resource_paths.at("out"), "/made/f.bin");
    EXPECT_EQ(t.store.selections.at("p").features.at("g").resource_paths.at("out"), "/made/g.bin");
    EXPECT_EQ(t.store.selections.at("p").features.at("g").values.at("kept"), "x");
    const std::vector<std::pair<float, std::string>> expected = {
        {-1.0f, "Preparing Eff"}, {-1.0f, "Preparing Gee"}, {-1.0f, "Verifying prepared content"}};
    EXPECT_EQ(t.progress_calls, expected);
}

TEST(ResourcePreparation, EveryFailureKeepsNothing) {
    const struct {
        const char* label;
        std::string preparer;
        bool second;
        std::function<bool(const ModPrepareContext&, Outputs&, std::string&)> behaviour;
        bool cancel_at_verify;
        std::string message;
    } rows[] = {
        {"not registered", "not-there", false, nullptr, false, "Pack: media preparer is not installed"},
        {"refused with reason", "test-maker", false,
         [](const ModPrepareContext&, Outputs&, std::string& reason) {
             reason = "donor disc unreadable";
             return false;
         },
         false, "Pack: donor disc unreadable"},
        {"empty second callable", "test-first-only", true, nullptr, false, "Pack: "},
        {"output for an input", "test-maker", false,
         [](const ModPrepareContext& c, Outputs& o, std::string&) {
             o["out"] = "/made";
             if (c.feature == "g") o["src"] = "/made/src";
             return true;
         },
         false, "preparer returned an undeclared or unverified output"},
        {"output without digest", "test-maker", false,
         [](const ModPrepareContext& c, Outputs& o, std::string&) {
             o["out"] = "/made";
             if (c.feature == "g") o["notes"] = "/made/notes";
             return true;
         },
         false, "preparer returned an undeclared or unverified output"},
        {"undeclared output", "test-maker", false,
         [](const ModPrepareContext&, Outputs& o, std::string&) {
             o["out"] = "/made";
             o["zzz"] = "/made";
             return true;
         },
         false, "preparer returned an undeclared or unverified output"},
        {"required output omitted", "test-maker", false,
         [](const ModPrepareContext& c, Outputs& o, std::string&) {
             if (c.feature == "f") o["out"] = "/made";
             return true;
         },
         false, "Pack: preparer omitted out label"},
        {"preparer throws", "test-maker", false,
         [](const ModPrepareContext&, Outputs&, std::string&) -> bool { throw std::runtime_error("disk full"); },
         false, "disk full"},
        {"canceled at the end", "test-maker", false,
         [](const ModPrepareContext&, Outputs& o, std::string&) {
             o["out"] = "/made";
             return true;
         },
         true, "Preparation canceled."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Preparation t;
        t.put("p", "1.0.0", prepared_package(row.preparer));
        t.scan();
        t.store.selections["p"].features["f"].resource_paths["src"] = "/in/f-src";
        const auto before = t.store.selections;
        g_first = row.behaviour;
        g_second = row.behaviour;
        if (row.cancel_at_verify)
            t.progress = [](float, const std::string& text) { return text != "Verifying prepared content"; };
        EXPECT_FALSE(t.run(row.second));
        EXPECT_EQ(t.error, row.message);
        EXPECT_EQ(t.store.selections.at("p").features.at("f").resource_paths, before.at("p").features.at("f").resource_paths);
        EXPECT_EQ(t.store.selections.at("p").features.count("g"), 0u);
        if (row.preparer == "not-there") {
            EXPECT_TRUE(t.progress_calls.empty());
        }
    }
}

TEST(ResourcePreparation, RequiredInputAndCancelBeforeAFeature) {
    Preparation t;
    t.put("p", "1.0.0", prepared_package());
    t.scan();
    bool called = false;
    g_first = [&](const ModPrepareContext&, Outputs&, std::string&) { return called = true; };
    EXPECT_FALSE(t.run());
    EXPECT_EQ(t.error, "Pack: select src label");
    EXPECT_FALSE(called);

    t.store.selections["p"].features["f"].resource_paths["src"] = "/in/f-src";
    t.progress = [](float, const std::string&) { return false; };
    EXPECT_FALSE(t.run());
    EXPECT_EQ(t.error, "Preparation canceled.");
    EXPECT_FALSE(called);
}

TEST(ResourcePreparation, SecondCallableAndPackagesForOtherGamesOrSwitchedOff) {
    Preparation t;
    t.put("p", "1.0.0", prepared_package());
    t.put("other", "1.0.0",
          "format_version = 13\nid = \"other\"\nversion = \"1.0.0\"\nname = \"Other\"\nprepare = \"not-there\"\n"
          "[[target]]\ngame_id = \"SLUS-99999\"\n" + feature("f", "F"));
    t.scan();
    t.store.selections["p"].features["f"].resource_paths["src"] = "/in/f-src";
    t.store.selections["p"].features["g"] = {false, true, {}, {}};  // g switched off: not prepared
    std::vector<std::string> features;
    g_first = [](const ModPrepareContext&, Outputs&, std::string& reason) {
        reason = "first called";
        return false;
    };
    g_second = [&](const ModPrepareContext& c, Outputs& o, std::string&) {
        features.push_back(c.feature);
        o["out"] = "/second";
        return true;
    };
    ASSERT_TRUE(t.run(true)) << t.error;
    EXPECT_EQ(features, std::vector<std::string>{"f"});
    EXPECT_EQ(t.store.selections.at("p").features.at("f").resource_paths.at("out"), "/second");
}

}  // namespace

}  // namespace resource_preparation_test
