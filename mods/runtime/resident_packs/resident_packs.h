// Resident disc-file packs: the plugin interface that prepares packs of disc files, looks their
// bytes up, serves CD-ROM reads from them and records what it served.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct PSXResidentPack PSXResidentPack;
typedef struct PSXResidentSink PSXResidentSink;

// Called once per file while a pack is built; 0 fails the preparation.
typedef int32_t (*PSXResidentDeriveFn)(PSXResidentSink* sink, uint32_t file_index, const uint8_t* bytes,
                                       uint32_t stored, uint32_t stock, void* user);

struct PSXResidentFileSpec {
    const char* path;
    uint32_t expected_size;    // 0: any size
    const char* stock_sha256;  // 64 lowercase hex digits over the stock file's whole sectors, or null
};

struct PSXResidentSpec {
    uint32_t struct_size;
    const char* title;
    const char* format;
    const PSXResidentFileSpec* files;
    uint32_t file_count;
    uint32_t require_stock;
    uint32_t max_file_bytes;  // 0: the user data of an 80-minute disc
    PSXResidentDeriveFn derive;
    void* user;
    uint32_t keep;  // cache files of this format to keep; 0: 3
};

static_assert(sizeof(PSXResidentFileSpec) == 24);
static_assert(offsetof(PSXResidentFileSpec, stock_sha256) == 16);
static_assert(sizeof(PSXResidentSpec) == 72);
static_assert(offsetof(PSXResidentSpec, file_count) == 32);
static_assert(offsetof(PSXResidentSpec, max_file_bytes) == 40);
static_assert(offsetof(PSXResidentSpec, derive) == 48);
static_assert(offsetof(PSXResidentSpec, keep) == 64);

struct PSXResidentRange {
    uint32_t start;
    uint32_t end;  // exclusive
};

// The pack of (title, format), loaded from its cache file or built from the effective disc; null on
// failure (the registry keeps the reason). A pack this replaces stays readable until the next
// session start.
PSXResidentPack* psx_resident_prepare(const PSXResidentSpec* spec);
// During `derive` only: adds a blob derived from file `file_index`.
int psx_resident_emit(PSXResidentSink* sink, uint32_t file_index, uint32_t tag, const uint8_t* meta,
                      const uint8_t* bytes, uint32_t length);

uint32_t psx_resident_file_count(const PSXResidentPack* pack);
// The file's bytes, whole sectors (`stored` of them, `size` meaningful).
const uint8_t* psx_resident_file(const PSXResidentPack* pack, uint32_t index, uint32_t* size, uint32_t* stored);
uint32_t psx_resident_file_lba(const PSXResidentPack* pack, uint32_t index);
uint32_t psx_resident_file_stock(const PSXResidentPack* pack, uint32_t index);
uint32_t psx_resident_modified_files(const PSXResidentPack* pack);
// The bytes of sector `lba` when a file holds it with at least `length` bytes from its start.
const uint8_t* psx_resident_find_lba(const PSXResidentPack* pack, uint32_t lba, uint32_t length,
                                     uint32_t* file_index);
uint32_t psx_resident_derived_count(const PSXResidentPack* pack);
const uint8_t* psx_resident_derived(const PSXResidentPack* pack, uint32_t index, uint32_t* file, uint32_t* tag,
                                    uint8_t* meta, uint32_t* length);
int psx_resident_guest_ranges_match(const PSXResidentRange* ranges, uint32_t count, const char* sha256);

// Completes the drive's current read of `count` sectors from `lba` with `bytes`, copied to `address`.
int psx_mod_resident_cd_read(uint32_t address, const uint8_t* bytes, uint32_t lba, uint32_t count);
// Delivers 2,048 bytes as the drive's next sector at `lba`.
int psx_mod_resident_cd_sector(uint32_t lba, const uint8_t* bytes);

// Records one served or passed read; `op` is kept by reference and must live for the run.
void psx_resident_record(const char* op, int32_t file, uint32_t lba, uint32_t bytes, int served);
// 1 with the text in `buffer` when it fits (length below `size`), else 0 and nothing written.
int psx_resident_status_json(char* buffer, size_t size);
int psx_resident_events_json(char* buffer, size_t size, uint64_t frame_lo, uint64_t frame_hi, uint32_t max_entries);

}  // extern "C"

namespace PSXZorvV4 {

// Session start: frees the packs that preparations replaced during the last session.
void resident_packs_session_reset();
// Tests only: an empty registry and event ring.
void resident_packs_clear_for_tests();

}  // namespace PSXZorvV4
