// Manifests for the reader tests: a valid base package to which a test adds keys and tables, and
// the reader's result for a manifest text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "mods/package_store/package_model.h"

namespace modtest {

// A legacy package of format `format` (top-level keys `top`, then one [[target]], then `tables`).
std::string legacy_manifest(int format, const std::string& top = "", const std::string& tables = "");
// A feature-style package: the same with features "f" and "g" before `tables`.
std::string feature_manifest(int format, const std::string& top = "", const std::string& tables = "");

// The reason the reader gives for `text`, without the "<path>: " prefix (which it checks), or
// "accepted" when the manifest reads. Files of `files` (name, contents) are written beside it,
// folders first when a name ends in "/".
using Files = std::vector<std::pair<std::string, std::string>>;
std::string refusal(const std::string& text, const Files& files = {});
// The package read from `text`; the test fails when it is refused.
PSXZorvV4::ModPackage read_ok(const std::string& text, const Files& files = {});

}  // namespace modtest
