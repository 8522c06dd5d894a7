// Fuzz target: a mod package's manifest.toml through the manifest reader, with one overlay
// payload and one derived-disc delta beside it; a package that reads is then resolved with every
// feature switched on, for its first target.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_files.h"
#include "mods/package_store/package_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string payload = fuzz_files::write("hello.bin", reinterpret_cast<const uint8_t*>("hello"), 5);
    static const std::string delta = fuzz_files::write("delta.vcdiff", reinterpret_cast<const uint8_t*>("VCD"), 3);
    const std::string path = fuzz_files::write("manifest.toml", data, size);
    PSXZorvV4::ModPackage package;
    std::string error;
    const bool read = PSXZorvV4::ModPackageManager::read_manifest(path, package, &error);
    // A refusal is one line after the path; a package that reads has what every package has.
    if (!read && (error.rfind(path + ": ", 0) != 0 || error.find('\n') != std::string::npos)) __builtin_trap();
    if (read && (package.features.empty() || package.targets.empty())) __builtin_trap();
    if (!read) return 0;

    PSXZorvV4::ModPackageManager store(std::filesystem::path(path).parent_path() / "mods");
    PSXZorvV4::ModSelection& selection = store.selections[package.id];
    selection.enabled = true;
    for (const PSXZorvV4::ModFeature& feature : package.features) selection.features[feature.id] = {true, true, {}, {}};
    const PSXZorvV4::ModTarget target = package.targets[0];
    store.packages[package.id].emplace(package.version, std::move(package));
    for (const bool preview : {false, true}) {
        const PSXZorvV4::ModResolution plan = store.resolve(target.game_id, target.exe_sha256, target.disc_sha256, preview);
        if (plan.ok != plan.errors.empty() || plan.ok != (plan.fingerprint.size() == 64)) __builtin_trap();
        if (!plan.ok && !(plan.writes.empty() && plan.overlays.empty() && plan.packages.empty())) __builtin_trap();
    }
    return 0;
}
