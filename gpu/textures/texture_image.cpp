// Replacement image probe and decode within fixed limits, before any pixel memory is allocated.
#include "gpu/textures/texture_image.h"

#include <webp/decode.h>

#include <cstdio>
#include <cstring>
#include <new>

// Private to this file: other areas and tests carry their own copy of the decoder.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace {

constexpr uint64_t kMaxEncoded = uint64_t(64) << 20;
constexpr uint32_t kMaxSide = 8192;
constexpr uint64_t kMaxPixels = uint64_t(16) << 20;

bool fail(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
    return false;
}

bool probe(const uint8_t* data, size_t size, uint64_t budget, TextureImageProbe* out, std::string* error) {
    if (data == nullptr || size == 0) return fail(error, "texture image is empty");
    if (size > kMaxEncoded) return fail(error, "texture image exceeds 64 MiB encoded limit");
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    uint32_t format;
    if (size >= 8 && std::memcmp(data, png, 8) == 0) format = 0;
    else if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) format = 1;
    else if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) format = 2;
    else return fail(error, "texture image must be PNG, JPEG, or WebP");
    int w = 0, h = 0;
    if (format == 2) {
        WebPBitstreamFeatures features{};
        if (WebPGetFeaturesInternal(data, size, &features, 0x210) != VP8_STATUS_OK)
            return fail(error, "malformed WebP texture image header");
        if (features.has_animation) return fail(error, "animated WebP texture images are unsupported");
        w = features.width;
        h = features.height;
    } else {
        int channels = 0;
        if (size > 0x7FFFFFFF || !stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels))
            return fail(error, format == 0 ? "malformed PNG texture image header" : "malformed JPEG texture image header");
    }
    if (w < 1 || h < 1 || uint32_t(w) > kMaxSide || uint32_t(h) > kMaxSide)
        return fail(error, "texture image dimensions exceed 8192 pixels per side");
    const uint64_t pixels = uint64_t(w) * uint64_t(h);
    if (pixels > kMaxPixels || pixels * 4 > budget)
        return fail(error, "texture image exceeds decoded RGBA budget (maximum 64 MiB)");
    *out = TextureImageProbe{uint32_t(w), uint32_t(h), format};
    return true;
}

}  // namespace

int texture_image_probe(const uint8_t* data, size_t size, uint64_t budget, TextureImageProbe* out,
                        std::string* error) {
    if (error != nullptr) error->clear();
    TextureImageProbe result{};
    if (out != nullptr) *out = result;
    if (!probe(data, size, budget, &result, error)) return 0;
    if (out != nullptr) *out = result;
    return 1;
}

int texture_image_decode(const uint8_t* data, size_t size, uint64_t budget, DecodedTextureImage* out,
                         std::string* error) {
    if (error != nullptr) error->clear();
    if (out == nullptr) return 0;
    *out = DecodedTextureImage{};
    TextureImageProbe p{};
    if (!probe(data, size, budget, &p, error)) return 0;
    try {
        const size_t bytes = size_t(p.width) * p.height * 4;
        std::vector<uint8_t> pixels;
        if (p.format == 2) {
            pixels.assign(bytes, 0);
            if (WebPDecodeRGBAInto(data, size, pixels.data(), bytes, int(p.width * 4)) == nullptr)
                return fail(error, "malformed WebP texture image payload");
        } else {
            int w = 0, h = 0, channels = 0;
            stbi_uc* decoded = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
            if (decoded == nullptr) return fail(error, "malformed PNG/JPEG texture image payload");
            if (uint32_t(w) != p.width || uint32_t(h) != p.height) {
                stbi_image_free(decoded);
                return fail(error, "texture dimensions changed during decode");
            }
            try {
                pixels.assign(decoded, decoded + bytes);
            } catch (...) {
                stbi_image_free(decoded);
                throw;
            }
            stbi_image_free(decoded);
        }
        out->width = p.width;
        out->height = p.height;
        out->pixels = std::move(pixels);
        return 1;
    } catch (const std::bad_alloc&) {
        *out = DecodedTextureImage{};
        return fail(error, "texture image allocation failed");
    }
}

bool texture_image_read_file(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size > 0 && uint64_t(size) <= kMaxEncoded && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes->resize(size_t(size));
        ok = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
    }
    std::fclose(file);
    return ok;
}
