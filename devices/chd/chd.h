// CHD (v5) disc images: open, header, metadata and hunk reads.
#pragma once

#include <cstdint>

extern "C" {

typedef struct chd_file chd_file;

typedef enum chd_error {
    CHDERR_NONE = 0,
    CHDERR_NO_INTERFACE = 1,
    CHDERR_OUT_OF_MEMORY = 2,
    CHDERR_INVALID_FILE = 3,
    CHDERR_INVALID_PARAMETER = 4,
    CHDERR_INVALID_DATA = 5,
    CHDERR_FILE_NOT_FOUND = 6,
    CHDERR_REQUIRES_PARENT = 7,
    CHDERR_FILE_NOT_WRITEABLE = 8,
    CHDERR_READ_ERROR = 9,
    CHDERR_WRITE_ERROR = 10,
    CHDERR_CODEC_ERROR = 11,
    CHDERR_INVALID_PARENT = 12,
    CHDERR_HUNK_OUT_OF_RANGE = 13,
    CHDERR_DECOMPRESSION_ERROR = 14,
    CHDERR_COMPRESSION_ERROR = 15,
    CHDERR_CANT_CREATE_FILE = 16,
    CHDERR_CANT_VERIFY = 17,
    CHDERR_NOT_SUPPORTED = 18,
    CHDERR_METADATA_NOT_FOUND = 19,
    CHDERR_INVALID_METADATA_SIZE = 20,
    CHDERR_UNSUPPORTED_VERSION = 21,
} chd_error;

enum { CHD_OPEN_READ = 1 };

#define CHD_MAKE_TAG(a, b, c, d) \
    ((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d)))
#define CDROM_TRACK_METADATA_TAG CHD_MAKE_TAG('C', 'H', 'T', 'R')
#define CDROM_TRACK_METADATA2_TAG CHD_MAKE_TAG('C', 'H', 'T', '2')

// The v5 header fields a reader needs.
struct chd_header {
    uint32_t length;         // header length in bytes (124 for v5)
    uint32_t version;        // 5
    uint32_t compression[4]; // codec tags, 0 = none
    uint32_t hunkbytes;      // bytes per hunk
    uint32_t totalhunks;
    uint32_t unitbytes;      // bytes per unit (2448 for CD: 2352 sector + 96 subcode)
    uint64_t logicalbytes;
    uint64_t mapoffset;
    uint64_t metaoffset;
    uint64_t unitcount;
    uint8_t sha1[20];
    uint8_t rawsha1[20];
    uint8_t parentsha1[20];
};

// Opens a CHD read-only; parent images are not supported (parent must be null).
chd_error chd_open(const char* filename, int mode, chd_file* parent, chd_file** chd);
// The parsed header, or null for a null handle.
const chd_header* chd_get_header(chd_file* chd);
// Copies the searchindex-th metadata entry with the given tag into output (at most outputlen bytes).
chd_error chd_get_metadata(chd_file* chd, uint32_t searchtag, uint32_t searchindex, void* output,
                           uint32_t outputlen, uint32_t* resultlen, uint32_t* resulttag,
                           uint8_t* resultflags);
// Decompresses one whole hunk (hunkbytes bytes) into buffer.
chd_error chd_read(chd_file* chd, uint32_t hunknum, void* buffer);
void chd_close(chd_file* chd);
// A short English text for an error code.
const char* chd_error_string(chd_error err);

}  // extern "C"
