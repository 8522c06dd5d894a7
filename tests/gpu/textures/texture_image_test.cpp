// Replacement image probe and decode: formats, the size limits before any pixel memory, and the
// messages of refused files; and the preload runner's threads, budget and failed jobs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

#include "gpu/textures/texture_image.h"
#include "gpu/textures/texture_preload.h"
#include "pack_files.h"
#include "support/scratch_dir.h"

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

void append_jpeg(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> jpeg_bytes(int w, int h) {
    std::vector<uint8_t> jpeg;
    stbi_write_jpg_to_func(append_jpeg, &jpeg, w, h, 4, pack_files::solid(w, h, 0x808080FF).data(), 80);
    return jpeg;
}

TEST(TextureImageDecode, HostilePngChunksAndRowsAreRefusedWithinBoundedMemory) {
    // The fuzzer's find: a 2 x 2 picture whose IDAT claims some 750 MB that the file does not hold.
    std::vector<uint8_t> claims = pack_files::png_bytes(2, 2, pack_files::solid(2, 2, 0xFF0000FF));
    const size_t idat = 8 + 25;
    ASSERT_EQ(std::memcmp(claims.data() + idat + 4, "IDAT", 4), 0);
    claims[idat] = 0x2D;
    // A 1 x 1 picture whose rows inflate to 4 MiB: stb_image would grow its buffer to hold them all.
    const std::vector<uint8_t> bomb = png_file(1, 1, 8, 6, 0, std::vector<uint8_t>(uint64_t(4) << 20, 0));
    // An empty IDAT before the one with the rows: stb_image would copy it into no buffer.
    std::vector<uint8_t> empty_first = pack_files::png_bytes(2, 2, pack_files::solid(2, 2, 0xFF0000FF));
    const std::vector<uint8_t> empty_idat = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    empty_first.insert(empty_first.begin() + idat, empty_idat.begin(), empty_idat.end());
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"idat longer than the file", claims, "malformed PNG/JPEG texture image payload"},
        {"rows inflate past the picture", bomb, "texture image allocation failed"},
        {"empty first idat", empty_first, "malformed PNG/JPEG texture image payload"},
    };
    for (const auto& c : cases) {
        DecodedTextureImage image;
        std::string error;
        EXPECT_EQ(texture_image_decode(c.bytes.data(), c.bytes.size(), k64MiB, &image, &error), 0) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_TRUE(image.pixels.empty()) << c.name;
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

bool probe_png(const std::vector<uint8_t>& bytes, uint64_t limit, uint32_t* w, uint32_t* h) {
    TextureImageProbe p{};
    std::string error;
    if (!texture_image_probe(bytes.data(), bytes.size(), limit, &p, &error)) return false;
    *w = p.width;
    *h = p.height;
    return true;
}

bool decode_png(const std::vector<uint8_t>& bytes, uint64_t limit, uint32_t, uint32_t, psx_texpreload::Image* out) {
    DecodedTextureImage image;
    std::string error;
    if (!texture_image_decode(bytes.data(), bytes.size(), limit, &image, &error)) return false;
    out->pixels = std::move(image.pixels);
    out->width = image.width;
    out->height = image.height;
    return true;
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
                        [&](uint64_t i) { psx_texpreload::load_job(pass, i, paths[i], probe_png, decode_png); },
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
