// Disc access functions: the drive's only way to a disc image, with what mods add to the disc merged in.
#pragma once

#include <cstdint>

extern "C" {

// A handle is an open disc-image reader; null stands for "no disc" and every function accepts it.
void* iso_open(const char* path);
void iso_close(void* handle);
int iso_source_bin_path(void* handle, char* buffer, uint32_t size);

int iso_read_sector(void* handle, uint32_t lba, uint8_t* buffer, int length);
int iso_read_raw_sector(void* handle, uint32_t lba, uint8_t* buffer, int length);

// The disc's tracks; a mod-appended extent is one more data track after the disc's last.
uint32_t iso_sector_count(void* handle);
int iso_track_count(void* handle);
uint32_t iso_track_start_lba(void* handle, int track);
uint32_t iso_track_pregap_lba(void* handle, int track);
int iso_track_is_audio(void* handle, int track);

// The tracks CD-audio commands see: the mods' CD-audio tracks when there are any.
int iso_cdda_track_count(void* handle);
uint32_t iso_cdda_track_start_lba(void* handle, int track);
uint32_t iso_cdda_track_pregap_lba(void* handle, int track);
int iso_cdda_track_is_audio(void* handle, int track);
uint32_t iso_cdda_sector_count(void* handle);
int iso_read_cdda_sector(void* handle, uint32_t lba, uint8_t* buffer, int length);

int iso_read_subq(void* handle, uint32_t lba, uint8_t* q, int length, int* valid);
int iso_read_cdda_subq(void* handle, uint32_t lba, uint8_t* q, int length, int* valid);

// What the mod runtime adds to the mounted disc, registered by the mod runtime. A null table, or a
// null entry, is a mod runtime that adds nothing.
struct IsoModServices {
    uint32_t (*disc_extent_start)(void);
    uint32_t (*disc_sector_count)(uint32_t stock_count);
    int (*read_disc_extent)(uint32_t lba, int raw, uint8_t* buffer, int length);
    void (*patch_disc_sector)(uint32_t lba, int raw, uint8_t* buffer, int length);
    int (*cdda_track_count)(void);
    uint32_t (*cdda_track_start)(int track);
    int (*read_cdda_sector)(uint32_t lba, uint8_t* buffer, int length, uint32_t* source_lba);
};
void iso_set_mod_services(const IsoModServices* services);

// Host span recording of disc reads, registered by the host; null hooks record nothing.
typedef uint64_t (*IsoSpanBeginFn)(void);
typedef void (*IsoSpanEndFn)(uint16_t kind, uint64_t start, uint32_t detail);
void iso_set_host_span_hooks(IsoSpanBeginFn begin, IsoSpanEndFn end);

}  // extern "C"
