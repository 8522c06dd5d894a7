// Disc-image reader: user-data and raw sector reads of cue and single images, track queries.
#include <cstring>

#include "devices/cdrom/iso_reader.h"

namespace PS1 {

namespace {

// Reads `length` bytes at `offset`; the stream's error state is cleared before and after. A read that
// continues where the last one ended skips the seek, so sequential reads stay inside the stream buffer.
bool read_at(BinSegment& segment, uint64_t offset, uint8_t* buffer, size_t length) {
    std::FILE* stream = segment.stream.get();
    std::clearerr(stream);
    if (segment.position != offset && fseeko(stream, static_cast<off_t>(offset), SEEK_SET) != 0) {
        std::clearerr(stream);
        segment.position = UINT64_MAX;
        return false;
    }
    size_t got = std::fread(buffer, 1, length, stream);
    std::clearerr(stream);
    segment.position = got == length ? offset + length : UINT64_MAX;
    return got == length;
}

}  // namespace

const BinSpan* ISOReader::FindSpan(uint32_t lba) const {
    for (const BinSpan& span : spans) {
        if (lba >= span.start_lba && lba - span.start_lba < span.count) return &span;
    }
    return nullptr;
}

std::optional<BinSpan> ISOReader::SpanForLBA(uint32_t lba) const {
    const BinSpan* span = FindSpan(lba);
    if (span == nullptr) return std::nullopt;
    return *span;
}

bool ISOReader::ReadSector(uint32_t lba, uint8_t* buffer) {
    if (buffer == nullptr || !is_open) return false;
    if (chd) return read_chd_user_data(*chd, lba, buffer);
    const BinSpan* span = FindSpan(lba);
    if (span == nullptr) return false;
    if (span->segment < 0) {
        std::memset(buffer, 0, 2048);
        return true;
    }
    BinSegment& segment = segments[static_cast<size_t>(span->segment)];
    uint64_t file_sector = uint64_t(lba - span->start_lba) + span->file_sector;
    if (!segment.raw) return read_at(segment, file_sector * 2048, buffer, 2048);

    // A raw sector keeps its user data at byte 16 in Mode 1 and at byte 24 in Mode 2 Form 1: the mode
    // byte of the header decides, so Mode 1 images read right with or without a cue sheet.
    uint8_t raw[2352];
    if (!read_at(segment, file_sector * 2352, raw, sizeof raw)) return false;
    bool mode1 = std::memcmp(raw, cd_sync_pattern, sizeof cd_sync_pattern) == 0 && raw[15] == 1;
    std::memcpy(buffer, raw + (mode1 ? 16 : 24), 2048);
    return true;
}

bool ISOReader::ReadRawSector(uint32_t lba, uint8_t* buffer) {
    if (buffer == nullptr || !is_open) return false;
    if (chd) return read_chd_raw(*chd, lba, buffer, nullptr);
    const BinSpan* span = FindSpan(lba);
    if (span == nullptr) return false;
    if (span->segment < 0) {
        std::memset(buffer, 0, 2352);
        return true;
    }
    BinSegment& segment = segments[static_cast<size_t>(span->segment)];
    if (!segment.raw) return false;
    uint64_t file_sector = uint64_t(lba - span->start_lba) + span->file_sector;
    return read_at(segment, file_sector * 2352, buffer, 2352);
}

const TrackInfo* ISOReader::FindTrack(int32_t number) const {
    for (const TrackInfo& track : tracks) {
        if (track.number == number) return &track;
    }
    return nullptr;
}

uint32_t ISOReader::TrackCount() const {
    return static_cast<uint32_t>(tracks.size());
}

uint32_t ISOReader::TrackStartLBA(int32_t track) const {
    const TrackInfo* info = FindTrack(track);
    return info ? info->start_lba : 0;
}

uint32_t ISOReader::TrackPregapLBA(int32_t track) const {
    const TrackInfo* info = FindTrack(track);
    return info ? info->pregap_lba : 0;
}

bool ISOReader::TrackIsAudio(int32_t track) const {
    const TrackInfo* info = FindTrack(track);
    return info && info->audio;
}

uint32_t ISOReader::GetSectorCount() const {
    if (!is_open) return 0;
    return chd ? chd->total_frames : total_sectors;
}

std::string ISOReader::GetVolumeID() const {
    return volume_id;
}

std::string ISOReader::GetBinPath() const {
    return bin_path;
}

bool ISOReader::IsOpen() const {
    return is_open;
}

}  // namespace PS1
