// CD-ROM drive savestate section: the drive's dynamic state, with the older layouts still read.
#pragma once

#include <cstdint>

extern "C" {

// Section size of each layout version; the writer always writes version 5.
enum {
    CDROM_SNAPSHOT_V0_BYTES = 4935,
    CDROM_SNAPSHOT_V1_BYTES = 23739,
    CDROM_SNAPSHOT_V2_BYTES = 23744,
    CDROM_SNAPSHOT_V3_BYTES = 23749,
    CDROM_SNAPSHOT_V4_BYTES = 23761,
    CDROM_SNAPSHOT_V5_BYTES = 23770,
};

uint32_t cdrom_snapshot_bytes(void);
// Writes exactly cdrom_snapshot_bytes() bytes; a null buffer writes nothing.
void cdrom_snapshot_write(uint8_t* buffer);
// 1 when the section may be applied; changes nothing.
int cdrom_snapshot_validate(const uint8_t* data, uint32_t size);
// Validates the whole section, then applies it; 0 leaves the drive untouched. Deadlines were
// saved as cycles remaining and count from the current cycle.
int cdrom_snapshot_read(const uint8_t* data, uint32_t size);
// Re-derives the next sector deadline from read_delay and closes the lid state.
void cdrom_resync_deadlines_after_restore(void);

}  // extern "C"
