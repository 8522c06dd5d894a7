// Disc-image reader: CHD images, their track metadata and the one-hunk cache.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "devices/cdrom/disc_path.h"
#include "devices/cdrom/iso_reader.h"
#include "devices/cdrom/sector_ecc.h"
#include "devices/chd/chd.h"

namespace PS1 {

namespace {

constexpr uint32_t chd_frame_bytes = 2448;  // 2352-byte sector, then 96 subcode bytes

struct ModeName {
    const char* name;
    CHDTrackMode mode;
};

constexpr ModeName mode_names[] = {
    {"MODE1", CHDTrackMode::MODE1},
    {"MODE1_RAW", CHDTrackMode::MODE1_RAW},
    {"MODE2", CHDTrackMode::MODE2},
    {"MODE2_FORM1", CHDTrackMode::MODE2_FORM1},
    {"MODE2_FORM2", CHDTrackMode::MODE2_FORM2},
    {"MODE2_FORM_MIX", CHDTrackMode::MODE2_FORM_MIX},
    {"MODE2_RAW", CHDTrackMode::MODE2_RAW},
    {"AUDIO", CHDTrackMode::AUDIO},
};

bool mode_from_name(const char* name, CHDTrackMode* mode) {
    for (const ModeName& entry : mode_names) {
        if (std::strcmp(entry.name, name) == 0) {
            *mode = entry.mode;
            return true;
        }
    }
    return false;
}

// One track entry of the CHD metadata.
struct ChdTrackEntry {
    int track = 0;
    char type[64] = {};
    int frames = 0;
    int pregap = 0;
    char pregap_type[64] = {};
    int postgap = 0;
    bool v2 = false;
};

// Reads metadata entry `index`: 1 when read, 0 at the end of the list, -1 on an error or a bad entry.
int read_track_entry(chd_file* file, uint32_t index, ChdTrackEntry* entry) {
    char text[256] = {};
    uint32_t length = 0;
    chd_error err = chd_get_metadata(file, CDROM_TRACK_METADATA2_TAG, index, text, 255, &length, nullptr, nullptr);
    if (err == CHDERR_NONE) {
        char subtype[64], pregap_sub[64];
        entry->v2 = true;
        return std::sscanf(text, "TRACK:%d TYPE:%63s SUBTYPE:%63s FRAMES:%d PREGAP:%d PGTYPE:%63s PGSUB:%63s POSTGAP:%d",
                           &entry->track, entry->type, subtype, &entry->frames, &entry->pregap, entry->pregap_type,
                           pregap_sub, &entry->postgap) == 8
                   ? 1
                   : -1;
    }
    std::memset(text, 0, sizeof text);
    err = chd_get_metadata(file, CDROM_TRACK_METADATA_TAG, index, text, 255, &length, nullptr, nullptr);
    if (err == CHDERR_METADATA_NOT_FOUND) return 0;
    if (err != CHDERR_NONE) return -1;
    char subtype[64];
    return std::sscanf(text, "TRACK:%d TYPE:%63s SUBTYPE:%63s FRAMES:%d", &entry->track, entry->type, subtype,
                       &entry->frames) == 4
               ? 1
               : -1;
}

}  // namespace

CHDState::~CHDState() {
    if (chd != nullptr) chd_close(chd);
}

bool ISOReader::OpenCHD(const std::string& path) {
    if (PSXZorvV4::is_special_file(path)) return false;
    auto state = std::make_unique<CHDState>();
    if (const chd_error error = chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &state->chd); error != CHDERR_NONE) {
        state->chd = nullptr;
        return Refuse(std::string("The file is not a CHD image that can be read (") + chd_error_string(error) + ").");
    }
    const chd_header* header = chd_get_header(state->chd);
    if (header == nullptr || header->hunkbytes == 0 || header->hunkbytes % chd_frame_bytes != 0) {
        return Refuse("The CHD image does not hold CD frames (its hunk size is not a whole number of them).");
    }
    state->hunk_bytes = header->hunkbytes;
    state->frames_per_hunk = header->hunkbytes / chd_frame_bytes;
    state->hunk_buffer.assign(header->hunkbytes, 0);
    state->cached_hunk = -1;

    // Stored frames must lie in the CHD's hunks; the gaps it does not store are bounded by a CD.
    const uint64_t stored_frames = uint64_t(header->totalhunks) * state->frames_per_hunk;
    uint64_t gap_frames = 0;
    std::vector<TrackInfo> chd_tracks;
    uint64_t lba = 0;
    uint64_t frame = 0;
    for (uint32_t i = 0; i < 99; ++i) {
        ChdTrackEntry entry;
        int got = read_track_entry(state->chd, i, &entry);
        if (got == 0) break;
        CHDTrackMode mode = CHDTrackMode::MODE1;
        if (got < 0 || entry.track != int(i) + 1 || entry.frames < 1 || !mode_from_name(entry.type, &mode)) {
            return Refuse("The CHD image's track list is malformed at track " + std::to_string(i + 1) + ".");
        }
        const uint64_t frames = uint32_t(entry.frames);
        if (frame + frames > stored_frames) {
            return Refuse("The CHD image's track " + std::to_string(i + 1) + " runs past the data it stores.");
        }
        const uint64_t pregap = entry.v2 && entry.pregap > 0 ? uint32_t(entry.pregap) : 0;
        const uint64_t postgap = entry.v2 && entry.postgap > 0 ? uint32_t(entry.postgap) : 0;
        const uint64_t pregap_lba = lba;
        uint64_t start = lba;
        if (pregap > 0 && (entry.pregap_type[0] == 'V' || entry.pregap_type[0] == 'v')) {
            start = lba + std::min(frames, pregap);
        } else if (pregap > 0) {
            gap_frames += pregap;
            if (gap_frames > cd_max_frames) return Refuse("The CHD image's pregaps and postgaps add up to more than a CD holds.");
            state->spans.push_back({uint32_t(lba), uint32_t(pregap), 0, mode, false});
            lba += pregap;
            start = lba;
        }
        state->spans.push_back({uint32_t(lba), uint32_t(frames), frame, mode, true});
        chd_tracks.push_back({entry.track, mode == CHDTrackMode::AUDIO, uint32_t(start), uint32_t(pregap_lba)});
        lba += frames;
        frame += (frames + 3) / 4 * 4;
        // The POSTGAP is not stored either: zeros after the track, as a cue sheet lays it out.
        if (postgap > 0) {
            gap_frames += postgap;
            if (gap_frames > cd_max_frames) return Refuse("The CHD image's pregaps and postgaps add up to more than a CD holds.");
            state->spans.push_back({uint32_t(lba), uint32_t(postgap), 0, mode, false});
            lba += postgap;
        }
    }
    if (chd_tracks.empty()) return Refuse("The CHD image holds no CD track list.");
    state->total_frames = uint32_t(lba);
    tracks = std::move(chd_tracks);
    bin_path = path;
    chd = std::move(state);
    is_open = true;
    ParseVolumeDescriptor();
    return true;
}

namespace {

const CHDSpan* find_chd_span(const CHDState& state, uint32_t lba) {
    for (const CHDSpan& span : state.spans) {
        if (lba >= span.start_lba && lba - span.start_lba < span.frames) return &span;
    }
    return nullptr;
}

// The 2352 bytes of the frame at `lba` of `span` as the CHD stores them (audio samples swapped to
// little-endian); all zeros for a pregap the CHD does not store.
bool read_chd_frame(CHDState& state, const CHDSpan* span, uint32_t lba, uint8_t* buffer) {
    if (!span->has_data) {
        std::memset(buffer, 0, 2352);
        return true;
    }
    uint64_t frame = span->first_frame + (lba - span->start_lba);
    uint64_t hunk = frame / state.frames_per_hunk;
    uint64_t offset = frame % state.frames_per_hunk;
    if (hunk > 0x7FFFFFFFull || state.hunk_buffer.size() < offset * chd_frame_bytes + 2352) return false;
    if (state.cached_hunk != int32_t(hunk)) {
        if (chd_read(state.chd, uint32_t(hunk), state.hunk_buffer.data()) != CHDERR_NONE) {
            state.cached_hunk = -1;
            return false;
        }
        state.cached_hunk = int32_t(hunk);
    }
    std::memcpy(buffer, state.hunk_buffer.data() + offset * chd_frame_bytes, 2352);
    if (span->mode == CHDTrackMode::AUDIO) {
        // CHD stores CD audio samples big-endian; callers get little-endian 16-bit samples.
        for (size_t i = 0; i + 1 < 2352; i += 2) std::swap(buffer[i], buffer[i + 1]);
    }
    return true;
}

// Where a frame of the mode keeps its 2048 user-data bytes. Tracks made from cooked images hold
// their sectors as stored in the image, from byte 0: 2048-byte sectors keep the user data there,
// 2336-byte Mode 2 sectors start with the 8-byte subheader. Raw frames hold the whole sector.
size_t user_data_offset(CHDTrackMode mode) {
    switch (mode) {
    case CHDTrackMode::MODE1:
    case CHDTrackMode::MODE2_FORM1:
    case CHDTrackMode::MODE2_FORM2:
        return 0;
    case CHDTrackMode::MODE2:
    case CHDTrackMode::MODE2_FORM_MIX:
        return 8;
    case CHDTrackMode::MODE1_RAW:
        return 16;
    case CHDTrackMode::MODE2_RAW:
    case CHDTrackMode::AUDIO:
        break;
    }
    return 24;
}

uint8_t bcd(uint32_t value) {
    return uint8_t(value / 10 * 16 + value % 10);
}

// Sync and a Mode 2 header for address lba + 150.
void put_mode2_header(uint8_t* sector, uint32_t lba) {
    const uint32_t address = lba + 150;
    std::memcpy(sector, cd_sector_sync, sizeof cd_sector_sync);
    sector[12] = bcd(address / 4500);
    sector[13] = bcd(address / 75 % 60);
    sector[14] = bcd(address % 75);
    sector[15] = 2;
}

// Rebuilds in place the raw sector that a cooked frame of the mode stands for: 2048-byte sectors
// get their header, EDC and parity back (Mode 2 Form 1 with a plain data subheader), 2336-byte
// sectors their sync and header, Form 2 sectors a Form 2 subheader and their EDC.
void cooked_frame_to_raw(CHDTrackMode mode, uint32_t lba, uint8_t* frame) {
    uint8_t stored[2336];
    switch (mode) {
    case CHDTrackMode::MODE1:
        std::memcpy(stored, frame, 2048);
        cd_sector_encode_mode1(frame, stored, lba);
        return;
    case CHDTrackMode::MODE2_FORM1: {
        static const uint8_t data_subheader[4] = {0, 0, 0x08, 0};
        std::memcpy(stored, frame, 2048);
        cd_sector_encode_mode2_form1(frame, stored, lba, data_subheader);
        return;
    }
    case CHDTrackMode::MODE2:
    case CHDTrackMode::MODE2_FORM_MIX:
        std::memmove(frame + 16, frame, 2336);
        put_mode2_header(frame, lba);
        return;
    case CHDTrackMode::MODE2_FORM2: {
        static const uint8_t form2_subheader[8] = {0, 0, 0x20, 0, 0, 0, 0x20, 0};
        std::memmove(frame + 24, frame, 2324);
        put_mode2_header(frame, lba);
        std::memcpy(frame + 16, form2_subheader, sizeof form2_subheader);
        const uint32_t edc = cd_sector_edc(frame + 16, 2332);
        for (int i = 0; i < 4; ++i) frame[2348 + i] = uint8_t(edc >> (8 * i));
        return;
    }
    case CHDTrackMode::MODE1_RAW:
    case CHDTrackMode::MODE2_RAW:
    case CHDTrackMode::AUDIO:
        return;
    }
}

}  // namespace

bool read_chd_raw(CHDState& state, uint32_t lba, uint8_t* buffer, CHDTrackMode* mode) {
    const CHDSpan* span = find_chd_span(state, lba);
    if (span == nullptr) return false;
    if (mode != nullptr) *mode = span->mode;
    if (!read_chd_frame(state, span, lba, buffer)) return false;
    // A pregap the CHD does not store stays all zeros, as in a bin file.
    if (span->has_data) cooked_frame_to_raw(span->mode, lba, buffer);
    return true;
}

bool read_chd_user_data(CHDState& state, uint32_t lba, uint8_t* buffer) {
    const CHDSpan* span = find_chd_span(state, lba);
    uint8_t frame[2352];
    if (span == nullptr || !read_chd_frame(state, span, lba, frame)) return false;
    std::memcpy(buffer, frame + user_data_offset(span->mode), 2048);
    return true;
}

}  // namespace PS1
