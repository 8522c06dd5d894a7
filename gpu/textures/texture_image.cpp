// Replacement image probe and decode within fixed limits, before any pixel memory is allocated:
// PNG through stb_image, JPEG through libjpeg-turbo, still WebP through libwebp.
#include "gpu/textures/texture_image.h"

#include "gpu/textures/texture_jpeg.h"

#include <webp/decode.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// What stb_image may hold at once on this thread. Outside a `DecoderMemory` scope it gets nothing.
struct StbMemory {
    uint64_t limit = 0;
    uint64_t live = 0;
    bool refused = false;
};
thread_local StbMemory stb_memory;

// Each block carries its size in front, so that frees and reallocations give it back.
constexpr size_t kBlockHeader = alignof(std::max_align_t);

void* stb_bounded_realloc(void* old, size_t bytes) {
    const uint64_t old_bytes = old == nullptr ? 0 : *reinterpret_cast<uint64_t*>(static_cast<char*>(old) - kBlockHeader);
    const uint64_t others = stb_memory.live - old_bytes;
    if (bytes > stb_memory.limit || others > stb_memory.limit - bytes) {
        stb_memory.refused = true;
        return nullptr;
    }
    void* base = old == nullptr ? nullptr : static_cast<char*>(old) - kBlockHeader;
    char* block = static_cast<char*>(std::realloc(base, kBlockHeader + bytes));
    if (block == nullptr) return nullptr;
    *reinterpret_cast<uint64_t*>(block) = bytes;
    stb_memory.live = others + bytes;
    return block + kBlockHeader;
}

void stb_bounded_free(void* block) {
    if (block == nullptr) return;
    char* base = static_cast<char*>(block) - kBlockHeader;
    stb_memory.live -= *reinterpret_cast<uint64_t*>(base);
    std::free(base);
}

}  // namespace

// Private to this file: other areas and tests carry their own copy of the decoder. JPEG goes to
// libjpeg-turbo: stb_image 2.27 overruns its Huffman tables and shifts past 32 bits on hostile files.
#define STB_IMAGE_STATIC
#define STBI_MALLOC(bytes) stb_bounded_realloc(nullptr, bytes)
#define STBI_REALLOC(block, bytes) stb_bounded_realloc(block, bytes)
#define STBI_FREE(block) stb_bounded_free(block)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace {

constexpr uint64_t kMaxEncoded = uint64_t(64) << 20;
constexpr uint32_t kMaxSide = 8192;
constexpr uint64_t kMaxPixels = uint64_t(16) << 20;
// The decoders' fixed tables and small buffers.
constexpr uint64_t kDecoderTables = uint64_t(1) << 20;

// Lets stb_image hold up to `limit` bytes on this thread while the scope lives.
class DecoderMemory {
public:
    explicit DecoderMemory(uint64_t limit) { stb_memory = StbMemory{limit, 0, false}; }
    ~DecoderMemory() { stb_memory = StbMemory{}; }
    DecoderMemory(const DecoderMemory&) = delete;
    DecoderMemory& operator=(const DecoderMemory&) = delete;
    bool refused() const { return stb_memory.refused; }
};

// The most stb_image may hold at once to decode a probed picture. PNG: the IDAT bytes (grown by
// doubling, up to twice the file) while they inflate; the inflated rows (8 bytes a pixel for 16-bit
// RGBA, twice that once the buffer doubles past stb_image's guess, as interlaced rows make it) with
// the whole picture and one interlace pass beside them, 28 bytes a pixel; the channel and
// 16-to-8-bit conversions hold less. JPEG (libjpeg's coefficient and sample buffers): up to four
// components over the picture rounded up to whole 32-pixel blocks, at most 12 bytes a pixel.
uint64_t decoder_memory_limit(const TextureImageProbe& p, size_t encoded) {
    const uint64_t padded = (uint64_t(p.width) + 32) * (uint64_t(p.height) + 32);
    return kDecoderTables + 2 * uint64_t(encoded) + 32 * padded;
}

bool fail(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
    return false;
}

uint32_t read_be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Every chunk up to IEND lies within the file: stb_image sizes its IDAT buffer by the lengths the
// chunks claim before reading their bytes. An empty IDAT before the first with data is refused too:
// stb_image copies it into its buffer before there is one.
bool png_chunks_fit(const uint8_t* data, size_t size) {
    size_t at = 8;
    bool pixel_data = false;
    while (size - at >= 12) {
        const uint32_t length = read_be32(data + at);
        if (length > size - at - 12) return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0) {
            if (length == 0 && !pixel_data) return false;
            pixel_data = true;
        }
        at += 12 + size_t(length);
    }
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
    } else if (format == 1) {
        uint32_t jw = 0, jh = 0;
        if (!texture_jpeg_read(data, size, kDecoderTables, nullptr, &jw, &jh))
            return fail(error, "malformed JPEG texture image header");
        w = int(std::min<uint32_t>(jw, 0x7FFFFFFF));
        h = int(std::min<uint32_t>(jh, 0x7FFFFFFF));
    } else {
        int channels = 0;
        DecoderMemory memory(kDecoderTables);
        if (size > 0x7FFFFFFF || !stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels))
            return fail(error, "malformed PNG texture image header");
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
        } else if (p.format == 1) {
            pixels.resize(bytes);
            uint32_t w = p.width, h = p.height;
            if (!texture_jpeg_read(data, size, decoder_memory_limit(p, size), pixels.data(), &w, &h))
                return fail(error, "malformed PNG/JPEG texture image payload");
        } else {
            if (!png_chunks_fit(data, size)) return fail(error, "malformed PNG/JPEG texture image payload");
            // The buffer goes back to stb_image before its memory scope ends.
            DecoderMemory memory(decoder_memory_limit(p, size));
            int w = 0, h = 0, channels = 0;
            const std::unique_ptr<stbi_uc, void (*)(void*)> decoded(
                stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4), stbi_image_free);
            if (decoded == nullptr) {
                return fail(error, memory.refused() ? "texture image allocation failed"
                                                    : "malformed PNG/JPEG texture image payload");
            }
            if (uint32_t(w) != p.width || uint32_t(h) != p.height)
                return fail(error, "texture dimensions changed during decode");
            pixels.assign(decoded.get(), decoded.get() + bytes);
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
