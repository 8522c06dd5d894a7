// Fuzz target: the state.toml writer. Whatever the store holds either saves and loads back the same,
// or is refused with "cannot store state: " and the file on disk kept as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_files.h"
#include "mods/package_store/package_manager.h"

namespace {

using PSXZorvV4::ModFeatureSelection;
using PSXZorvV4::ModPackageManager;

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("<none>");
}

bool same_feature(const ModFeatureSelection& a, const ModFeatureSelection& b) {
    return a.enabled == b.enabled && a.enabled_set == b.enabled_set && a.values == b.values &&
           a.resource_paths == b.resource_paths;
}

// Only what the file holds for a store without a catalogue: versions and feature selections.
bool same_selections(const ModPackageManager& a, const ModPackageManager& b) {
    if (a.selections.size() != b.selections.size()) return false;
    for (const auto& [id, selection] : a.selections) {
        const auto other = b.selections.find(id);
        if (other == b.selections.end() || other->second.version != selection.version ||
            other->second.features.size() != selection.features.size())
            return false;
        for (const auto& [feature_id, feature] : selection.features) {
            const auto found = other->second.features.find(feature_id);
            if (found == other->second.features.end() || !same_feature(feature, found->second)) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::filesystem::path root = fuzz_files::path("writer");
    ModPackageManager store(root);
    const auto text = [&] { return input.ConsumeRandomLengthString(24); };
    const auto count = [&] { return input.ConsumeIntegralInRange(0, 3); };
    for (int n = count(); n > 0; --n) store.quick_mods[text()] = input.ConsumeBool();
    for (int n = count(); n > 0; --n) store.shared_sources[text()] = text();
    for (int n = count(); n > 0; --n) {
        PSXZorvV4::ModSelection& selection = store.selections[text()];
        selection.version = text();
        for (int f = count(); f > 0; --f) {
            ModFeatureSelection& feature = selection.features[text()];
            feature.enabled = input.ConsumeBool();
            feature.enabled_set = true;
            for (int v = count(); v > 0; --v) feature.values[text()] = text();
            for (int r = count(); r > 0; --r) feature.resource_paths[text()] = text();
        }
    }
    const std::filesystem::path file = root / "state.toml";
    const std::string before = file_text(file);
    std::string error;
    if (!store.save_state(&error)) {
        if (error.rfind("cannot store state: ", 0) != 0 || file_text(file) != before) __builtin_trap();
        return 0;
    }
    ModPackageManager reread(root);
    if (!reread.load_state(&error)) __builtin_trap();
    if (reread.quick_mods != store.quick_mods || reread.shared_sources != store.shared_sources ||
        !same_selections(store, reread))
        __builtin_trap();
    return 0;
}
