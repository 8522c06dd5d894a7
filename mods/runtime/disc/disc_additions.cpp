// Extents and CD-audio tracks that plugins add to the committed disc during their activation.
#include "mods/runtime/disc/disc_additions.h"

#include <cstring>

#include "mods/runtime/runtime_mods.h"

namespace PSXZorvV4 {

namespace {

constexpr uint32_t kMaxTracks = 98;

// The resource's loaded bytes; null without a usable plan, a running plugin or a match.
const std::vector<uint8_t>* current_resource(const char* id) {
    const RuntimeMods& mods = runtime_mods();
    if (id == nullptr || *id == '\0' || !plan_active() || mods.current_plugin == nullptr) return nullptr;
    for (const ModResolution::Resource& resource : mods.plan.resources) {
        if (resource.package == mods.current_plugin->package && resource.feature == mods.current_plugin->feature &&
            resource.id == id && resource.payload)
            return resource.payload.get();
    }
    return nullptr;
}

// Adds one track after the last; false when the layout is full or the call is out of activation.
bool append_audio_track(uint32_t length, uint32_t source_lba, const uint8_t* pcm, uint32_t& start) {
    RuntimeMods& mods = runtime_mods();
    if (length == 0 || !mods.activating || mods.cdda_tracks.size() >= kMaxTracks) return false;
    const uint32_t first = mods.cdda_tracks.empty()
                               ? 150
                               : mods.cdda_tracks.back().start_lba + mods.cdda_tracks.back().sector_count;
    if (uint64_t(first) + length > kDiscLbaLimit - 1) return false;
    mods.cdda_tracks.push_back({first, length, source_lba, pcm});
    start = first;
    return true;
}

bool add_cdda_record(const DEZEvuCddaTrackSource& record, uint32_t& start, uint32_t& count) {
    if (record.resource != nullptr) {
        if (record.disc_track != 0 || record.sector_count == 0) return false;
        const std::vector<uint8_t>* bytes = current_resource(record.resource);
        if (bytes == nullptr || record.offset > bytes->size() ||
            uint64_t(record.sector_count) * 2352 > bytes->size() - record.offset)
            return false;
        if (!append_audio_track(record.sector_count, 0, bytes->data() + record.offset, start)) return false;
        count = record.sector_count;
        return true;
    }
    if (record.offset != 0 || record.sector_count != 0) return false;
    PS1::ISOReader disc;
    if (!open_committed_disc(disc)) return false;
    const uint32_t tracks = disc.TrackCount();
    const int32_t n = int32_t(record.disc_track);
    if (record.disc_track < 1 || record.disc_track > tracks || !disc.TrackIsAudio(n)) return false;
    const uint32_t first = disc.TrackStartLBA(n);
    const uint32_t end = record.disc_track == tracks ? disc.GetSectorCount() : disc.TrackPregapLBA(n + 1);
    if (end <= first) return false;
    if (!append_audio_track(end - first, first, nullptr, start)) return false;
    count = end - first;
    return true;
}

}  // namespace

bool open_committed_disc(PS1::ISOReader& reader) {
    const RuntimeMods& mods = runtime_mods();
    const std::string& path = !mods.effective_disc_path.empty() ? mods.effective_disc_path : mods.disc_path;
    return !path.empty() && reader.Open(path);
}

void clear_disc_additions(RuntimeMods& mods) {
    mods.disc_extents.clear();
    mods.derived_disc_patches.clear();
    mods.replacement_sectors.clear();
    mods.cdda_tracks.clear();
    mods.base_sector_count = 0;
}

}  // namespace PSXZorvV4

using namespace PSXZorvV4;

extern "C" {

int psx_mod_current_resource_bytes(const char* resource, const uint8_t** data, size_t* size) {
    if (data != nullptr) *data = nullptr;
    if (size != nullptr) *size = 0;
    if (data == nullptr || size == nullptr) return 0;
    const std::vector<uint8_t>* bytes = current_resource(resource);
    if (bytes == nullptr) return 0;
    *data = bytes->data();
    *size = bytes->size();
    return 1;
}

int psx_mod_append_disc_extent(const char* resource, uint64_t offset, uint32_t count, uint32_t* start) {
    if (start == nullptr) return 0;
    *start = 0;
    RuntimeMods& mods = runtime_mods();
    if (count == 0 || !mods.activating) return 0;
    const std::vector<uint8_t>* bytes = current_resource(resource);
    if (bytes == nullptr || offset > bytes->size() || uint64_t(count) * kExtentSectorBytes > bytes->size() - offset)
        return 0;
    uint32_t base = mods.base_sector_count;
    uint32_t first = 0;
    if (mods.disc_extents.empty()) {
        PS1::ISOReader disc;
        if (!open_committed_disc(disc) || disc.TrackCount() > kMaxTracks || disc.GetSectorCount() == 0) return 0;
        base = disc.GetSectorCount();
        first = base;
    } else {
        first = mods.disc_extents.back().start_lba + mods.disc_extents.back().sector_count;
    }
    if (uint64_t(first) + count > kDiscLbaLimit) return 0;
    const uint8_t* sectors = bytes->data() + offset;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* subheader = sectors + size_t(i) * kExtentSectorBytes;
        if (std::memcmp(subheader, subheader + 4, 4) != 0) return 0;
    }
    mods.disc_extents.push_back({first, count, sectors});
    mods.base_sector_count = base;
    *start = first;
    return 1;
}

int psx_mod_append_cdda_tracks(const DEZEvuCddaTrackSource* tracks, uint32_t count, uint32_t* starts,
                               uint32_t* counts) {
    if (count < 1 || count > kMaxTracks || starts == nullptr || counts == nullptr) return 0;
    std::memset(starts, 0, sizeof(uint32_t) * count);
    std::memset(counts, 0, sizeof(uint32_t) * count);
    RuntimeMods& mods = runtime_mods();
    if (tracks == nullptr || !mods.activating || mods.cdda_tracks.size() + count > kMaxTracks) return 0;
    const size_t before = mods.cdda_tracks.size();
    for (uint32_t i = 0; i < count; ++i) {
        if (add_cdda_record(tracks[i], starts[i], counts[i])) continue;
        mods.cdda_tracks.resize(before);
        std::memset(starts, 0, sizeof(uint32_t) * count);
        std::memset(counts, 0, sizeof(uint32_t) * count);
        return 0;
    }
    return 1;
}

void mod_runtime_enable_disc_patches(void) {
    runtime_mods().disc_patches_enabled = true;
}

}  // extern "C"
