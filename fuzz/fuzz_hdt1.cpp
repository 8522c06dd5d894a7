// Fuzz target: "HDT1" upload-tracking blobs through the check and the load into a pack, followed
// by a save and an overwrite of the loaded tracking.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gpu/textures/hd_texture_pack.h"

namespace {

// A pack of one key-named file in a folder of its own, made once.
HdTexturePack* pack() {
    static HdTexturePack* made = [] {
        const std::filesystem::path root = std::filesystem::temp_directory_path() / "fuzz_hdt1_pack";
        std::filesystem::create_directories(root);
        std::ofstream(root / "1-2.png", std::ios::binary) << "x";
        HdTexturePack* p = nullptr;
        hd_texture_pack_create(root.c_str(), &p, nullptr, 0);
        return p;
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int valid = hd_texture_pack_tracking_state_check(data, size);
    if (hd_texture_pack_tracking_state_load(pack(), data, size) != valid) std::abort();
    if (valid) {
        uint8_t* blob = nullptr;
        size_t blob_size = 0;
        if (!hd_texture_pack_tracking_state_save(pack(), &blob, &blob_size)) std::abort();
        std::free(blob);
        hd_texture_pack_invalidate(pack(), 100, 100, 300, 300);
    }
    return 0;
}
