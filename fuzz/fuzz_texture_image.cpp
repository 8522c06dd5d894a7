// Fuzz target: replacement images through the probe and the decoder, within the 64 MiB budget.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gpu/textures/texture_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TextureImageProbe probe{};
    std::string error;
    if (texture_image_probe(data, size, uint64_t(64) << 20, &probe, &error)) {
        DecodedTextureImage image;
        texture_image_decode(data, size, uint64_t(64) << 20, &image, &error);
    }
    return 0;
}
