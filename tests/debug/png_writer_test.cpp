// The PNG writer: chunks with valid CRCs, a zlib stream of stored blocks that zlib inflates back
// to the filtered rows.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "debug/png_writer.h"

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

TEST(DebugPngWriter, OnePixelDecodes) {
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

TEST(DebugPngWriter, StoredBlocksSplitAt65535Bytes) {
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

TEST(DebugPngWriter, StreamErrorIsReported) {
    FILE* file = std::fopen("/dev/full", "wb");
    if (file == nullptr) GTEST_SKIP() << "no /dev/full";
    std::setvbuf(file, nullptr, _IONBF, 0);
    const uint8_t pixel[3] = {1, 2, 3};
    EXPECT_EQ(png_write_rgb(file, pixel, 1, 1), 0);
    std::fclose(file);
}

}  // namespace
