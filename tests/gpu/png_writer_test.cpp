// The PNG writer: chunks with valid CRCs, a zlib stream of stored blocks that zlib inflates back
// to the filtered rows, files that a PNG decoder reads back to the same pixels, and failed file
// writes that leave no file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "gpu/png_writer.h"
#include "runtime/atomic_write.h"
#include "support/permission_bound.h"
#include "support/sanitized_build.h"
#include "support/scratch_dir.h"

namespace png_writer_test {

namespace fs = std::filesystem;

namespace {

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

std::vector<uint8_t> write_png(const std::vector<uint8_t>& rgb, int width, int height) {
    FILE* file = std::tmpfile();
    EXPECT_EQ(png_write_rgb(file, rgb.data(), width, height), 1);
    std::vector<uint8_t> bytes(size_t(std::ftell(file)));
    std::rewind(file);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    return bytes;
}

// Splits the file into chunks, checking the signature and every CRC.
std::vector<Chunk> chunks_of(const std::vector<uint8_t>& png) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8), std::vector<uint8_t>(kSignature, kSignature + 8));
    std::vector<Chunk> out;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = be32(&png[at]);
        Chunk c{std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8),
                std::vector<uint8_t>(png.begin() + long(at) + 8, png.begin() + long(at) + 8 + length)};
        const uint32_t crc = uint32_t(crc32(0, &png[at + 4], 4 + length));
        EXPECT_EQ(be32(&png[at + 8 + length]), crc) << c.type;
        out.push_back(c);
        at += 12 + length;
    }
    return out;
}

// The stored-block headers of a zlib stream of stored blocks: the length of each block.
std::vector<size_t> stored_blocks(const std::vector<uint8_t>& stream) {
    std::vector<size_t> lengths;
    for (size_t at = 2; at < stream.size() - 4;) {
        const size_t length = stream[at + 1] | size_t(stream[at + 2]) << 8;
        EXPECT_EQ(uint16_t(stream[at + 3] | stream[at + 4] << 8), uint16_t(~length));
        lengths.push_back(length);
        at += 5 + length;
    }
    return lengths;
}

TEST(PngWriter, OnePixelDecodes) {
    const std::vector<Chunk> chunks = chunks_of(write_png({0x11, 0x22, 0x33}, 1, 1));
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[0].data, (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}));
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_TRUE(chunks[2].data.empty());
    std::vector<uint8_t> raw(16);
    uLongf size = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &size, chunks[1].data.data(), chunks[1].data.size()), Z_OK);
    EXPECT_EQ(std::vector<uint8_t>(raw.begin(), raw.begin() + long(size)), (std::vector<uint8_t>{0, 0x11, 0x22, 0x33}));
}

TEST(PngWriter, StoredBlocksSplitAt65535Bytes) {
    // Raw size = height x (1 + 3 x width).
    const struct {
        int width, height;
        std::vector<size_t> blocks;
    } cases[] = {
        {28, 771, {65535}},      // 771 x 85 = 65,535: one block
        {1, 16384, {65535, 1}},  // 16,384 x 4 = 65,536: a second block of 1 byte
        {1, 16383, {65532}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> rgb(size_t(c.width) * size_t(c.height) * 3);
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7);
        const std::vector<Chunk> chunks = chunks_of(write_png(rgb, c.width, c.height));
        ASSERT_EQ(chunks.size(), 3u);
        const size_t raw_size = size_t(c.height) * (1 + size_t(c.width) * 3);
        EXPECT_EQ(stored_blocks(chunks[1].data), c.blocks);
        std::vector<uint8_t> raw(raw_size);
        uLongf size = raw.size();
        ASSERT_EQ(uncompress(raw.data(), &size, chunks[1].data.data(), chunks[1].data.size()), Z_OK);
        ASSERT_EQ(size, raw_size);
        for (int y = 0; y < c.height; ++y) {
            const size_t row = size_t(c.width) * 3;
            EXPECT_EQ(raw[size_t(y) * (row + 1)], 0);
            ASSERT_EQ(std::memcmp(&raw[size_t(y) * (row + 1) + 1], &rgb[size_t(y) * row], row), 0) << y;
        }
    }
}

void append_be32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

void append_chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
    append_be32(out, uint32_t(data.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out->insert(out->end(), typed.begin(), typed.end());
    append_be32(out, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

// The signature and the IHDR chunk of an 8-bit RGB picture.
std::vector<uint8_t> expected_head(int width, int height) {
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    append_be32(&ihdr, uint32_t(width));
    append_be32(&ihdr, uint32_t(height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    append_chunk(&png, "IHDR", ihdr);
    return png;
}

// The file the layout gives, with zlib's checksums.
std::vector<uint8_t> expected_png(const std::vector<uint8_t>& rgb, int width, int height) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + long(y) * width * 3, rgb.begin() + long(y + 1) * width * 3);
    }
    std::vector<uint8_t> stream{0x78, 0x01};
    for (size_t at = 0; at < raw.size(); at += 65535) {
        const size_t length = std::min<size_t>(65535, raw.size() - at);
        stream.push_back(at + length == raw.size() ? 1 : 0);
        for (const size_t v : {length, size_t(~length & 0xFFFF)}) {
            stream.push_back(uint8_t(v));
            stream.push_back(uint8_t(v >> 8));
        }
        stream.insert(stream.end(), raw.begin() + long(at), raw.begin() + long(at + length));
    }
    append_be32(&stream, uint32_t(adler32(1, raw.data(), uInt(raw.size()))));
    std::vector<uint8_t> png = expected_head(width, height);
    append_chunk(&png, "IDAT", stream);
    append_chunk(&png, "IEND", {});
    return png;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Both the stream and the file forms write exactly the signature, IHDR, one IDAT of stored blocks
// and IEND, on both sides of the one-block limit.
TEST(PngWriter, TheFileIsTheLayoutByteForByte) {
    testsupport::ScratchDir dir("png_writer");
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {3, 2}, {28, 771}, {1, 16384}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        std::vector<uint8_t> rgb(size_t(size.width) * size_t(size.height) * 3);
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 13 + 5);
        const std::vector<uint8_t> want = expected_png(rgb, size.width, size.height);
        EXPECT_EQ(write_png(rgb, size.width, size.height), want);
        const std::string path = dir.file("layout.png");
        ASSERT_EQ(png_write_rgb_file(path.c_str(), rgb.data(), size.width, size.height, nullptr), 1);
        EXPECT_EQ(file_bytes(path), want);
    }
}

// The process's address space in bytes, from /proc/self/status.
size_t address_space_in_use() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmSize:", 0) == 0) return size_t(std::strtoull(line.c_str() + 7, nullptr, 10)) * 1024;
    return 0;
}

// The writes under an address-space limit a little above what the process uses: the stream must
// keep only the signature and the header chunk, and the file form must fail and leave no file.
// Runs in the death test's child; every failure is said on standard error and makes the exit 1.
[[noreturn]] void write_short_of_memory(const std::string& folder) {
    constexpr int kSide = 4096;  // about 50 MB of filtered rows
    int failures = 0;
    auto check = [&failures](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    uint8_t* rgb = static_cast<uint8_t*>(std::calloc(size_t(kSide) * kSide, 3));
    FILE* file = std::tmpfile();
    if (rgb == nullptr || file == nullptr) std::_Exit(2);
    std::fputc('x', file);  // the stream's buffer exists before the limit
    std::rewind(file);
    const std::string path = folder + "/short.png";
    rlimit old{};
    const size_t used = address_space_in_use();
    if (::getrlimit(RLIMIT_AS, &old) != 0 || used == 0) std::_Exit(3);
    rlimit tight = old;
    tight.rlim_cur = rlim_t(used + (16u << 20));
    if (old.rlim_cur != RLIM_INFINITY && old.rlim_cur < tight.rlim_cur) tight.rlim_cur = old.rlim_cur;
    if (::setrlimit(RLIMIT_AS, &tight) != 0) std::_Exit(4);
    const int streamed = png_write_rgb(file, rgb, kSide, kSide);
    const char* error = nullptr;
    const int filed = png_write_rgb_file(path.c_str(), rgb, kSide, kSide, &error);
    ::setrlimit(RLIMIT_AS, &old);
    check(streamed == 0, "the stream form reports the shortage");
    std::fflush(file);
    std::fseek(file, 0, SEEK_END);
    const long written = std::ftell(file);
    std::vector<uint8_t> bytes(size_t(written > 0 ? written : 0));
    std::rewind(file);
    check(std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size(), "the stream reads back");
    check(bytes == expected_head(kSide, kSide), "the stream holds the signature and the header chunk only");
    check(filed == 0, "the file form reports the shortage");
    check(error != nullptr && std::strcmp(error, "png encode failed") == 0, "the file form says png encode failed");
    check(fs::is_empty(folder), "the file form leaves no file");
    std::_Exit(failures == 0 ? 0 : 1);
}

// When the filtered rows cannot be had, the stream keeps the signature and the header chunk
// written before, and the file form leaves no file. The child is a fresh run of this binary, with
// one thread and a small heap, so the limit holds the same in every order and on every machine.
TEST(PngWriter, AShortageOfMemoryStopsAfterTheHeader) {
    if (PSXZORV_TEST_SANITIZED) GTEST_SKIP() << "a sanitizer's allocator does not return null";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::ScratchDir dir("png_writer");
    EXPECT_EXIT(write_short_of_memory(dir.path().string()), testing::ExitedWithCode(0), "");
}

TEST(PngWriter, StreamErrorIsReported) {
    FILE* file = std::fopen("/dev/full", "wb");
    if (file == nullptr) GTEST_SKIP() << "no /dev/full";
    std::setvbuf(file, nullptr, _IONBF, 0);
    const uint8_t pixel[3] = {1, 2, 3};
    EXPECT_EQ(png_write_rgb(file, pixel, 1, 1), 0);
    std::fclose(file);
}

std::vector<uint8_t> test_pattern(int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 31 + i / 7);
    return rgb;
}

// Files decoded by stb_image give back the pixels, on both sides of the one-block limit.
TEST(PngWriter, FilesDecodeToTheSamePixels) {
    testsupport::ScratchDir dir("png_writer");
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {28, 771}, {1, 16384}, {320, 240}};
    for (const auto& size : sizes) {
        const std::vector<uint8_t> rgb = test_pattern(size.width, size.height);
        const std::string path = dir.file("p.png");
        const char* error = "unset";
        ASSERT_EQ(png_write_rgb_file(path.c_str(), rgb.data(), size.width, size.height, &error), 1);
        EXPECT_EQ(error, nullptr);
        int w = 0, h = 0, channels = 0;
        stbi_uc* decoded = stbi_load(path.c_str(), &w, &h, &channels, 3);
        ASSERT_NE(decoded, nullptr) << size.width << "x" << size.height << ": " << stbi_failure_reason();
        EXPECT_EQ(w, size.width);
        EXPECT_EQ(h, size.height);
        EXPECT_EQ(channels, 3);
        EXPECT_EQ(std::memcmp(decoded, rgb.data(), rgb.size()), 0) << size.width << "x" << size.height;
        stbi_image_free(decoded);
    }
}

TEST(PngWriter, IendChunkBytes) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    png_chunk(file, "IEND", nullptr, 0);
    std::vector<uint8_t> bytes(size_t(std::ftell(file)));
    std::rewind(file);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

// An empty picture writes nothing into the stream, not even the signature.
TEST(PngWriter, EmptyPictureWritesNothing) {
    const uint8_t pixel[3] = {1, 2, 3};
    const struct {
        const uint8_t* rgb;
        int width, height;
    } cases[] = {{pixel, 0, 1}, {pixel, 1, 0}, {pixel, -1, 1}, {nullptr, 1, 1}};
    for (const auto& c : cases) {
        FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(png_write_rgb(file, c.rgb, c.width, c.height), 0);
        EXPECT_EQ(std::ftell(file), 0) << c.width << "x" << c.height;
        std::fclose(file);
    }
}

int fails_everywhere(const char*) { return 1; }

// A file that cannot be written completely is not left behind; a file already there stays.
TEST(PngWriter, FailedFileWritesLeaveNoFile) {
    testsupport::ScratchDir dir("png_writer");
    const uint8_t pixel[3] = {1, 2, 3};
    const char* error = nullptr;

    EXPECT_EQ(png_write_rgb_file(dir.file("empty.png").c_str(), pixel, 0, 1, &error), 0);
    EXPECT_STREQ(error, "png encode failed");
    EXPECT_EQ(png_write_rgb_file("", pixel, 1, 1, &error), 0);
    EXPECT_STREQ(error, "cannot open file");
    EXPECT_EQ(png_write_rgb_file(dir.file("none/x.png").c_str(), pixel, 1, 1, &error), 0);
    EXPECT_STREQ(error, "cannot open file") << "a missing folder";

    atomic_write_set_fault(fails_everywhere);  // a full disk
    EXPECT_EQ(png_write_rgb_file(dir.file("full.png").c_str(), pixel, 1, 1, &error), 0);
    atomic_write_set_fault(nullptr);
    EXPECT_STREQ(error, "png encode failed");

    EXPECT_TRUE(fs::is_empty(dir.path()));

    // An earlier capture of the same name survives a failed write.
    const std::string kept = dir.file("kept.png");
    ASSERT_EQ(png_write_rgb_file(kept.c_str(), pixel, 1, 1, nullptr), 1);
    const uintmax_t size = fs::file_size(kept);
    const uint8_t larger[2 * 2 * 3] = {};
    atomic_write_set_fault(fails_everywhere);
    EXPECT_EQ(png_write_rgb_file(kept.c_str(), larger, 2, 2, nullptr), 0);
    atomic_write_set_fault(nullptr);
    EXPECT_EQ(fs::file_size(kept), size);
}

// A read-only folder gets no file, not even a temporary, also when the tests run as root (the
// permission bits bind this thread while the scope lives).
TEST(PngWriter, AReadOnlyFolderGetsNoFile) {
    testsupport::ScratchDir dir("png_writer");
    const fs::path locked = dir.path() / "locked";
    fs::create_directories(locked);
    ::chmod(locked.c_str(), 0555);
    const uint8_t pixel[3] = {1, 2, 3};
    const char* error = nullptr;
    int written = -1;
    bool bound = false;
    {
        testsupport::PermissionBoundScope scope;
        bound = scope.active();
        if (bound) written = png_write_rgb_file((locked / "ro.png").c_str(), pixel, 1, 1, &error);
    }
    ::chmod(locked.c_str(), 0755);
    if (!bound) GTEST_SKIP() << "the permission bits cannot be made to bind";
    EXPECT_EQ(written, 0);
    EXPECT_STREQ(error, "cannot open file");
    EXPECT_TRUE(fs::is_empty(locked));
}

// Pictures whose filtered bytes do not fit one chunk (2^31 - 1 bytes) are refused before a byte is
// written or a buffer allocated; a length field that wrapped would make a broken file.
TEST(PngWriter, APictureBeyondOneChunkWritesNothing) {
    testsupport::ScratchDir dir("png_writer");
    const uint8_t pixel[3] = {1, 2, 3};
    // 23,171 rows of 1 + 3 x 30,893 bytes = 2,147,488,280 bytes, just beyond the limit.
    const struct {
        int width, height;
    } sizes[] = {{30893, 23171}, {30000, 30000}, {0x7FFFFFFF, 0x7FFFFFFF}};
    for (const auto& size : sizes) {
        FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(png_write_rgb(file, pixel, size.width, size.height), 0) << size.width << "x" << size.height;
        EXPECT_EQ(std::ftell(file), 0);
        std::fclose(file);
        const char* error = nullptr;
        EXPECT_EQ(png_write_rgb_file(dir.file("huge.png").c_str(), pixel, size.width, size.height, &error), 0);
        EXPECT_STREQ(error, "png encode failed");
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A name already at the temporary path (a link out of the folder, or a file a crashed process with
// the same id left) is neither written through nor removed, and does not block the capture: it is
// written under a fresh temporary name.
TEST(PngWriter, ANamePlantedAtTheTemporaryPathIsPassedOver) {
    testsupport::ScratchDir elsewhere("png_writer_victim");
    const std::string victim = elsewhere.file("victim.txt");
    std::FILE* f = std::fopen(victim.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("keep", f);
    std::fclose(f);
    for (const bool link : {true, false}) {
        testsupport::ScratchDir dir("png_writer");
        const std::string path = dir.file("shot.png");
        const std::string temporary = path + ".psxzorv-" + std::to_string(getpid()) + ".tmp";
        if (link) {
            fs::create_symlink(victim, temporary);
        } else {
            fs::copy_file(victim, temporary);
        }
        const uint8_t pixel[3] = {1, 2, 3};
        const char* error = "unset";
        EXPECT_EQ(png_write_rgb_file(path.c_str(), pixel, 1, 1, &error), 1) << link;
        EXPECT_EQ(error, nullptr) << link;
        int w = 0, h = 0, n = 0;
        stbi_uc* decoded = stbi_load(path.c_str(), &w, &h, &n, 3);
        ASSERT_NE(decoded, nullptr) << link;
        EXPECT_EQ(std::memcmp(decoded, pixel, 3), 0) << link;
        stbi_image_free(decoded);
        EXPECT_EQ(fs::file_size(victim), 4u) << link;
        EXPECT_TRUE(link ? fs::is_symlink(temporary) : fs::file_size(temporary) == 4u) << link << ": what another made is not ours to remove";
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 2)
            << link << ": no temporary of ours is left";
    }
}

}  // namespace

}  // namespace png_writer_test
