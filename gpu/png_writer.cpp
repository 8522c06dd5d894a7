// PNG writer: the signature and the header chunk, then the zlib stream of the filtered rows, each
// chunk written through png_chunk.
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

// The zlib stream of the picture's filtered rows in stored blocks, in one allocation (freed by the
// caller), or null when memory ran out.
uint8_t* zlib_stream(const uint8_t* rgb, int width, int height, size_t raw_size, size_t blocks, size_t* size) {
    const size_t row = size_t(width) * 3;
    uint8_t* raw = static_cast<uint8_t*>(std::malloc(raw_size));
    uint8_t* stream = static_cast<uint8_t*>(std::malloc(2 + blocks * 5 + raw_size + 4));
    if (raw == nullptr || stream == nullptr) {
        std::free(raw);
        std::free(stream);
        return nullptr;
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* line = raw + size_t(y) * (row + 1);
        line[0] = 0;  // filter: none
        std::memcpy(line + 1, rgb + size_t(y) * row, row);
    }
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
    std::free(raw);
    *size = s + 4;
    return stream;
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
    if (file == nullptr || rgb == nullptr || width <= 0 || height <= 0) return 0;
    const size_t raw_size = (size_t(width) * 3 + 1) * size_t(height);
    const size_t blocks = (raw_size + kStoredBlock - 1) / kStoredBlock;
    if (2 + blocks * 5 + raw_size + 4 > kChunkLimit) return 0;
    std::fwrite(kSignature, 1, sizeof kSignature, file);
    uint8_t ihdr[13];
    put_be32(ihdr, uint32_t(width));
    put_be32(ihdr + 4, uint32_t(height));
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 2;  // RGB
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    png_chunk(file, "IHDR", ihdr, sizeof ihdr);
    size_t size = 0;
    uint8_t* stream = zlib_stream(rgb, width, height, raw_size, blocks, &size);
    if (stream == nullptr) return 0;  // the caller keeps the signature and header written so far
    png_chunk(file, "IDAT", stream, size);
    std::free(stream);
    png_chunk(file, "IEND", nullptr, 0);
    return std::ferror(file) == 0 ? 1 : 0;
}

extern "C" int png_write_rgb_file(const char* path, const uint8_t* rgb, int width, int height, const char** error) {
    const char* reason = nullptr;
    if (path == nullptr || path[0] == '\0') {
        reason = "cannot open file";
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
            bool written = !atomic_write_faulted(path) && png_write_rgb(file, rgb, width, height) == 1;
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
    if (error != nullptr) *error = reason;
    return reason == nullptr ? 1 : 0;
}
