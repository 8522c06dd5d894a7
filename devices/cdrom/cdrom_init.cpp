// CD-ROM drive: power-on state, the environment's model settings and the disc of the game run.
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_debug.h"
#include "devices/cdrom/cdrom_drive.h"

#include <cstring>

#include "devices/cdrom/disc_access.h"
#include "devices/spu/spu_cd_audio.h"

extern "C" void cdrom_init(const char* path) {
    const uint32_t models = cd_source_read_settings();

    const int32_t game_speed = g_cdrom.game_speed;
    const int32_t instant_rate = g_cdrom.instant_rate;
    uint8_t pending_volume[4], applied_volume[4];
    std::memcpy(pending_volume, g_cdrom.pending_volume, 4);
    std::memcpy(applied_volume, g_cdrom.applied_volume, 4);
    void* disc = g_cdrom.disc;

    stop_read_stream();
    g_cdrom = CdromDriveState{};
    g_cdrom.game_speed = game_speed;
    g_cdrom.instant_rate = instant_rate;
    std::memcpy(g_cdrom.pending_volume, pending_volume, 4);
    std::memcpy(g_cdrom.applied_volume, applied_volume, 4);
    g_cdrom.source.flags = models;
    g_cdrom.source.clock.arg_phase = -1;
    g_cdrom.source.head.next_step = ~0ull;
    g_cdrom.source.head.reported_lba = -1;
    g_cdrom.source.cdda.start_track = -1;
    g_cdrom.source.cdda.report_digit = 255;
    g_cdrom.speed = 1;
    g_cdrom.irq_enable = 0x1F;
    g_cdrom.last_kind = 255;
    g_cdrom.delivered_lba = -1;
    g_cdrom.setloc_lba = -1;
    cd_reset_xa();
    cd_warm_tracker_reset();
    spu_cd_audio_reset();
    cdrom_debug_clear_sector_history();

    // No path means no disc: whatever was mounted before is closed.
    iso_close(disc);
    g_cdrom.disc = path != nullptr && path[0] != '\0' ? iso_open(path) : nullptr;
    const uint8_t spinning = (models & CD_SRC_COLD_STATUS) != 0 ? 0x12 : 0x02;
    g_cdrom.status = g_cdrom.disc != nullptr ? spinning : 0x10;
    g_cdrom.paused = g_cdrom.disc != nullptr ? 1 : 0;

    cd_diag_reset_rings();
    trace_cdrom('N', g_cdrom.disc != nullptr ? 1 : 0, 0, 0);
}
