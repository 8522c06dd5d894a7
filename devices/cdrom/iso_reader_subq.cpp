// Disc-image reader: subchannel Q records synthesised from the track table.
#include <cstring>

#include "devices/cdrom/iso_reader.h"
#include "devices/cdrom/subq.h"

namespace PS1 {

namespace {

// The track whose pregap has begun at `lba`; before the first pregap it is track 1.
void track_for_lba(const std::vector<TrackInfo>& tracks, uint32_t lba, int32_t* number, uint32_t* start, bool* audio) {
    *number = 1;
    *start = 0;
    *audio = false;
    if (tracks.empty()) return;
    if (lba >= tracks.front().pregap_lba) {
        size_t i = 0;
        while (i + 1 < tracks.size() && tracks[i + 1].pregap_lba <= lba) ++i;
        *number = tracks[i].number;
    }
    for (const TrackInfo& track : tracks) {
        if (track.number == *number) {
            *start = track.start_lba;
            *audio = track.audio;
            return;
        }
    }
}

// The Q record of `lba` in its track, written into q.
void build_q(const std::vector<TrackInfo>& tracks, uint32_t lba, uint8_t* q) {
    int32_t number;
    uint32_t start;
    bool audio;
    track_for_lba(tracks, lba, &number, &start, &audio);
    cd_subq_build(lba, start, number, audio, q);
}

}  // namespace

bool ISOReader::ReadSubChannelQ(uint32_t lba, uint8_t* q, bool* valid) const {
    if (q == nullptr || valid == nullptr || !is_open) return false;
    std::memset(q, 0, 12);
    build_q(tracks, lba, q);
    *valid = true;
    return true;
}

bool ISOReader::ReadSourceSubChannelQ(uint32_t lba, uint8_t* q, bool* valid) const {
    if (q == nullptr || valid == nullptr || !is_open) return false;
    std::memset(q + 6, 0, 6);
    build_q(tracks, lba, q);
    *valid = true;
    return true;
}

}  // namespace PS1
