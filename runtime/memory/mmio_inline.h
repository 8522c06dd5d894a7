// Inline CD-ROM port read of the I/O dispatch, for the timed byte load of a polled drive port.
#pragma once

#include <cstdint>

#include "runtime/device_service.h"
#include "runtime/exec_state.h"
#include "runtime/memory/mmio.h"

namespace mmio_inline {

// The drive's registered entry points (psx_devices_cdrom, which never moves).
extern const PsxCdromHooks* const cdrom_hooks;

// mmio_read8 of a CD-ROM port (0x1F801800..0x1F80180F) for a caller that has found nothing to
// sync: no render pass, no frozen time, no service pass running, no charge left to fold and the
// next device service ahead. Counts the access and reads the port; the answer's low byte is the
// value.
inline uint32_t read8_cdrom_synced(uint32_t address) {
    ++g_mmio_access_count;
    g_shadow_mmio_hits += static_cast<uint64_t>(static_cast<int64_t>(g_shadow_mmio_watch));
    g_mmio_last_load_address = address;
    g_mmio_last_load_width = 1;
    uint32_t (*const read)(uint32_t) = cdrom_hooks->read;
    if (read == nullptr) {
        ++g_io_openbus_reads;
        g_mmio_last_load_answer = 0;
        return 0;
    }
    const uint32_t answer = read(address & 0x1F801803u);
    g_mmio_last_load_answer = answer & 0xFFu;
    return answer;
}

}  // namespace mmio_inline
