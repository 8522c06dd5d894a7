// What plugins add to the committed disc during activation: appended extents and CD-audio tracks,
// and the sector patching that lays the plan's byte changes over every sector read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devices/cdrom/iso_reader.h"

extern "C" {

// One added CD-audio track: PCM sectors of a resource (disc_track 0) or a track of the disc
// (resource null, offset and sector_count 0).
struct DEZEvuCddaTrackSource {
    const char* resource;
    uint64_t offset;
    uint32_t sector_count;
    uint32_t disc_track;
};
static_assert(sizeof(DEZEvuCddaTrackSource) == 24);
static_assert(offsetof(DEZEvuCddaTrackSource, offset) == 8);
static_assert(offsetof(DEZEvuCddaTrackSource, sector_count) == 16);
static_assert(offsetof(DEZEvuCddaTrackSource, disc_track) == 20);

// The loaded bytes of the running plugin's own resource; not copied, valid while the plan stays
// committed. 0 (outputs cleared) outside a plugin callback of the usable plan or for an unknown id.
int psx_mod_current_resource_bytes(const char* resource, const uint8_t** data, size_t* size);
// Activation only: appends `count` 2,336-byte sectors of the resource at `offset` after the disc's
// end (or after the last extent); *start gets the first LBA.
int psx_mod_append_disc_extent(const char* resource, uint64_t offset, uint32_t count, uint32_t* start);
// Activation only: adds `count` CD-audio tracks, all or none; the arrays get each track's start
// LBA and sector count (zeros on refusal).
int psx_mod_append_cdda_tracks(const DEZEvuCddaTrackSource* tracks, uint32_t count, uint32_t* starts,
                               uint32_t* counts);

// Called by the front end once the CD-ROM drive is initialised: the drive then sees the additions.
void mod_runtime_enable_disc_patches(void);

}  // extern "C"

namespace PSXZorvV4 {

// Extents and replaced files end at this LBA or below; added CD-audio tracks one below it.
constexpr uint32_t kDiscLbaLimit = 449850;
constexpr uint32_t kExtentSectorBytes = 2336;

// Opens the disc the plan was committed for (the derived image when there is one); the disc calls
// of plugins linked into the program read it through this.
bool open_committed_disc(PS1::ISOReader& reader);
// Lays derived patches, Writes and Overlays over a sector just read (raw: 2,352-byte sector, else
// 2,048 user bytes); does nothing once a guard has failed.
void patch_committed_disc_sector(uint32_t lba, bool raw, uint8_t* buffer, size_t length);
// The extent sector holding `lba`, or null.
const uint8_t* extent_sector(uint32_t lba);

}  // namespace PSXZorvV4
