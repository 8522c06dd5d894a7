// Overlay unit cache: the unit interface constants, unit file names, the folder scan, the cache
// index and the ABI preflight of each folder.
#pragma once

#include <cstdint>
#include <string>

extern "C" {

enum {
    OVERLAY_ABI_TAG = 37,
    OVERLAY_CODEGEN_VER = 19,
    OVERLAY_FLAVOUR = 0,
    OVERLAY_CACHE_IDX_CAP = 4096,
    OVERLAY_PATH_CAP = 768,
};
#define OVERLAY_CODEGEN_HASH 0x68AD6057u

int overlay_loader_abi_tag(void);
int overlay_loader_codegen_ver(void);

// One unit file found by the folder scan.
struct PsxOverlayCacheDirEntry {
    char name[40];
    char path[OVERLAY_PATH_CAP];
    uint32_t region;
    uint32_t region_crc;
    int64_t mtime;
};
typedef int (*PsxOverlayCacheDirFn)(const PsxOverlayCacheDirEntry* entry, void* user);

// 1 when `name` is "RRRRRRRR_CCCCCCCC.so" or "RRRRRRRR_CCCCCCCC_XXXXXXXX.so" (hex of either case).
int psx_overlay_cache_name_parse(const char* name, uint32_t* region, uint32_t* crc);
// Calls `callback` for every regular file of `folder` with a unit name; symbolic links are never
// followed, neither the folder itself nor its entries. A non-zero callback result stops the scan.
// Returns the number of records passed (with a null callback, of such files); 0 without the folder.
int psx_overlay_posix_scan_cache_dir(const char* folder, PsxOverlayCacheDirFn callback, void* user);
// 1 when `tier_folder` holds a "cg..." folder other than `tag` with at least one unit file; its
// name goes into `out`.
int psx_overlay_posix_find_other_cache_tag(const char* tier_folder, const char* tag, char* out, int out_size);
// dlopen with local, immediate binding; on failure the reason goes into `error`.
void* psx_overlay_posix_library_open(const char* path, char* error, int error_size);
void* psx_overlay_posix_library_symbol(void* handle, const char* name);
// The "func_%08X" export of `address`.
void* psx_overlay_posix_library_entry(void* handle, uint32_t address);
void psx_overlay_posix_library_close(void* handle);

// Units rejected for their ABI since start-up.
int overlay_loader_abi_rejected(void);

}  // extern "C"

// One indexed unit file.
struct OverlayCacheEntry {
    uint32_t region;
    uint32_t region_crc;
    uint32_t segment;
    int64_t mtime;
    int32_t manifest_entries;
    int32_t indexed_entries;
    uint8_t tier;
    uint8_t manifest_ok;
    uint8_t load_failed;
    int32_t bios_resident;
    int32_t suppressed;
    int32_t loaded_check_stamp;
    int32_t loaded_check_result;
    char path[OVERLAY_PATH_CAP];
};

// Empties the index and the counters and keeps the root (at most 511 characters), the title (at
// most 63) and the title's code-generation configuration hash for the scans.
void overlay_cache_configure(const char* root, const char* title, uint32_t config_hash);
// A unit refused at load for its ABI joins the rejection count.
void overlay_cache_note_abi_rejected(void);
// Scans both tiers' folders, adding files not indexed yet that the product's user may trust (any
// other is refused with a line naming it and why), preflights each folder, and reports a cache
// written under another tag when the index stays empty. Nothing of any unit runs.
void overlay_cache_scan(void);
// The cache tag of this runtime for the configured title ("cg19_68ad6057_gc%08x_f0").
void overlay_cache_tag(char* out, int size);
// The segment a unit folder gives its files: 0 for "seg-kuseg", 0xA0000000 for "seg-kseg1", else
// 0x80000000.
uint32_t overlay_cache_segment_of_path(const char* path);
int overlay_cache_count(void);
OverlayCacheEntry* overlay_cache_entry(int index);
// The index of `path`, or -1.
int overlay_cache_find(const char* path);
const char* overlay_cache_root(void);
// Records `line` (a unit refused before any of its code ran, naming the file and why) as the last
// message and prints it on standard error.
void overlay_unit_refusal(const std::string& line);
