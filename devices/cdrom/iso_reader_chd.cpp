// Disc-image reader: CHD images, their track metadata and the one-hunk cache.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "devices/cdrom/iso_reader.h"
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
    bool v2 = false;
};

// Reads metadata entry `index`: 1 when read, 0 at the end of the list, -1 on an error or a bad entry.
int read_track_entry(chd_file* file, uint32_t index, ChdTrackEntry* entry) {
    char text[256] = {};
    uint32_t length = 0;
    chd_error err = chd_get_metadata(file, CDROM_TRACK_METADATA2_TAG, index, text, 255, &length, nullptr, nullptr);
    if (err == CHDERR_NONE) {
        char subtype[64], pregap_sub[64];
        int postgap = 0;
        entry->v2 = true;
        return std::sscanf(text, "TRACK:%d TYPE:%63s SUBTYPE:%63s FRAMES:%d PREGAP:%d PGTYPE:%63s PGSUB:%63s POSTGAP:%d",
                           &entry->track, entry->type, subtype, &entry->frames, &entry->pregap, entry->pregap_type,
                           pregap_sub, &postgap) == 8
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
    auto state = std::make_unique<CHDState>();
    if (chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &state->chd) != CHDERR_NONE) {
        state->chd = nullptr;
        return false;
    }
    const chd_header* header = chd_get_header(state->chd);
    if (header == nullptr || header->hunkbytes == 0 || header->hunkbytes % chd_frame_bytes != 0) return false;
    state->hunk_bytes = header->hunkbytes;
    state->frames_per_hunk = header->hunkbytes / chd_frame_bytes;
    state->hunk_buffer.assign(header->hunkbytes, 0);
    state->cached_hunk = -1;

    std::vector<TrackInfo> chd_tracks;
    uint64_t lba = 0;
    uint64_t frame = 0;
    for (uint32_t i = 0; i < 99; ++i) {
        ChdTrackEntry entry;
        int got = read_track_entry(state->chd, i, &entry);
        if (got == 0) break;
        CHDTrackMode mode = CHDTrackMode::MODE1;
        if (got < 0 || entry.track != int(i) + 1 || entry.frames < 1 || !mode_from_name(entry.type, &mode)) {
            return false;
        }
        const uint64_t frames = uint32_t(entry.frames);
        const uint64_t pregap_lba = lba;
        uint64_t start = lba;
        if (entry.v2 && entry.pregap > 0 && (entry.pregap_type[0] == 'V' || entry.pregap_type[0] == 'v')) {
            start = lba + std::min<uint64_t>(frames, uint32_t(entry.pregap));
        } else if (entry.v2 && entry.pregap > 0) {
            state->spans.push_back({uint32_t(lba), uint32_t(entry.pregap), 0, mode, false});
            lba += uint32_t(entry.pregap);
            start = lba;
        }
        if (lba + frames > 0xFFFFFFFFull) return false;
        state->spans.push_back({uint32_t(lba), uint32_t(frames), frame, mode, true});
        chd_tracks.push_back({entry.track, mode == CHDTrackMode::AUDIO, uint32_t(start), uint32_t(pregap_lba)});
        lba += frames;
        frame += (frames + 3) / 4 * 4;
    }
    if (chd_tracks.empty()) return false;
    state->total_frames = uint32_t(lba);
    tracks = std::move(chd_tracks);
    bin_path = path;
    chd = std::move(state);
    is_open = true;
    ParseVolumeDescriptor();
    return true;
}

bool read_chd_raw(CHDState& state, uint32_t lba, uint8_t* buffer, CHDTrackMode* mode) {
    const CHDSpan* span = nullptr;
    for (const CHDSpan& candidate : state.spans) {
        if (lba >= candidate.start_lba && lba - candidate.start_lba < candidate.frames) {
            span = &candidate;
            break;
        }
    }
    if (span == nullptr) return false;
    if (mode != nullptr) *mode = span->mode;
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

}  // namespace PS1
