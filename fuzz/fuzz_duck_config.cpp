// Fuzz target: config.yaml of a name-keyed pack, read while opening a pack with one replacement file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "gpu/name_keyed_pack/duck_texture_pack.h"

namespace {

const std::filesystem::path& root() {
    static const std::filesystem::path made = [] {
        const std::filesystem::path p =
            std::filesystem::temp_directory_path() / ("fuzz_duck_config_" + std::to_string(getpid()));
        std::filesystem::create_directories(p / "replacements" / "art");
        std::ofstream(p / "replacements" / "art" / "a.png", std::ios::binary) << "x";
        return p;
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream file(root() / "config.yaml", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    DuckTexturePack* pack = nullptr;
    if (duck_texture_pack_create(root().c_str(), &pack, nullptr, 0) != 1) std::abort();
    DuckTexturePackInfo info{};
    duck_texture_pack_get_info(pack, &info);
    if (info.message == nullptr) std::abort();
    duck_texture_pack_destroy(pack);
    return 0;
}
