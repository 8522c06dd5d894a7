// PNG writer: 8-bit RGB images with stored deflate blocks, behind every image the debug server writes.
#include "debug/png_writer.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kStoredBlock = 65535;

const uint32_t* crc_table() {
    static uint32_t table[256];
    static const bool built = [] {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return true;
    }();
    (void)built;
    return table;
}

uint32_t crc_update(uint32_t crc, const uint8_t* data, size_t length) {
    const uint32_t* table = crc_table();
    for (size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t adler32(const uint8_t* data, size_t length) {
    uint32_t a = 1, b = 0;
    while (length > 0) {
        const size_t run = length < 5552 ? length : 5552;  // sums stay below 2^32 before reducing
        for (size_t i = 0; i < run; ++i) {
            a += data[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        data += run;
        length -= run;
    }
    return b << 16 | a;
}

void put_be32(uint8_t* out, uint32_t value) {
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

}  // namespace

extern "C" void png_chunk(FILE* file, const char type[4], const uint8_t* data, size_t length) {
    uint8_t head[8];
    put_be32(head, uint32_t(length));
    std::memcpy(head + 4, type, 4);
    uint32_t crc = crc_update(0xFFFFFFFFu, head + 4, 4);
    if (length > 0) crc = crc_update(crc, data, length);
    uint8_t tail[4];
    put_be32(tail, crc ^ 0xFFFFFFFFu);
    std::fwrite(head, 1, sizeof head, file);
    if (length > 0) std::fwrite(data, 1, length, file);
    std::fwrite(tail, 1, sizeof tail, file);
}

extern "C" int png_write_rgb(FILE* file, const uint8_t* rgb, int width, int height) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::fwrite(kSignature, 1, sizeof kSignature, file);
    uint8_t ihdr[13];
    put_be32(ihdr, uint32_t(width));
    put_be32(ihdr + 4, uint32_t(height));
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 2;  // RGB
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    png_chunk(file, "IHDR", ihdr, sizeof ihdr);

    const size_t row = size_t(width) * 3;
    const size_t raw_size = (row + 1) * size_t(height);
    const size_t blocks = raw_size == 0 ? 1 : (raw_size + kStoredBlock - 1) / kStoredBlock;
    const size_t stream_size = 2 + blocks * 5 + raw_size + 4;
    uint8_t* raw = static_cast<uint8_t*>(std::malloc(raw_size > 0 ? raw_size : 1));
    uint8_t* stream = static_cast<uint8_t*>(std::malloc(stream_size));
    if (raw == nullptr || stream == nullptr) {
        std::free(raw);
        std::free(stream);
        return 0;
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* line = raw + size_t(y) * (row + 1);
        line[0] = 0;  // filter: none
        std::memcpy(line + 1, rgb + size_t(y) * row, row);
    }
    size_t at = 0;
    stream[at++] = 0x78;
    stream[at++] = 0x01;
    size_t done = 0;
    for (size_t b = 0; b < blocks; ++b) {
        const size_t length = raw_size - done < kStoredBlock ? raw_size - done : kStoredBlock;
        stream[at++] = b + 1 == blocks ? 1 : 0;
        stream[at++] = uint8_t(length);
        stream[at++] = uint8_t(length >> 8);
        stream[at++] = uint8_t(~length);
        stream[at++] = uint8_t(~length >> 8);
        std::memcpy(stream + at, raw + done, length);
        at += length;
        done += length;
    }
    put_be32(stream + at, adler32(raw, raw_size));
    at += 4;
    png_chunk(file, "IDAT", stream, at);
    png_chunk(file, "IEND", nullptr, 0);
    std::free(raw);
    std::free(stream);
    return std::ferror(file) ? 0 : 1;
}
