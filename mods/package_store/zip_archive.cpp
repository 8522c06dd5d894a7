// The ZIP reader of the package installer.
#include "mods/package_store/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "mods/package_store/package_files.h"
#include "runtime/crc32.h"

namespace PSXZorvV4 {

namespace {

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kDirectorySignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr size_t kEndSize = 22;
constexpr size_t kDirectoryHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kEndScanSpan = 65557;  // the end record and the longest comment

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

bool fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

// Where the end record starts, or -1: at size - 22 when it has no comment, else the last
// signature within reach of the longest comment.
int64_t find_end_record(const std::vector<uint8_t>& bytes) {
    const size_t size = bytes.size();
    if (le32(&bytes[size - kEndSize]) == kEndSignature) return static_cast<int64_t>(size - kEndSize);
    const size_t lowest = size - std::min(size, kEndScanSpan);
    for (size_t at = size - kEndSize; at-- > lowest;)
        if (le32(&bytes[at]) == kEndSignature) return static_cast<int64_t>(at);
    return -1;
}

bool is_symbolic_link(const uint8_t* header) {
    constexpr uint8_t kUnixHost = 3;
    const uint32_t mode = le32(header + 38) >> 16;
    return header[5] == kUnixHost && (mode & 0170000) == 0120000;
}

}  // namespace

namespace {

bool read_directory_entries(const std::vector<uint8_t>& bytes, std::vector<ZipEntry>& entries, std::string* error) {
    const size_t size = bytes.size();
    if (size < kEndSize) return fail(error, "not a ZIP archive");
    const int64_t end = find_end_record(bytes);
    if (end < 0) return fail(error, "ZIP end record is missing");
    const uint8_t* record = &bytes[static_cast<size_t>(end)];
    const uint32_t count = le16(record + 10);
    const uint64_t directory_size = le32(record + 12);
    const uint64_t directory_offset = le32(record + 16);
    if (count > kZipMaxEntries || directory_offset + directory_size > size)
        return fail(error, "ZIP central directory is invalid");
    uint64_t at = directory_offset;
    uint64_t expanded = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < kDirectoryHeaderSize || le32(&bytes[at]) != kDirectorySignature)
            return fail(error, "ZIP entry record is invalid");
        const uint8_t* header = &bytes[at];
        if (le16(header + 8) & 1) return fail(error, "encrypted ZIP entries are not supported");
        ZipEntry entry;
        entry.method = le16(header + 10);
        if (entry.method != 0 && entry.method != 8) return fail(error, "ZIP compression method is not supported");
        const uint64_t name_length = le16(header + 28);
        const uint64_t next = at + kDirectoryHeaderSize + name_length + le16(header + 30) + le16(header + 32);
        if (next > size) return fail(error, "ZIP entry name is truncated");
        entry.name.assign(reinterpret_cast<const char*>(header + kDirectoryHeaderSize), name_length);
        // Archives made on Windows separate folders with backslashes: the path is judged after conversion.
        std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
        entry.directory = !entry.name.empty() && entry.name.back() == '/';
        const std::string bare = entry.directory ? entry.name.substr(0, entry.name.size() - 1) : entry.name;
        if (!safe_archive_name(bare)) return fail(error, "unsafe ZIP path: " + printable_zip_name(entry.name));
        if (is_symbolic_link(header))
            return fail(error, "ZIP symbolic links are not supported: " + printable_zip_name(entry.name));
        entry.crc32 = le32(header + 16);
        entry.compressed_size = le32(header + 20);
        entry.uncompressed_size = le32(header + 24);
        entry.local_header_offset = le32(header + 42);
        expanded += entry.uncompressed_size;
        if (expanded > kZipMaxExpandedBytes) return fail(error, "expanded archive exceeds the size limit");
        // Checked before any output is reserved: a few bytes may not claim hundreds of megabytes.
        if (entry.method == 8 && entry.uncompressed_size > uint64_t(entry.compressed_size) * kDeflateMaxRatio)
            return fail(error, "ZIP entry declares more data than it holds: " + printable_zip_name(entry.name));
        entries.push_back(std::move(entry));
        at = next;
    }
    return true;
}

}  // namespace

std::string printable_zip_name(const std::string& name) {
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        out += escaped;
    }
    return out;
}

// A refused archive leaves no entries behind.
bool read_zip_directory(const std::vector<uint8_t>& bytes, std::vector<ZipEntry>& entries, std::string* error) {
    entries.clear();
    if (read_directory_entries(bytes, entries, error)) return true;
    entries.clear();
    return false;
}

bool read_zip_entry(const std::vector<uint8_t>& bytes, const ZipEntry& entry, std::vector<uint8_t>& out,
                    std::string* error) {
    out.clear();
    const uint64_t size = bytes.size();
    const uint64_t local = entry.local_header_offset;
    if (local + kLocalHeaderSize > size || le32(&bytes[local]) != kLocalSignature)
        return fail(error, "ZIP local entry is invalid");
    const uint64_t data = local + kLocalHeaderSize + le16(&bytes[local + 26]) + le16(&bytes[local + 28]);
    if (data + entry.compressed_size > size) return fail(error, "ZIP entry payload is invalid");
    if (entry.method == 8) {
        if (!inflate_deflate(bytes.data() + data, entry.compressed_size, entry.uncompressed_size, out))
            return fail(error, "cannot inflate ZIP entry: " + printable_zip_name(entry.name));
    } else {
        if (entry.compressed_size != entry.uncompressed_size)
            return fail(error, "stored ZIP entry has inconsistent size");
        out.assign(bytes.begin() + static_cast<std::ptrdiff_t>(data),
                   bytes.begin() + static_cast<std::ptrdiff_t>(data + entry.compressed_size));
    }
    if (crc32_compute(out.data(), out.size()) != entry.crc32)
        return fail(error, "ZIP entry checksum failed: " + printable_zip_name(entry.name));
    return true;
}

bool inflate_deflate(const uint8_t* data, size_t size, size_t expected, std::vector<uint8_t>& out) {
    out.assign(expected, 0);
    // One spare byte: a stream that decodes past `expected` fills it instead of stopping short.
    uint8_t spare = 0;
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = expected ? out.data() : &spare;
    stream.avail_out = static_cast<uInt>(expected);
    int result = inflate(&stream, Z_FINISH);
    if (result != Z_STREAM_END && stream.avail_out == 0) {
        stream.next_out = &spare;
        stream.avail_out = 1;
        result = inflate(&stream, Z_FINISH);
    }
    const bool whole = result == Z_STREAM_END && stream.total_out == expected;
    inflateEnd(&stream);
    if (!whole) out.clear();
    return whole;
}

}  // namespace PSXZorvV4
