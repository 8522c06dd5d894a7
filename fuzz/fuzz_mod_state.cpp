// Fuzz target: state.toml through the mod store's loader; what loads saves and loads back the same.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_files.h"
#include "mods/package_store/package_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path file = fuzz_files::write("state.toml", data, size);
    PSXZorvV4::ModPackageManager store(file.parent_path());
    std::string error;
    if (!store.load_state(&error)) {
        if (error.rfind(file.string() + ": ", 0) != 0) __builtin_trap();
        return 0;
    }
    const auto selections = store.selections;
    const auto sources = store.shared_sources;
    const auto quick = store.quick_mods;
    if (!store.save_state(&error) || !store.load_state(&error)) __builtin_trap();
    if (store.shared_sources != sources || store.quick_mods != quick || store.selections.size() != selections.size())
        __builtin_trap();
    return 0;
}
