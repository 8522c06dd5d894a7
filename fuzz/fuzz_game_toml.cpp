// Fuzz target: game.toml through the title configuration reader, and the same text as a game options file.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "config/game_toml/game_config.h"
#include "config/game_options.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz_files::write("game.toml", data, size);
    try {
        PSXZorvV4::load_game_config(path);
    } catch (const std::exception&) {
    }
    try {
        PSXZorvV4::load_game_options(path);
    } catch (const std::exception&) {
    }
    return 0;
}
