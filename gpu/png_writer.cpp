// PNG writer: the whole file is laid out in memory first, so a shortage of memory writes nothing.
#include "gpu/png_writer.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "runtime/atomic_write.h"
#include "runtime/crc32.h"

namespace {

constexpr size_t kStoredBlock = 65535;
// A chunk's length field holds at most 2^31 - 1 (PNG's limit), so larger pictures are refused.
constexpr size_t kChunkLimit = 0x7FFFFFFF;
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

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

// Lays out one chunk at `out` (12 + length bytes); returns the end.
uint8_t* put_chunk(uint8_t* out, const char type[4], const uint8_t* data, size_t length) {
    put_be32(out, uint32_t(length));
    std::memcpy(out + 4, type, 4);
    if (length > 0) std::memcpy(out + 8, data, length);
    put_be32(out + 8 + length, crc32_compute(out + 4, 4 + length));
    return out + 12 + length;
}

// The whole PNG file of the picture in one allocation (freed by the caller), or null when the
// size is not positive, the pixels do not fit one IDAT chunk or memory ran out.
uint8_t* encode(const uint8_t* rgb, int width, int height, size_t* size) {
    if (rgb == nullptr || width <= 0 || height <= 0) return nullptr;
    const size_t row = size_t(width) * 3;
    const size_t raw_size = (row + 1) * size_t(height);
    const size_t blocks = (raw_size + kStoredBlock - 1) / kStoredBlock;
    const size_t stream_size = 2 + blocks * 5 + raw_size + 4;
    if (stream_size > kChunkLimit) return nullptr;
    const size_t file_size = sizeof kSignature + (12 + 13) + (12 + stream_size) + 12;
    uint8_t* raw = static_cast<uint8_t*>(std::malloc(raw_size));
    uint8_t* file = static_cast<uint8_t*>(std::malloc(file_size));
    if (raw == nullptr || file == nullptr) {
        std::free(raw);
        std::free(file);
        return nullptr;
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* line = raw + size_t(y) * (row + 1);
        line[0] = 0;  // filter: none
        std::memcpy(line + 1, rgb + size_t(y) * row, row);
    }
    uint8_t* at = file;
    std::memcpy(at, kSignature, sizeof kSignature);
    at += sizeof kSignature;
    uint8_t ihdr[13];
    put_be32(ihdr, uint32_t(width));
    put_be32(ihdr + 4, uint32_t(height));
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 2;  // RGB
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    at = put_chunk(at, "IHDR", ihdr, sizeof ihdr);

    // The IDAT chunk's zlib stream is built in place, then framed.
    uint8_t* stream = at + 8;
    size_t s = 0;
    stream[s++] = 0x78;
    stream[s++] = 0x01;
    size_t done = 0;
    for (size_t b = 0; b < blocks; ++b) {
        const size_t length = raw_size - done < kStoredBlock ? raw_size - done : kStoredBlock;
        stream[s++] = b + 1 == blocks ? 1 : 0;
        stream[s++] = uint8_t(length);
        stream[s++] = uint8_t(length >> 8);
        stream[s++] = uint8_t(~length);
        stream[s++] = uint8_t(~length >> 8);
        std::memcpy(stream + s, raw + done, length);
        s += length;
        done += length;
    }
    put_be32(stream + s, adler32(raw, raw_size));
    s += 4;
    std::free(raw);
    put_be32(at, uint32_t(s));
    std::memcpy(at + 4, "IDAT", 4);
    put_be32(at + 8 + s, crc32_compute(at + 4, 4 + s));
    at += 12 + s;
    at = put_chunk(at, "IEND", nullptr, 0);
    *size = size_t(at - file);
    return file;
}

}  // namespace

extern "C" void png_chunk(FILE* file, const char type[4], const uint8_t* data, size_t length) {
    uint8_t head[8];
    put_be32(head, uint32_t(length));
    std::memcpy(head + 4, type, 4);
    uint32_t crc = crc32_update(0xFFFFFFFFu, head + 4, 4);
    if (length > 0) crc = crc32_update(crc, data, length);
    uint8_t tail[4];
    put_be32(tail, crc ^ 0xFFFFFFFFu);
    std::fwrite(head, 1, sizeof head, file);
    if (length > 0) std::fwrite(data, 1, length, file);
    std::fwrite(tail, 1, sizeof tail, file);
}

extern "C" int png_write_rgb(FILE* file, const uint8_t* rgb, int width, int height) {
    size_t size = 0;
    uint8_t* png = encode(rgb, width, height, &size);
    if (png == nullptr) return 0;
    const bool written = std::fwrite(png, 1, size, file) == size;
    std::free(png);
    return written && std::ferror(file) == 0 ? 1 : 0;
}

extern "C" int png_write_rgb_file(const char* path, const uint8_t* rgb, int width, int height, const char** error) {
    const char* reason = nullptr;
    size_t size = 0;
    uint8_t* png = nullptr;
    if (path == nullptr || path[0] == '\0') {
        reason = "cannot open file";
    } else if ((png = encode(rgb, width, height, &size)) == nullptr) {
        reason = "png encode failed";
    } else {
        // Written beside the destination under a temporary name and renamed into place, so a
        // failed write leaves no file and an earlier file of that name stays.
        // A name planted there beforehand (a link out of the folder among them) is not written through.
        std::string temporary;
        const int fd = open_fresh_temporary(path, 0644, &temporary);
        FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (file == nullptr) {
            if (fd >= 0) {
                ::close(fd);
                std::remove(temporary.c_str());
            }
            reason = "cannot open file";
        } else {
            bool written = !atomic_write_faulted(path) && std::fwrite(png, 1, size, file) == size;
            written = file_flush_to_disk(file) == 1 && written;
            written = std::fclose(file) == 0 && written;
            if (!written) {
                reason = "png encode failed";
            } else if (std::rename(temporary.c_str(), path) != 0) {
                reason = "cannot open file";
            }
            if (reason != nullptr) std::remove(temporary.c_str());
        }
    }
    std::free(png);
    if (error != nullptr) *error = reason;
    return reason == nullptr ? 1 : 0;
}
