// CHD (v5) disc images: open, header, metadata and hunk reads.
#include "devices/chd/chd.h"

#include "devices/chd/chd_codecs.h"
#include "devices/chd/chd_map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kHeaderBytes = 124;
constexpr uint32_t kMaxHunkBytes = 16u << 20;  // larger hunks only come from damaged headers
// This reader serves CD images: every frame an MSF address can name, plus the padding of 99 tracks
// to four frames each. More data than that, or more hunks even at one frame per hunk, is no CD;
// refusing it bounds the map decoded before its CRC is checked and every walk over the frames.
constexpr uint64_t kMaxCdFrames = 100 * 60 * 75 + 99 * 3;
constexpr uint64_t kCdFrameBytes = 2448;
constexpr uint32_t kMetaHeaderBytes = 16;

struct MetaEntry {
    uint32_t tag;
    uint8_t flags;
    uint32_t length;
    uint64_t data_offset;
};

uint64_t be(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

struct chd_file {
    int fd = -1;
    uint64_t file_size = 0;
    chd_header header{};
    std::vector<chd_map::Entry> map;
    std::unique_ptr<chd_codecs::Decoder> decoders[4];
    std::vector<MetaEntry> metadata;
    std::vector<uint8_t> compressed;

    ~chd_file() {
        if (fd >= 0) close(fd);
    }

    // Reads exactly `length` bytes at `offset`; false when the file is shorter or a read fails.
    bool read_at(uint64_t offset, void* out, uint64_t length) const {
        if (offset > file_size || length > file_size - offset) return false;
        auto* p = static_cast<uint8_t*>(out);
        while (length > 0) {
            const ssize_t n = pread(fd, p, size_t(length), off_t(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            offset += uint64_t(n);
            length -= uint64_t(n);
        }
        return true;
    }
};

namespace {

chd_error parse_header(chd_file& f) {
    uint8_t raw[kHeaderBytes];
    if (f.file_size < 16 || !f.read_at(0, raw, 16)) return CHDERR_INVALID_FILE;
    if (std::memcmp(raw, "MComprHD", 8) != 0) return CHDERR_INVALID_FILE;
    chd_header& h = f.header;
    h.length = uint32_t(be(raw + 8, 4));
    h.version = uint32_t(be(raw + 12, 4));
    if (h.version != 5) return CHDERR_UNSUPPORTED_VERSION;
    if (h.length != kHeaderBytes || !f.read_at(0, raw, kHeaderBytes)) return CHDERR_INVALID_FILE;
    for (int i = 0; i < 4; ++i) h.compression[i] = uint32_t(be(raw + 16 + 4 * i, 4));
    h.logicalbytes = be(raw + 32, 8);
    h.mapoffset = be(raw + 40, 8);
    h.metaoffset = be(raw + 48, 8);
    h.hunkbytes = uint32_t(be(raw + 56, 4));
    h.unitbytes = uint32_t(be(raw + 60, 4));
    std::memcpy(h.rawsha1, raw + 64, 20);
    std::memcpy(h.sha1, raw + 84, 20);
    std::memcpy(h.parentsha1, raw + 104, 20);
    if (h.hunkbytes == 0 || h.hunkbytes > kMaxHunkBytes || h.unitbytes == 0 || h.unitbytes > h.hunkbytes)
        return CHDERR_INVALID_FILE;
    const uint64_t hunks = h.logicalbytes / h.hunkbytes + (h.logicalbytes % h.hunkbytes != 0);
    if (h.logicalbytes > kMaxCdFrames * kCdFrameBytes || hunks > kMaxCdFrames) return CHDERR_INVALID_FILE;
    h.totalhunks = uint32_t(hunks);
    h.unitcount = h.logicalbytes / h.unitbytes + (h.logicalbytes % h.unitbytes != 0);
    for (uint8_t b : h.parentsha1)
        if (b != 0) return CHDERR_REQUIRES_PARENT;
    return CHDERR_NONE;
}

chd_error load_map(chd_file& f) {
    const chd_header& h = f.header;
    if (h.compression[0] == 0) {
        const uint64_t bytes = uint64_t(h.totalhunks) * 4;
        if (bytes > f.file_size) return CHDERR_INVALID_FILE;
        std::vector<uint8_t> raw(static_cast<size_t>(bytes));
        if (!f.read_at(h.mapoffset, raw.data(), bytes)) return CHDERR_INVALID_FILE;
        chd_map::decode_uncompressed(raw.data(), h.totalhunks, h.hunkbytes, f.map);
        return CHDERR_NONE;
    }
    uint8_t map_header[16];
    if (!f.read_at(h.mapoffset, map_header, sizeof map_header)) return CHDERR_INVALID_FILE;
    const uint64_t map_bytes = be(map_header, 4);
    // Every type code takes at least one bit and covers at most 274 hunks (a long run).
    if (map_bytes > f.file_size || uint64_t(h.totalhunks) > map_bytes * 8 * 274) return CHDERR_INVALID_FILE;
    std::vector<uint8_t> raw(static_cast<size_t>(map_bytes));
    if (!f.read_at(h.mapoffset + sizeof map_header, raw.data(), map_bytes)) return CHDERR_INVALID_FILE;
    return chd_map::decode_compressed(map_header, raw.data(), raw.size(), h.totalhunks, h.hunkbytes, h.unitbytes,
                                      f.map);
}

chd_error load_metadata(chd_file& f) {
    uint64_t offset = f.header.metaoffset;
    // Each entry takes at least its header, so a longer chain must loop.
    const uint64_t max_entries = f.file_size / kMetaHeaderBytes;
    while (offset != 0) {
        uint8_t raw[kMetaHeaderBytes];
        if (f.metadata.size() >= max_entries || !f.read_at(offset, raw, sizeof raw)) return CHDERR_INVALID_FILE;
        const MetaEntry e{uint32_t(be(raw, 4)), raw[4], uint32_t(be(raw + 5, 3)), offset + kMetaHeaderBytes};
        if (e.data_offset > f.file_size || e.length > f.file_size - e.data_offset) return CHDERR_INVALID_FILE;
        f.metadata.push_back(e);
        offset = be(raw + 8, 8);
    }
    return CHDERR_NONE;
}

chd_error open_file(const char* filename, chd_file& f) {
    f.fd = open(filename, O_RDONLY | O_CLOEXEC);
    if (f.fd < 0) return errno == ENOENT || errno == ENOTDIR ? CHDERR_FILE_NOT_FOUND : CHDERR_READ_ERROR;
    struct stat st{};
    if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return CHDERR_INVALID_FILE;
    f.file_size = uint64_t(st.st_size);
    chd_error err = parse_header(f);
    if (err != CHDERR_NONE) return err;
    for (int i = 0; i < 4; ++i) {
        if (f.header.compression[i] == 0) continue;
        f.decoders[i] = chd_codecs::make_decoder(f.header.compression[i]);
        if (!f.decoders[i]) return CHDERR_CODEC_ERROR;
    }
    err = load_map(f);
    if (err != CHDERR_NONE) return err;
    return load_metadata(f);
}

}  // namespace

extern "C" {

chd_error chd_open(const char* filename, int mode, chd_file* parent, chd_file** chd) {
    if (chd) *chd = nullptr;
    if (!filename || !chd || mode != CHD_OPEN_READ || parent) return CHDERR_INVALID_PARAMETER;
    auto* f = new (std::nothrow) chd_file;
    if (!f) return CHDERR_OUT_OF_MEMORY;
    chd_error err;
    try {
        err = open_file(filename, *f);
    } catch (const std::bad_alloc&) {
        err = CHDERR_OUT_OF_MEMORY;
    }
    if (err != CHDERR_NONE) {
        delete f;
        return err;
    }
    *chd = f;
    return CHDERR_NONE;
}

const chd_header* chd_get_header(chd_file* chd) { return chd ? &chd->header : nullptr; }

chd_error chd_get_metadata(chd_file* chd, uint32_t searchtag, uint32_t searchindex, void* output,
                           uint32_t outputlen, uint32_t* resultlen, uint32_t* resulttag, uint8_t* resultflags) {
    if (!chd) return CHDERR_INVALID_PARAMETER;
    for (const MetaEntry& e : chd->metadata) {
        // Tag 0 matches every entry.
        if (searchtag != 0 && e.tag != searchtag) continue;
        if (searchindex-- != 0) continue;
        const uint32_t n = e.length < outputlen ? e.length : outputlen;
        if (output && n > 0 && !chd->read_at(e.data_offset, output, n)) return CHDERR_READ_ERROR;
        if (resultlen) *resultlen = e.length;
        if (resulttag) *resulttag = e.tag;
        if (resultflags) *resultflags = e.flags;
        return CHDERR_NONE;
    }
    return CHDERR_METADATA_NOT_FOUND;
}

chd_error chd_read(chd_file* chd, uint32_t hunknum, void* buffer) {
    if (!chd || !buffer) return CHDERR_INVALID_PARAMETER;
    const chd_header& h = chd->header;
    if (hunknum >= h.totalhunks) return CHDERR_HUNK_OUT_OF_RANGE;
    // A self reference names an earlier hunk with the same data; following only backward
    // references cannot loop.
    const chd_map::Entry* e = &chd->map[hunknum];
    for (uint32_t at = hunknum; e->type == chd_map::kSelf; e = &chd->map[at]) {
        if (e->offset >= at) return CHDERR_INVALID_DATA;
        at = uint32_t(e->offset);
    }
    auto* out = static_cast<uint8_t*>(buffer);
    switch (e->type) {
    case chd_map::kZero:
        std::memset(out, 0, h.hunkbytes);
        return CHDERR_NONE;
    case chd_map::kParent:
        return CHDERR_REQUIRES_PARENT;
    case chd_map::kUncompressed:
        if (!chd->read_at(e->offset, out, h.hunkbytes)) return CHDERR_READ_ERROR;
        break;
    default: {
        chd_codecs::Decoder* dec = chd->decoders[e->type].get();
        if (!dec) return CHDERR_INVALID_DATA;
        if (e->length > chd->file_size) return CHDERR_READ_ERROR;
        try {
            chd->compressed.resize(e->length);
        } catch (const std::bad_alloc&) {
            return CHDERR_OUT_OF_MEMORY;
        }
        if (!chd->read_at(e->offset, chd->compressed.data(), e->length)) return CHDERR_READ_ERROR;
        if (!dec->decompress(chd->compressed.data(), e->length, out, h.hunkbytes))
            return CHDERR_DECOMPRESSION_ERROR;
        break;
    }
    }
    if (e->has_crc && chd_map::crc16(out, h.hunkbytes) != e->crc) return CHDERR_DECOMPRESSION_ERROR;
    return CHDERR_NONE;
}

void chd_close(chd_file* chd) { delete chd; }

const char* chd_error_string(chd_error err) {
    switch (err) {
    case CHDERR_NONE: return "no error";
    case CHDERR_NO_INTERFACE: return "no drive interface";
    case CHDERR_OUT_OF_MEMORY: return "out of memory";
    case CHDERR_INVALID_FILE: return "invalid file";
    case CHDERR_INVALID_PARAMETER: return "invalid parameter";
    case CHDERR_INVALID_DATA: return "invalid data";
    case CHDERR_FILE_NOT_FOUND: return "file not found";
    case CHDERR_REQUIRES_PARENT: return "requires parent";
    case CHDERR_FILE_NOT_WRITEABLE: return "file not writeable";
    case CHDERR_READ_ERROR: return "read error";
    case CHDERR_WRITE_ERROR: return "write error";
    case CHDERR_CODEC_ERROR: return "codec error";
    case CHDERR_INVALID_PARENT: return "invalid parent";
    case CHDERR_HUNK_OUT_OF_RANGE: return "hunk out of range";
    case CHDERR_DECOMPRESSION_ERROR: return "decompression error";
    case CHDERR_COMPRESSION_ERROR: return "compression error";
    case CHDERR_CANT_CREATE_FILE: return "can't create file";
    case CHDERR_CANT_VERIFY: return "can't verify file";
    case CHDERR_NOT_SUPPORTED: return "operation not supported";
    case CHDERR_METADATA_NOT_FOUND: return "can't find metadata";
    case CHDERR_INVALID_METADATA_SIZE: return "invalid metadata size";
    case CHDERR_UNSUPPORTED_VERSION: return "unsupported CHD version";
    }
    return "undocumented error";
}

}  // extern "C"
