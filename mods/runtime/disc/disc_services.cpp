// The committed plan's disc changes as the drive sees them: sector patching, appended extents and
// the added CD-audio layout.
#include "mods/runtime/disc/disc_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devices/cdrom/disc_access.h"
#include "mods/runtime/disc/disc_additions.h"
#include "mods/runtime/runtime_mods.h"

namespace PSXZorvV4 {

namespace {

// Copies the part of [offset, offset + size) that falls in [window, window + length).
void copy_clipped(uint8_t* buffer, uint64_t window, size_t length, uint64_t offset, const uint8_t* bytes,
                  size_t size) {
    const uint64_t begin = std::max(offset, window);
    const uint64_t end = std::min(offset + size, window + length);
    if (begin >= end) return;
    std::memcpy(buffer + (begin - window), bytes + (begin - offset), size_t(end - begin));
}

const std::vector<size_t>* index_entry(const std::map<uint32_t, std::vector<size_t>>& index, uint32_t lba) {
    auto it = index.find(lba);
    return it == index.end() ? nullptr : &it->second;
}

// One pass of the patching in raw or user mode; false when a guard failed.
bool patch_pass(RuntimeMods& mods, uint32_t lba, bool raw, uint8_t* buffer, size_t length) {
    const uint64_t window = uint64_t(lba) * length;
    if (!raw) {
        for (const RuntimeMods::DerivedDiscPatch& patch : mods.derived_disc_patches)
            copy_clipped(buffer, window, length, patch.offset, patch.bytes.data(), patch.bytes.size());
    }
    const ModPatchTarget kind = raw ? ModPatchTarget::disc_raw : ModPatchTarget::disc_user;
    const std::vector<size_t>* writes = index_entry(raw ? mods.raw_write_index : mods.user_write_index, lba);
    const std::vector<size_t>* overlays = index_entry(raw ? mods.raw_overlay_index : mods.user_overlay_index, lba);
    if (writes == nullptr && overlays == nullptr) return true;
    const auto inside = [&](const ModResolution::Write& w) {
        return w.target == kind && w.address >= window && w.address + w.expected.size() <= window + length;
    };
    if (writes != nullptr) {
        for (size_t i : *writes) {
            const ModResolution::Write& w = mods.plan.writes[i];
            if (!inside(w)) continue;
            const size_t at = size_t(w.address - window);
            if (std::memcmp(buffer + at, w.expected.data(), w.expected.size()) != 0) {
                std::fprintf(stderr,
                             "psxzorv: disc mod plan %s rejected at LBA %u+%zu (expected-byte guard failed; disc "
                             "overlay disabled)\n",
                             mods.plan.fingerprint.c_str(), lba, at);
                mods.disc_overlay_disabled = true;
                return false;
            }
        }
        for (size_t i : *writes) {
            const ModResolution::Write& w = mods.plan.writes[i];
            if (!inside(w)) continue;
            if (w.fields.empty()) {
                copy_clipped(buffer, window, length, w.address, w.bytes.data(), w.bytes.size());
                continue;
            }
            for (const ModResolution::Write::Field& field : w.fields)
                copy_clipped(buffer, window, length, w.address + field.offset, field.bytes.data(), field.bytes.size());
        }
    }
    if (overlays != nullptr) {
        for (size_t i : *overlays) {
            const ModResolution::Overlay& o = mods.plan.overlays[i];
            copy_clipped(buffer, window, length, o.offset, o.payload.data(), o.payload.size());
        }
    }
    return true;
}

}  // namespace

void patch_committed_disc_sector(uint32_t lba, bool raw, uint8_t* buffer, size_t length) {
    RuntimeMods& mods = runtime_mods();
    if (!mods.initialized || buffer == nullptr || length == 0 || mods.disc_overlay_disabled) return;
    if (!patch_pass(mods, lba, raw, buffer, length)) return;
    // A raw mode-2 form-1 sector also takes the user-data changes of its 2,048 bytes at 24.
    if (raw && length >= 2072 && buffer[15] == 2 && (buffer[18] & 0x20) == 0)
        patch_pass(mods, lba, false, buffer + 24, 2048);
}

const uint8_t* extent_sector(uint32_t lba) {
    for (const RuntimeMods::DiscExtent& extent : runtime_mods().disc_extents) {
        if (lba >= extent.start_lba && lba - extent.start_lba < extent.sector_count)
            return extent.sectors + size_t(lba - extent.start_lba) * kExtentSectorBytes;
    }
    return nullptr;
}

}  // namespace PSXZorvV4

using namespace PSXZorvV4;

namespace {

bool extents_visible() {
    const RuntimeMods& mods = runtime_mods();
    return mods.disc_patches_enabled && !mods.disc_extents.empty();
}

bool tracks_visible() {
    const RuntimeMods& mods = runtime_mods();
    return mods.disc_patches_enabled && !mods.cdda_tracks.empty();
}

uint8_t bcd(uint32_t value) {
    return uint8_t((value / 10) << 4 | value % 10);
}

}  // namespace

extern "C" {

uint32_t mod_runtime_disc_extent_start(void) {
    return extents_visible() ? runtime_mods().base_sector_count : 0;
}

uint32_t mod_runtime_disc_sector_count(uint32_t stock_count) {
    if (!extents_visible()) return stock_count;
    const RuntimeMods::DiscExtent& last = runtime_mods().disc_extents.back();
    return std::max(stock_count, last.start_lba + last.sector_count);
}

int mod_runtime_read_disc_extent(uint32_t lba, int raw, uint8_t* buffer, int length) {
    if (!extents_visible() || buffer == nullptr || length < (raw ? 2352 : 2048)) return 0;
    const uint8_t* sector = extent_sector(lba);
    if (sector == nullptr) return 0;
    if (!raw) {
        std::memcpy(buffer, sector + 8, 2048);
        return 1;
    }
    static const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::memcpy(buffer, sync, sizeof sync);
    const uint32_t address = lba + 150;
    buffer[12] = bcd(address / 4500);
    buffer[13] = bcd(address / 75 % 60);
    buffer[14] = bcd(address % 75);
    buffer[15] = 2;
    std::memcpy(buffer + 16, sector, kExtentSectorBytes);
    return 1;
}

void mod_runtime_patch_disc_sector(uint32_t lba, int raw, uint8_t* buffer, int length) {
    if (!runtime_mods().disc_patches_enabled || length <= 0) return;
    patch_committed_disc_sector(lba, raw != 0, buffer, size_t(length));
}

int mod_runtime_cdda_track_count(void) {
    return tracks_visible() ? int(runtime_mods().cdda_tracks.size()) + 1 : 0;
}

uint32_t mod_runtime_cdda_track_start(int track) {
    if (!tracks_visible()) return 0;
    const std::vector<RuntimeMods::AudioTrack>& tracks = runtime_mods().cdda_tracks;
    if (track == 0) return tracks.back().start_lba + tracks.back().sector_count;
    if (track < 2 || size_t(track - 2) >= tracks.size()) return 0;
    return tracks[size_t(track - 2)].start_lba;
}

int mod_runtime_read_cdda_sector(uint32_t lba, uint8_t* buffer, int length, uint32_t* source_lba) {
    if (!tracks_visible() || buffer == nullptr || length < 2352 || source_lba == nullptr) return 0;
    for (const RuntimeMods::AudioTrack& track : runtime_mods().cdda_tracks) {
        if (lba < track.start_lba || lba - track.start_lba >= track.sector_count) continue;
        if (track.pcm != nullptr) {
            std::memcpy(buffer, track.pcm + size_t(lba - track.start_lba) * 2352, 2352);
            return 1;
        }
        *source_lba = track.source_lba + (lba - track.start_lba);
        return 2;
    }
    return 0;
}

void mod_runtime_install_disc_services(void) {
    static const IsoModServices services = {
        mod_runtime_disc_extent_start, mod_runtime_disc_sector_count, mod_runtime_read_disc_extent,
        mod_runtime_patch_disc_sector, mod_runtime_cdda_track_count,  mod_runtime_cdda_track_start,
        mod_runtime_read_cdda_sector,
    };
    iso_set_mod_services(&services);
}

}  // extern "C"
