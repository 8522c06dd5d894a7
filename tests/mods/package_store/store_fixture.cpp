// A package store over a scratch mods root.
#include "tests/mods/package_store/store_fixture.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace modtest {

std::string package_manifest(const std::string& id, const std::string& version, const std::string& top,
                             const std::string& tables, const std::string& name) {
    return "format_version = 13\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"" +
           (name.empty() ? id : name) + "\"\n" + top + "\n[[target]]\ngame_id = \"SLUS-00001\"\n" + tables;
}

void FixtureStore::put(const std::string& id, const std::string& version, const std::string& text) {
    const std::filesystem::path folder = root / "installed" / id / version;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(testsupport::write_text(folder / "manifest.toml", text));
}

void FixtureStore::scan() {
    std::string error;
    ASSERT_TRUE(store.scan(&error)) << error;
    for (const std::string& ignored : store.scan_errors) ADD_FAILURE() << ignored;
}

}  // namespace modtest
