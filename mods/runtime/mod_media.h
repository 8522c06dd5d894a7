// Donor media for mods: the player's own copies of other discs and cartridges, read and proven to
// hold the expected bytes (load_mod_media in mods/runtime/mod_services.h), and files inside a Mode-2 donor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PSXZorvV4 {

// A read-only view of "psx-mode2" bytes: 2,336 bytes per sector (subheader, then data at offset 8).
class ModMode2Disc {
public:
    ModMode2Disc(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    // Finds a file of the ISO9660 file system by path ("/" or "\" separated, any case).
    bool find(const std::string& path, uint32_t& lba, uint32_t& size) const;
    // The file's bytes; false (and empty) for a missing file, one above 16 MiB or a Form 2 sector.
    bool read(const std::string& path, std::vector<uint8_t>& out) const;

private:
    const uint8_t* sector(uint32_t lba) const { return bytes_ + size_t(lba) * 2336; }
    uint32_t sector_count() const { return uint32_t(size_ / 2336); }

    const uint8_t* bytes_;
    size_t size_;
};

}  // namespace PSXZorvV4
