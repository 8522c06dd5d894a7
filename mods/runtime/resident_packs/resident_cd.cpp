// Resident packs meeting the machine: guest bytes checked against a digest, and CD-ROM reads
// completed or fed from pack bytes.
#include "devices/cdrom/cdrom.h"
#include "mods/runtime/guest_access.h"
#include "mods/runtime/resident_packs/resident_packs.h"
#include "runtime/dma/dma.h"
#include "runtime/sha256.h"

namespace {

struct BurstCopy {
    uint32_t address;
    const uint8_t* bytes;
    uint32_t length;
    int lba;
};

// The drive's copy step: the whole burst into RAM, tagged with the first LBA.
int copy_burst(void* user) {
    const BurstCopy& copy = *static_cast<const BurstCopy*>(user);
    if (psx_mod_host_output_scope()) return 0;
    return dma_host_cdrom_write(copy.address, copy.bytes, copy.length, copy.lba);
}

}  // namespace

extern "C" {

int psx_resident_guest_ranges_match(const PSXResidentRange* ranges, uint32_t count, const char* sha256) {
    if (ranges == nullptr || count == 0 || sha256 == nullptr) return 0;
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    uint8_t chunk[256];
    for (uint32_t r = 0; r < count; ++r) {
        if (ranges[r].end < ranges[r].start) return 0;
        for (uint32_t at = ranges[r].start; at < ranges[r].end;) {
            uint32_t n = 0;
            while (n < sizeof chunk && at < ranges[r].end) chunk[n++] = uint8_t(psx_mod_read_byte(at++));
            psx_sha256_update(&ctx, chunk, n);
        }
    }
    uint8_t digest[32];
    psx_sha256_final(&ctx, digest);
    char hex[65];
    psx_sha256_hex(digest, hex);
    for (int i = 0; i < 65; ++i) {
        if (hex[i] != sha256[i]) return 0;
    }
    return 1;
}

int psx_mod_resident_cd_read(uint32_t address, const uint8_t* bytes, uint32_t lba, uint32_t count) {
    if (address % 4 != 0 || count < 1 || count > 0x1FFFFF || bytes == nullptr || psx_mod_host_output_scope())
        return 0;
    BurstCopy copy{address, bytes, count * 2048, int(lba)};
    return cdrom_resident_complete_read(int(lba), int(count), bytes + size_t(count) * 2048 - 2048, copy_burst, &copy);
}

int psx_mod_resident_cd_sector(uint32_t lba, const uint8_t* bytes) {
    if (psx_mod_host_output_scope() || bytes == nullptr) return 0;
    return cdrom_resident_feed_sector(int(lba), bytes);
}

}  // extern "C"
