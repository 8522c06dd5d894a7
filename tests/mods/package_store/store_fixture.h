// A package store over a scratch mods root, filled with manifests that the tests write.
#pragma once

#include <filesystem>
#include <string>

#include "mods/package_store/package_manager.h"
#include "support/scratch_dir.h"

namespace modtest {

// A format 13 manifest of package `id` at `version` named `name` (the id when empty): the
// top-level keys `top`, one target, then `tables`.
std::string package_manifest(const std::string& id, const std::string& version, const std::string& top = "",
                             const std::string& tables = "", const std::string& name = "");

struct FixtureStore {
    testsupport::ScratchDir scratch{"mod_store"};
    std::filesystem::path root = scratch.path() / "mods";
    PSXZorvV4::ModPackageManager store{root};

    // Writes installed/<id>/<version>/manifest.toml.
    void put(const std::string& id, const std::string& version, const std::string& text);
    // Scans; the test fails on a scan error or a refused manifest.
    void scan();
};

}  // namespace modtest
