// Fuzz target: name-keyed replacement file names through the parser; an accepted name must print
// back to a canonical name that parses to the same key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gpu/name_keyed_pack/duck_texture_key.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    DuckTextureKey key{};
    if (!duck_texture_parse_name(name.c_str(), &key)) return 0;
    char canonical[192];
    if (!duck_texture_format_name(&key, canonical, sizeof canonical)) std::abort();
    DuckTextureKey again{};
    if (!duck_texture_parse_name(canonical, &again) || std::memcmp(&key, &again, sizeof key) != 0) std::abort();
    return 0;
}
