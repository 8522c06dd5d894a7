// Fuzz target: settings.toml through the settings reader and writer, and the same text as a --set value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/settings/user_settings.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz_files::write("settings.toml", data, size);
    const PSXZorvV4::UserSettings settings = PSXZorvV4::load_user_settings(path);
    if (!settings.parse_failed) {
        // What the writer writes, the reader must read again.
        const std::string copy = fuzz_files::path("saved.toml");
        if (PSXZorvV4::save_user_settings(copy, settings) && PSXZorvV4::load_user_settings(copy).parse_failed) {
            __builtin_trap();
        }
    }
    std::string error;
    PSXZorvV4::add_user_settings_run_override("video.renderer=" + std::string(reinterpret_cast<const char*>(data), size),
                                              &error);
    PSXZorvV4::clear_user_settings_run_overrides();
    return 0;
}
