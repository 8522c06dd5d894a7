// Fuzz target: a mod package's manifest.toml through the manifest reader, with one overlay
// payload and one derived-disc delta beside it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "mods/package_manager.h"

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
    return 0;
}
