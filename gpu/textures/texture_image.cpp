// Replacement image probe and decode within fixed limits, before any pixel memory is allocated:
// PNG through zlib, JPEG through libjpeg-turbo, still WebP through libwebp.
#include "gpu/textures/texture_image.h"

#include "runtime/bounded_file.h"
#include "gpu/textures/texture_jpeg.h"
#include "gpu/textures/texture_png.h"

#include <webp/decode.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr uint64_t kMaxEncoded = kTextureImageMaxEncoded;
constexpr uint32_t kMaxSide = 8192;

// What a decoder may hold beside the picture it writes: the file's size again (PNG holds two rows
// and the inflater, libjpeg-turbo its strips) and its fixed tables; libjpeg-turbo also the
// coefficients that a progressive picture of the declared size holds.
uint64_t decoder_memory_limit(size_t encoded) { return kTextureDecoderTables + uint64_t(encoded); }

bool fail(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
    return false;
}

bool probe(const uint8_t* data, size_t size, uint64_t budget, uint64_t max_pixels, TextureImageProbe* out,
           std::string* error) {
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
    } else if (format == 1) {
        uint32_t jw = 0, jh = 0;
        if (texture_jpeg_read(data, size, kTextureDecoderTables, nullptr, &jw, &jh) != 1)
            return fail(error, "malformed JPEG texture image header");
        w = int(std::min<uint32_t>(jw, 0x7FFFFFFF));
        h = int(std::min<uint32_t>(jh, 0x7FFFFFFF));
    } else {
        uint32_t pw = 0, ph = 0;
        if (!texture_png_size(data, size, &pw, &ph)) return fail(error, "malformed PNG texture image header");
        w = int(std::min<uint32_t>(pw, 0x7FFFFFFF));
        h = int(std::min<uint32_t>(ph, 0x7FFFFFFF));
    }
    if (w < 1 || h < 1 || uint32_t(w) > kMaxSide || uint32_t(h) > kMaxSide)
        return fail(error, "texture image dimensions exceed 8192 pixels per side");
    const uint64_t pixels = uint64_t(w) * uint64_t(h);
    if (pixels > max_pixels || pixels * 4 > budget)
        return fail(error, "texture image exceeds decoded RGBA budget (maximum 64 MiB)");
    *out = TextureImageProbe{uint32_t(w), uint32_t(h), format};
    return true;
}

}  // namespace

int texture_image_probe(const uint8_t* data, size_t size, uint64_t budget, TextureImageProbe* out,
                        std::string* error, uint64_t max_pixels) {
    if (error != nullptr) error->clear();
    TextureImageProbe result{};
    if (out != nullptr) *out = result;
    if (!probe(data, size, budget, max_pixels, &result, error)) return 0;
    if (out != nullptr) *out = result;
    return 1;
}

int texture_image_decode(const uint8_t* data, size_t size, uint64_t budget, DecodedTextureImage* out,
                         std::string* error, uint64_t max_pixels) {
    if (error != nullptr) error->clear();
    if (out == nullptr) return 0;
    *out = DecodedTextureImage{};
    TextureImageProbe p{};
    if (!probe(data, size, budget, max_pixels, &p, error)) return 0;
    try {
        const size_t bytes = size_t(p.width) * p.height * 4;
        std::vector<uint8_t> pixels(bytes, 0);
        if (p.format == 2) {
            if (WebPDecodeRGBAInto(data, size, pixels.data(), bytes, int(p.width * 4)) == nullptr)
                return fail(error, "malformed WebP texture image payload");
        } else {
            const int decoded = p.format == 1 ? texture_jpeg_read(data, size, decoder_memory_limit(size), pixels.data(),
                                                                  &p.width, &p.height)
                                              : texture_png_decode(data, size, decoder_memory_limit(size),
                                                                   pixels.data(), p.width, p.height);
            if (decoded == kTextureDecodeOutOfMemory) return fail(error, "texture image allocation failed");
            if (decoded == kTextureDecodeSizeChanged) return fail(error, "texture dimensions changed during decode");
            if (decoded != 1) return fail(error, "malformed PNG/JPEG texture image payload");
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

bool texture_image_read_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason) {
    return bounded_file_read(path, kMaxEncoded, bytes, reason);
}

bool texture_image_load_file(const std::string& path, uint64_t budget, DecodedTextureImage* out) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!texture_image_read_file(path, &bytes, &error) ||
        !texture_image_decode(bytes.data(), bytes.size(), budget, out, &error)) {
        std::fprintf(stderr, "psxzorv: texture pack: cannot decode %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}
