// ZIP archives made byte by byte for the installer tests.
#include "tests/mods/package_store/zip_fixture.h"

#include <zlib.h>

#include <stdexcept>

namespace ziptest {

namespace {

void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void put_text(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

std::string raw_deflate(const std::string& data) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::vector<uint8_t> make_zip(const std::vector<Entry>& entries, const std::string& comment) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> directory;
    for (const Entry& entry : entries) {
        const std::string payload = entry.method == 8 ? raw_deflate(entry.data) : entry.data;
        uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
        if (entry.bad_crc) crc ^= 1;
        const uint32_t size = entry.uncompressed_size.value_or(static_cast<uint32_t>(entry.data.size()));
        const uint32_t offset = static_cast<uint32_t>(out.size());
        put32(out, 0x04034B50);
        put16(out, 20);
        put16(out, entry.flags);
        put16(out, entry.method);
        put32(out, 0);
        put32(out, crc);
        put32(out, static_cast<uint32_t>(payload.size()));
        put32(out, size);
        put16(out, static_cast<uint32_t>(entry.name.size()));
        put16(out, 0);
        put_text(out, entry.name);
        put_text(out, payload);

        put32(directory, 0x02014B50);
        put16(directory, entry.unix_mode ? (3u << 8) | 20 : 20);
        put16(directory, 20);
        put16(directory, entry.flags);
        put16(directory, entry.method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, static_cast<uint32_t>(payload.size()));
        put32(directory, size);
        put16(directory, static_cast<uint32_t>(entry.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, entry.unix_mode << 16);
        put32(directory, offset);
        put_text(directory, entry.name);
    }
    const uint32_t directory_offset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(entries.size()));
    put16(out, static_cast<uint32_t>(entries.size()));
    put32(out, static_cast<uint32_t>(directory.size()));
    put32(out, directory_offset);
    put16(out, static_cast<uint32_t>(comment.size()));
    put_text(out, comment);
    return out;
}

}  // namespace ziptest
