// Disc access functions over one disc-image reader per handle, with the mod extent, mod CD-audio
// tracks and mod sector patches merged in.
#include "devices/cdrom/disc_access.h"

#include <cstring>
#include <new>
#include <string>

#include "devices/cdrom/iso_reader.h"
#include "devices/cdrom/subq.h"

namespace {

constexpr uint16_t span_kind_disc_read = 16;

const IsoModServices* iso_mod = nullptr;
IsoSpanBeginFn iso_span_begin = nullptr;
IsoSpanEndFn iso_span_end = nullptr;

PS1::ISOReader* reader_of(void* handle) {
    return static_cast<PS1::ISOReader*>(handle);
}

uint32_t mod_extent_start() {
    return iso_mod && iso_mod->disc_extent_start ? iso_mod->disc_extent_start() : 0;
}

uint32_t mod_sector_count(uint32_t stock) {
    return iso_mod && iso_mod->disc_sector_count ? iso_mod->disc_sector_count(stock) : stock;
}

int mod_cdda_track_count() {
    return iso_mod && iso_mod->cdda_track_count ? iso_mod->cdda_track_count() : 0;
}

uint32_t mod_cdda_track_start(int track) {
    return iso_mod && iso_mod->cdda_track_start ? iso_mod->cdda_track_start(track) : 0;
}

bool inside_extent(PS1::ISOReader* reader, uint32_t lba) {
    uint32_t start = mod_extent_start();
    return start >= 1 && lba >= start && lba < mod_sector_count(reader->GetSectorCount());
}

// True when `track` is the extra data track that stands for the mod extent.
bool is_extent_track(PS1::ISOReader* reader, int track) {
    return mod_extent_start() != 0 && track == int(reader->TrackCount()) + 1;
}

// Both read paths: extent first, then the image; patches on every sector read.
int read_any_sector(void* handle, uint32_t lba, uint8_t* buffer, int length, bool raw) {
    const int size = raw ? 2352 : 2048;
    if (handle == nullptr || buffer == nullptr || length < size) return 0;
    PS1::ISOReader* reader = reader_of(handle);
    uint64_t start = iso_span_begin ? iso_span_begin() : 0;
    bool from_extent = iso_mod && iso_mod->read_disc_extent && iso_mod->read_disc_extent(lba, raw, buffer, length) == 1;
    bool ok = from_extent || (raw ? reader->ReadRawSector(lba, buffer) : reader->ReadSector(lba, buffer));
    if (iso_span_end) iso_span_end(span_kind_disc_read, start, lba);
    if (!ok) return 0;
    if (iso_mod && iso_mod->patch_disc_sector) iso_mod->patch_disc_sector(lba, raw, buffer, size);
    return 1;
}

void psx_source_subq(uint32_t lba, uint32_t start, int track, bool audio, uint8_t* q) {
    cd_subq_build(lba, start, track, audio, q);
}

int read_source_subq(void* handle, uint32_t lba, uint8_t* q, int length, int* valid, bool cdda) {
    if (handle == nullptr || q == nullptr || valid == nullptr || length < 12) return 0;
    PS1::ISOReader* reader = reader_of(handle);
    bool source_valid = false;
    if (!reader->ReadSourceSubChannelQ(lba, q, &source_valid)) return 0;
    int mod_tracks = cdda ? mod_cdda_track_count() : 0;
    if (mod_tracks != 0) {
        int track = 1;
        for (int n = 1; n <= mod_tracks; ++n) {
            if (mod_cdda_track_start(n) > lba) break;
            track = n;
        }
        psx_source_subq(lba, mod_cdda_track_start(track), track, track > 1, q);
    } else if (inside_extent(reader, lba)) {
        psx_source_subq(lba, mod_extent_start(), int(reader->TrackCount()) + 1, false, q);
    }
    *valid = 1;
    return 1;
}

}  // namespace

extern "C" {

void iso_set_mod_services(const IsoModServices* services) {
    iso_mod = services;
}

void iso_set_host_span_hooks(IsoSpanBeginFn begin, IsoSpanEndFn end) {
    iso_span_begin = begin;
    iso_span_end = end;
}

void* iso_open(const char* path) {
    if (path == nullptr) return nullptr;
    PS1::ISOReader* reader = new (std::nothrow) PS1::ISOReader();
    if (reader == nullptr) return nullptr;
    if (!reader->Open(path)) {
        delete reader;
        return nullptr;
    }
    return reader;
}

void iso_close(void* handle) {
    delete reader_of(handle);
}

int iso_source_bin_path(void* handle, char* buffer, uint32_t size) {
    if (handle == nullptr || buffer == nullptr || size == 0) return 0;
    std::string path = reader_of(handle)->GetBinPath();
    if (path.empty() || path.size() >= size) return 0;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return 1;
}

int iso_read_sector(void* handle, uint32_t lba, uint8_t* buffer, int length) {
    return read_any_sector(handle, lba, buffer, length, false);
}

int iso_read_raw_sector(void* handle, uint32_t lba, uint8_t* buffer, int length) {
    return read_any_sector(handle, lba, buffer, length, true);
}

uint32_t iso_sector_count(void* handle) {
    return handle ? mod_sector_count(reader_of(handle)->GetSectorCount()) : 0;
}

int iso_track_count(void* handle) {
    if (handle == nullptr) return 1;
    return int(reader_of(handle)->TrackCount()) + (mod_extent_start() != 0 ? 1 : 0);
}

uint32_t iso_track_start_lba(void* handle, int track) {
    if (handle == nullptr) return 0;
    PS1::ISOReader* reader = reader_of(handle);
    return is_extent_track(reader, track) ? mod_extent_start() : reader->TrackStartLBA(track);
}

uint32_t iso_track_pregap_lba(void* handle, int track) {
    if (handle == nullptr) return 0;
    PS1::ISOReader* reader = reader_of(handle);
    return is_extent_track(reader, track) ? mod_extent_start() : reader->TrackPregapLBA(track);
}

int iso_track_is_audio(void* handle, int track) {
    if (handle == nullptr) return 0;
    PS1::ISOReader* reader = reader_of(handle);
    return is_extent_track(reader, track) ? 0 : reader->TrackIsAudio(track);
}

int iso_cdda_track_count(void* handle) {
    int mod_tracks = mod_cdda_track_count();
    return mod_tracks != 0 ? mod_tracks : iso_track_count(handle);
}

uint32_t iso_cdda_track_start_lba(void* handle, int track) {
    return mod_cdda_track_count() != 0 ? mod_cdda_track_start(track) : iso_track_start_lba(handle, track);
}

uint32_t iso_cdda_track_pregap_lba(void* handle, int track) {
    return mod_cdda_track_count() != 0 ? mod_cdda_track_start(track) : iso_track_pregap_lba(handle, track);
}

int iso_cdda_track_is_audio(void* handle, int track) {
    int mod_tracks = mod_cdda_track_count();
    if (mod_tracks != 0) return track >= 2 && track <= mod_tracks;
    return handle ? reader_of(handle)->TrackIsAudio(track) : 0;
}

uint32_t iso_cdda_sector_count(void* handle) {
    return mod_cdda_track_count() != 0 ? mod_cdda_track_start(0) : iso_sector_count(handle);
}

int iso_read_cdda_sector(void* handle, uint32_t lba, uint8_t* buffer, int length) {
    if (handle == nullptr || buffer == nullptr || length < 2352) return 0;
    if (mod_cdda_track_count() == 0) return iso_read_raw_sector(handle, lba, buffer, length);
    uint32_t source = 0;
    int answer = iso_mod->read_cdda_sector ? iso_mod->read_cdda_sector(lba, buffer, length, &source) : 0;
    if (answer == 1) return 1;
    if (answer == 2) return reader_of(handle)->ReadRawSector(source, buffer) ? 1 : 0;
    return 0;
}

int iso_read_subq(void* handle, uint32_t lba, uint8_t* q, int length, int* valid) {
    if (handle == nullptr || q == nullptr || valid == nullptr || length < 12) return 0;
    PS1::ISOReader* reader = reader_of(handle);
    if (inside_extent(reader, lba)) {
        psx_source_subq(lba, mod_extent_start(), int(reader->TrackCount()) + 1, false, q);
        *valid = 1;
        return 1;
    }
    bool q_valid = false;
    if (!reader->ReadSubChannelQ(lba, q, &q_valid)) return 0;
    *valid = q_valid ? 1 : 0;
    return 1;
}

int iso_read_cdda_subq(void* handle, uint32_t lba, uint8_t* q, int length, int* valid) {
    return read_source_subq(handle, lba, q, length, valid, true);
}

}  // extern "C"
