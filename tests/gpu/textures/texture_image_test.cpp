// Replacement image probe and decode: formats, the size limits before any pixel memory, and the
// messages of refused files; and the preload runner's threads, budget and failed jobs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <jpeglib.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <cstring>
#include <stdexcept>

#include <stb/stb_image.h>

#include "gpu/textures/texture_image.h"
#include "gpu/textures/texture_jpeg.h"
#include "gpu/textures/texture_preload.h"
#include "pack_files.h"
#include "support/scratch_dir.h"

// ThreadSanitizer brings its own global allocator, which a test cannot replace: the tests that
// count allocations run in the other builds.
#if defined(__SANITIZE_THREAD__)
#define TEXTURE_TEST_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TEXTURE_TEST_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef TEXTURE_TEST_COUNTS_ALLOCATIONS
#define TEXTURE_TEST_COUNTS_ALLOCATIONS 1
#endif

// Counts what this thread holds through the global allocator while `on`; the picture decoders and
// the inflater allocate through it.
namespace texture_image_test {
struct Counting {
    bool on = false;
    int64_t live = 0, peak = 0;
    int64_t fail_after = -1;  // allocations that succeed before one throws (-1: none throws)
    bool failed = false;
};
thread_local Counting counting;
}  // namespace texture_image_test

#if TEXTURE_TEST_COUNTS_ALLOCATIONS
void* operator new(size_t bytes) {
    auto& c = texture_image_test::counting;
    if (c.on && c.fail_after >= 0 && c.fail_after-- == 0) {
        c.failed = true;
        throw std::bad_alloc();
    }
    void* block = std::malloc(bytes != 0 ? bytes : 1);
    if (block == nullptr) throw std::bad_alloc();
    if (c.on) {
        c.live += int64_t(malloc_usable_size(block));
        c.peak = std::max(c.peak, c.live);
    }
    return block;
}
void* operator new[](size_t bytes) { return ::operator new(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(bytes);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return ::operator new(bytes, std::nothrow); }
void operator delete(void* block) noexcept {
    if (block == nullptr) return;
    auto& c = texture_image_test::counting;
    if (c.on) c.live -= int64_t(malloc_usable_size(block));
    std::free(block);
}
void operator delete[](void* block) noexcept { ::operator delete(block); }
void operator delete(void* block, size_t) noexcept { ::operator delete(block); }
void operator delete[](void* block, size_t) noexcept { ::operator delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }
#endif

namespace texture_image_test {

namespace {

constexpr uint64_t k64MiB = uint64_t(64) << 20;

// A PNG signature and IHDR chunk that claims w x h and nothing after it.
std::vector<uint8_t> png_header_only(uint32_t w, uint32_t h) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (const uint32_t v : {w, h}) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    }
    b.insert(b.end(), {8, 6, 0, 0, 0});
    b.insert(b.end(), {0, 0, 0, 0});  // CRC, not checked by the header read
    return b;
}

std::string probe_error(const std::vector<uint8_t>& bytes, uint64_t budget = k64MiB) {
    TextureImageProbe probe{};
    std::string error = "stale";
    const int ok = texture_image_probe(bytes.data(), bytes.size(), budget, &probe, &error);
    return ok ? "" : error;
}

TEST(TextureImageProbe, RefusesWithItsMessage) {
    const std::vector<uint8_t> jpeg7 = {0xFF, 0xD8, 0, 0, 0, 0, 0};
    std::vector<uint8_t> riff(16, 0);
    std::memcpy(riff.data(), "RIFF", 4);
    std::memcpy(riff.data() + 8, "WEBP", 4);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        uint64_t budget;
        const char* error;
    } cases[] = {
        {"one byte", {0x89}, k64MiB, "texture image must be PNG, JPEG, or WebP"},
        {"jpeg signature", jpeg7, k64MiB, "malformed JPEG texture image header"},
        {"bare riff", riff, k64MiB, "malformed WebP texture image header"},
        {"8192 square", png_header_only(8192, 8192), UINT64_MAX, "texture image exceeds decoded RGBA budget (maximum 64 MiB)"},
        {"8193 wide", png_header_only(8193, 1), k64MiB, "texture image dimensions exceed 8192 pixels per side"},
        {"100000 wide", png_header_only(100000, 1), k64MiB, "texture image dimensions exceed 8192 pixels per side"},
        {"20000 square", png_header_only(20000, 20000), k64MiB, "texture image dimensions exceed 8192 pixels per side"},
        {"budget 0", png_header_only(1, 1), 0, "texture image exceeds decoded RGBA budget (maximum 64 MiB)"},
        {"4096 square", png_header_only(4096, 4096), k64MiB, ""},
        {"8192 x 2048", png_header_only(8192, 2048), k64MiB, ""},
        {"4096 square one byte short", png_header_only(4096, 4096), k64MiB - 1,
         "texture image exceeds decoded RGBA budget (maximum 64 MiB)"},
    };
    for (const auto& c : cases) EXPECT_EQ(probe_error(c.bytes, c.budget), c.error) << c.name;
    TextureImageProbe probe{1, 1, 1};
    std::string error;
    EXPECT_EQ(texture_image_probe(nullptr, 0, k64MiB, &probe, &error), 0);
    EXPECT_EQ(error, "texture image is empty");
    EXPECT_EQ(probe.width, 0u);
    const std::vector<uint8_t> big(k64MiB + 1, 0x89);
    EXPECT_EQ(probe_error(big), "texture image exceeds 64 MiB encoded limit");
}

TEST(TextureImageDecode, PngAndStillWebpGiveTheirPixels) {
    std::vector<uint8_t> rgba = pack_files::solid(3, 2, 0x11223344);
    rgba[4] = 0xAA;  // pixel 1 red
    for (const auto& bytes : {pack_files::png_bytes(3, 2, rgba), pack_files::webp_bytes(3, 2, rgba)}) {
        DecodedTextureImage image;
        std::string error;
        ASSERT_EQ(texture_image_decode(bytes.data(), bytes.size(), k64MiB, &image, &error), 1) << error;
        EXPECT_EQ(image.width, 3u);
        EXPECT_EQ(image.height, 2u);
        EXPECT_EQ(image.pixels, rgba);
    }
}

TEST(TextureImageDecode, HostileFilesAreRefusedWithoutPixels) {
    const std::vector<uint8_t> good = pack_files::png_bytes(16, 16, pack_files::solid(16, 16, 0xFF0000FF));
    std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<uint8_t> claims = png_header_only(8192, 8192);
    claims.resize(10);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"truncated png", truncated, "malformed PNG/JPEG texture image payload"},
        {"claims 8192 square in 10 bytes", claims, "malformed PNG texture image header"},
        {"header only 4096", png_header_only(4096, 4096), "malformed PNG/JPEG texture image payload"},
    };
    for (const auto& c : cases) {
        DecodedTextureImage image;
        image.width = 9;
        std::string error;
        EXPECT_EQ(texture_image_decode(c.bytes.data(), c.bytes.size(), k64MiB, &image, &error), 0) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(image.width, 0u);
        EXPECT_TRUE(image.pixels.empty());
    }
}

void put_be32(std::vector<uint8_t>& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

void put_chunk(std::vector<uint8_t>& b, const char* type, const std::vector<uint8_t>& data) {
    put_be32(b, uint32_t(data.size()));
    const size_t start = b.size();
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    put_be32(b, uint32_t(crc32(0, b.data() + start, uInt(b.size() - start))));
}

// A whole PNG: the IHDR fields and the filtered rows, deflated into one IDAT.
std::vector<uint8_t> png_file(uint32_t w, uint32_t h, uint8_t depth, uint8_t color, uint8_t interlace,
                              const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, w);
    put_be32(ihdr, h);
    ihdr.insert(ihdr.end(), {depth, color, 0, 0, interlace});
    put_chunk(b, "IHDR", ihdr);
    uLongf length = compressBound(uLong(rows.size()));
    std::vector<uint8_t> idat(length);
    compress2(idat.data(), &length, rows.data(), uLong(rows.size()), 9);
    idat.resize(length);
    put_chunk(b, "IDAT", idat);
    put_chunk(b, "IEND", {});
    return b;
}

// The Adam7 passes of a w x h 16-bit RGBA picture whose every sample is `sample`, unfiltered.
std::vector<uint8_t> interlaced_rgba16_rows(uint32_t w, uint32_t h, uint16_t sample) {
    static const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::vector<uint8_t> rows;
    for (const auto& pass : passes) {
        const uint32_t pw = w > pass[0] ? (w - pass[0] + pass[2] - 1) / pass[2] : 0;
        const uint32_t ph = h > pass[1] ? (h - pass[1] + pass[3] - 1) / pass[3] : 0;
        if (pw == 0) continue;
        for (uint32_t y = 0; y < ph; ++y) {
            rows.push_back(0);
            for (uint32_t i = 0; i < pw * 4; ++i) rows.insert(rows.end(), {uint8_t(sample >> 8), uint8_t(sample)});
        }
    }
    return rows;
}

// Random rows (each with a random filter) of every colour type and bit depth, whole and interlaced,
// decode to the pixels the stb_image reference decoder gives.
TEST(TextureImageDecode, EveryPngKindGivesTheReferencePixels) {
    const struct {
        uint8_t colour, depth;
    } kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1}, {3, 2},
                 {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    for (const auto& kind : kinds) {
        const int channels = kind.colour == 2 ? 3 : kind.colour == 4 ? 2 : kind.colour == 6 ? 4 : 1;
        const uint32_t bits = uint32_t(channels) * kind.depth;
        for (const uint8_t interlace : {0, 1}) {
            for (const auto& size : {std::pair<uint32_t, uint32_t>{1, 1}, {13, 7}, {3, 9}}) {
                const uint32_t w = size.first, h = size.second;
                static const uint32_t adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
                static const uint32_t whole[1][4] = {{0, 0, 1, 1}};
                std::vector<uint8_t> rows;
                for (int p = 0; p < (interlace ? 7 : 1); ++p) {
                    const uint32_t* pass = interlace ? adam7[p] : whole[0];
                    if (pass[0] >= w || pass[1] >= h) continue;
                    const uint32_t pw = (w - pass[0] + pass[2] - 1) / pass[2], ph = (h - pass[1] + pass[3] - 1) / pass[3];
                    for (uint32_t y = 0; y < ph; ++y) {
                        rows.push_back(next() % 5);
                        for (uint32_t i = 0; i < (pw * bits + 7) / 8; ++i) rows.push_back(next());
                    }
                }
                std::vector<uint8_t> png = png_file(w, h, kind.depth, kind.colour, interlace, rows);
                // The palette, or a colour key equal to the first sample, before the picture data.
                std::vector<uint8_t> extra;
                if (kind.colour == 3) {
                    std::vector<uint8_t> plte, trns;
                    for (int i = 0; i < (1 << kind.depth) * 3; ++i) plte.push_back(next());
                    for (int i = 0; i < (1 << kind.depth) / 2; ++i) trns.push_back(next());
                    put_chunk(extra, "PLTE", plte);
                    put_chunk(extra, "tRNS", trns);
                } else if (kind.colour == 0 || kind.colour == 2) {
                    std::vector<uint8_t> trns(size_t(channels) * 2, 0);
                    put_chunk(extra, "tRNS", trns);
                }
                png.insert(png.begin() + 33, extra.begin(), extra.end());
                int rw = 0, rh = 0, rc = 0;
                stbi_uc* reference = stbi_load_from_memory(png.data(), int(png.size()), &rw, &rh, &rc, 4);
                ASSERT_NE(reference, nullptr) << int(kind.colour) << "/" << int(kind.depth);
                const std::vector<uint8_t> expected(reference, reference + size_t(w) * h * 4);
                stbi_image_free(reference);
                DecodedTextureImage image;
                std::string error;
                ASSERT_EQ(texture_image_decode(png.data(), png.size(), k64MiB, &image, &error), 1) << error;
                EXPECT_EQ(image.pixels, expected) << "colour " << int(kind.colour) << " depth " << int(kind.depth)
                                                  << " interlace " << int(interlace) << " " << w << "x" << h;
            }
        }
    }
}

void append_jpeg(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> jpeg_bytes(int w, int h) {
    std::vector<uint8_t> jpeg;
    stbi_write_jpg_to_func(append_jpeg, &jpeg, w, h, 4, pack_files::solid(w, h, 0x808080FF).data(), 80);
    return jpeg;
}

TEST(TextureImageDecode, HostilePngChunksAreRefusedAndSurplusRowsIgnored) {
    // The fuzzer's find: a 2 x 2 picture whose IDAT claims some 750 MB that the file does not hold.
    std::vector<uint8_t> claims = pack_files::png_bytes(2, 2, pack_files::solid(2, 2, 0xFF0000FF));
    const size_t idat = 8 + 25;
    ASSERT_EQ(std::memcmp(claims.data() + idat + 4, "IDAT", 4), 0);
    claims[idat] = 0x2D;
    // A 1 x 1 picture whose rows inflate to 4 MiB: its one row is read, the rest never inflated.
    const std::vector<uint8_t> bomb = png_file(1, 1, 8, 6, 0, std::vector<uint8_t>(uint64_t(4) << 20, 0));
    // An empty IDAT before the one with the rows.
    std::vector<uint8_t> empty_first = pack_files::png_bytes(2, 2, pack_files::solid(2, 2, 0xFF0000FF));
    const std::vector<uint8_t> empty_idat = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    empty_first.insert(empty_first.begin() + idat, empty_idat.begin(), empty_idat.end());
    // Rows that end before the picture does, a filter type above 4, a critical chunk unknown here.
    const std::vector<uint8_t> short_rows = png_file(4, 4, 8, 6, 0, std::vector<uint8_t>(2 * 17, 0));
    std::vector<uint8_t> bad_filter_rows(4 * 17, 0);
    bad_filter_rows[17] = 5;
    const std::vector<uint8_t> bad_filter = png_file(4, 4, 8, 6, 0, bad_filter_rows);
    std::vector<uint8_t> unknown = pack_files::png_bytes(2, 2, pack_files::solid(2, 2, 0xFF0000FF));
    std::vector<uint8_t> chunk;
    put_chunk(chunk, "ZZZZ", {1, 2, 3});
    unknown.insert(unknown.begin() + idat, chunk.begin(), chunk.end());
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"idat longer than the file", claims, "malformed PNG/JPEG texture image payload"},
        {"rows inflate past the picture", bomb, ""},
        {"empty first idat", empty_first, ""},
        {"rows end early", short_rows, "malformed PNG/JPEG texture image payload"},
        {"filter type 5", bad_filter, "malformed PNG/JPEG texture image payload"},
        {"unknown critical chunk", unknown, "malformed PNG/JPEG texture image payload"},
    };
    for (const auto& c : cases) {
        DecodedTextureImage image;
        std::string error;
        EXPECT_EQ(texture_image_decode(c.bytes.data(), c.bytes.size(), k64MiB, &image, &error), c.error[0] == 0)
            << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(image.pixels.empty(), c.error[0] != 0) << c.name;
    }
}

TEST(TextureImageDecode, TheCostliestPngAndAJpegStillFitTheirDecoderMemory) {
    // 16-bit RGBA with interlacing holds the most at once: rows, passes and both conversions.
    const uint32_t w = 1000, h = 700;
    const std::vector<uint8_t> png = png_file(w, h, 16, 6, 1, interlaced_rgba16_rows(w, h, 0xAB12));
    DecodedTextureImage image;
    std::string error;
    ASSERT_EQ(texture_image_decode(png.data(), png.size(), k64MiB, &image, &error), 1) << error;
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    EXPECT_EQ(image.pixels, std::vector<uint8_t>(size_t(w) * h * 4, 0xAB));
    const std::vector<uint8_t> jpeg = jpeg_bytes(3, 500);
    ASSERT_EQ(texture_image_decode(jpeg.data(), jpeg.size(), k64MiB, &image, &error), 1) << error;
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 500u);
}

// The most a decode holds, counted by the allocator.
int64_t peak_of_decode(const std::vector<uint8_t>& file, DecodedTextureImage* image, std::string* error) {
    counting = Counting{true, 0, 0, -1, false};
    const int ok = texture_image_decode(file.data(), file.size(), k64MiB, image, error);
    const int64_t peak = counting.peak;
    counting = Counting{};
    return ok ? peak : -1;
}

TEST(TextureImageDecode, ADeflateBombHoldsNoMoreThanThePictureAndItsFile) {
    if (!TEXTURE_TEST_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer keeps the global allocator";
    // 32 MiB of interlaced 16-bit rows deflated to some 32 KB, and a stream that inflates far past
    // the rows of its 2 x 2 picture.
    const uint32_t w = 2048, h = 2048;
    const std::vector<uint8_t> interlaced = png_file(w, h, 16, 6, 1, interlaced_rgba16_rows(w, h, 0x5A00));
    ASSERT_LT(interlaced.size(), size_t(1) << 20);
    const std::vector<uint8_t> surplus = png_file(2, 2, 8, 6, 0, std::vector<uint8_t>(size_t(16) << 20, 0));
    for (const auto* file : {&interlaced, &surplus}) {
        DecodedTextureImage image;
        std::string error;
        const int64_t peak = peak_of_decode(*file, &image, &error);
        ASSERT_GE(peak, 0) << error;
        const uint64_t picture = uint64_t(image.width) * image.height * 4;
        EXPECT_LE(uint64_t(peak), picture + file->size() + kTextureDecoderTables) << image.width;
        EXPECT_EQ(image.pixels[0], 0x5A * (file == &interlaced));
    }
}

TEST(TexturePreloadJob, AFailedAllocationAnywhereGivesTheReservationBack) {
    if (!TEXTURE_TEST_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer keeps the global allocator";
    testsupport::ScratchDir dir("preload_allocation");
    const std::string path = dir.file("a.png");
    ASSERT_TRUE(pack_files::write_png(path, 8, 8, pack_files::solid(8, 8, 0x11223344u)));
    bool ran_through = false;
    for (int64_t k = 0; k < 1000 && !ran_through; ++k) {
        psx_texpreload::Pass pass(1);
        pass.cap = k64MiB;
        pass.image_limit = k64MiB;
        counting = Counting{true, 0, 0, k, false};
        try {
            psx_texpreload::load_job(pass, 0, path);
        } catch (const std::bad_alloc&) {
        }
        ran_through = !counting.failed;
        counting = Counting{};
        EXPECT_EQ(pass.used.load(), pass.state[0] == psx_texpreload::kLoaded ? 256u : 0u) << "allocation " << k;
        EXPECT_EQ(pass.transient_used, 0u);
    }
    EXPECT_TRUE(ran_through);
}

TEST(TexturePreloadJob, FilesAndDecodersOfAllWorkersStayWithinTheTransientCap) {
    testsupport::ScratchDir dir("preload_transient");
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) {
        paths.push_back(dir.file("p" + std::to_string(i) + ".png"));
        ASSERT_TRUE(pack_files::write_png(paths.back(), 64, 64, pack_files::solid(64, 64, 0x10203040u + uint32_t(i))));
    }
    const uint64_t largest = pack_files::read_bytes(paths.back()).size();
    psx_texpreload::Pass pass(paths.size());
    pass.cap = k64MiB;
    pass.image_limit = k64MiB;
    pass.transient_cap = 2 * (2 * largest + kTextureDecoderTables);  // room for two jobs at once
    psx_texpreload::run(paths.size(), 4, [&](uint64_t i) { psx_texpreload::load_job(pass, i, paths[i]); },
                        &pass.worker_errors);
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(pass.state[i], psx_texpreload::kLoaded) << i;
    EXPECT_LE(pass.transient_peak, pass.transient_cap);
    EXPECT_GT(pass.transient_peak, 0u);
    EXPECT_EQ(pass.transient_used, 0u);
}

// A w x h grey JPEG through libjpeg, baseline or progressive.
std::vector<uint8_t> libjpeg_bytes(uint32_t w, uint32_t h, bool progressive) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &out, &length);
    info.image_width = w;
    info.image_height = h;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Full-resolution colour: the most coefficients a picture can hold.
    for (int c = 0; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3, 0x80);
    while (info.next_scanline < h) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(out, out + length);
    std::free(out);
    return bytes;
}

TEST(TextureImageDecode, JpegsDecodeWithinTheirDeclaredSizeAndReportMemoryAndSizeFaults) {
    // A baseline picture decodes in strips; a progressive one holds all its coefficients, 6 bytes a
    // pixel here: the declared size allows them.
    for (const bool progressive : {false, true}) {
        const std::vector<uint8_t> jpeg = libjpeg_bytes(1024, 1024, progressive);
        DecodedTextureImage image;
        std::string error;
        ASSERT_EQ(texture_image_decode(jpeg.data(), jpeg.size(), k64MiB, &image, &error), 1) << error;
        EXPECT_EQ(image.pixels[0], 0x80);
    }
    const std::vector<uint8_t> baseline = libjpeg_bytes(1024, 1024, false);
    const std::vector<uint8_t> progressive = libjpeg_bytes(1024, 1024, true);
    std::vector<uint8_t> rgba(size_t(1024) * 1024 * 4);
    const struct {
        const char* name;
        const std::vector<uint8_t>* jpeg;
        uint64_t memory;
        uint32_t w, h;
        int result;
    } cases[] = {
        {"decodes", &progressive, uint64_t(2) << 20, 1024, 1024, 1},
        {"another height than the header's", &baseline, uint64_t(2) << 20, 1024, 1023, kTextureDecodeSizeChanged},
        // The coefficients fit, but not beside the tables that 1 KiB leaves no room for.
        {"the coefficients beside no room for the tables", &progressive, 1024, 1024, 1024, kTextureDecodeOutOfMemory},
    };
    for (const auto& c : cases) {
        uint32_t w = c.w, h = c.h;
        EXPECT_EQ(texture_jpeg_read(c.jpeg->data(), c.jpeg->size(), c.memory, rgba.data(), &w, &h), c.result)
            << c.name;
    }
}

TEST(TextureImageDecode, JpegHuffmanTablesOfMoreThan256CodesAreRefused) {
    // Sixteen counts of 32 codes: 512 codes for a table of 256.
    const std::vector<uint8_t> table = {0xFF, 0xC4, 0, 19, 0x10, 32, 32, 32, 32, 32, 32, 32, 32,
                                        32, 32, 32, 32, 32, 32, 32, 32};
    std::vector<uint8_t> in_headers = jpeg_bytes(8, 8);
    in_headers.insert(in_headers.begin() + 2, table.begin(), table.end());
    std::vector<uint8_t> after_scan = jpeg_bytes(8, 8);
    ASSERT_EQ(after_scan[after_scan.size() - 1], 0xD9);
    after_scan.insert(after_scan.end() - 2, table.begin(), table.end());
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"before the frame", in_headers, "malformed JPEG texture image header"},
        {"after the scan", after_scan, "malformed PNG/JPEG texture image payload"},
    };
    for (const auto& c : cases) {
        DecodedTextureImage image;
        std::string error;
        EXPECT_EQ(texture_image_decode(c.bytes.data(), c.bytes.size(), k64MiB, &image, &error), 0) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(TextureImageDecode, AnimatedWebpIsRefusedAtTheProbe) {
    // An extended-format WebP whose VP8X flags carry the animation bit.
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 22, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0,
                              0x02, 0, 0, 0, 3, 0, 0, 3, 0, 0};
    EXPECT_EQ(probe_error(b), "animated WebP texture images are unsupported");
}

TEST(TexturePreloadRun, RunsEveryJobOnceWhateverTheThreads) {
    for (const uint64_t count : {0ull, 1ull, 7ull, 100ull}) {
        for (const int threads : {0, 1, 4, 64}) {
            std::vector<std::atomic<int>> runs(count);
            std::atomic<uint64_t> errors{0};
            EXPECT_TRUE(psx_texpreload::run(count, threads, [&](uint64_t i) { runs[i].fetch_add(1); }, &errors));
            for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
            EXPECT_EQ(errors.load(), 0u);
        }
    }
}

TEST(TexturePreloadRun, AThrowingJobCountsOneErrorAndTheRestStillRun) {
    std::vector<std::atomic<int>> runs(10);
    std::atomic<uint64_t> errors{0};
    psx_texpreload::run(10, 4,
                        [&](uint64_t i) {
                            runs[i].fetch_add(1);
                            if (i == 3) throw std::runtime_error("out of memory");
                        },
                        &errors);
    EXPECT_EQ(errors.load(), 1u);
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
}

TEST(TexturePreloadJob, BudgetEmptyAndBrokenFilesEndInTheirStates) {
    testsupport::ScratchDir dir("preload_job");
    ASSERT_TRUE(pack_files::write_png(dir.file("a.png"), 8, 8, pack_files::solid(8, 8, 0xFFFFFFFF)));
    ASSERT_TRUE(pack_files::write_bytes(dir.file("empty.png"), {}));
    ASSERT_TRUE(pack_files::write_bytes(dir.file("broken.png"), png_header_only(4, 4)));
    const std::vector<std::string> paths = {dir.file("a.png"), dir.file("empty.png"), dir.file("broken.png"),
                                            dir.file("missing.png"), dir.file("a.png")};
    psx_texpreload::Pass pass(paths.size());
    pass.cap = 8 * 8 * 4 + 4 * 4 * 4;  // room for the first image and the broken one
    pass.image_limit = k64MiB;
    psx_texpreload::run(paths.size(), 1,
                        [&](uint64_t i) { psx_texpreload::load_job(pass, i, paths[i]); },
                        &pass.worker_errors);
    EXPECT_EQ(pass.state[0], psx_texpreload::kLoaded);
    EXPECT_EQ(pass.state[1], psx_texpreload::kAttempted);
    EXPECT_EQ(pass.state[2], psx_texpreload::kAttempted);
    EXPECT_EQ(pass.state[3], psx_texpreload::kAttempted);
    EXPECT_EQ(pass.state[4], psx_texpreload::kOverCap);
    EXPECT_EQ(pass.used.load(), 256u);  // the failed decode gave its reservation back
    ASSERT_TRUE(pass.result[0]);
    EXPECT_EQ(pass.result[0]->width, 8u);
}

}  // namespace

}  // namespace texture_image_test
