// CD-ROM drive: power-on state, the environment's model settings and the disc of the game run.
// Until the reference timing models are built, a valid model setting is accepted and
// the drive keeps its default behaviour; an invalid one still ends the process.
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_debug.h"
#include "devices/cdrom/cdrom_drive.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <fstream>
#include <iterator>
#include <string>

#include "devices/cdrom/disc_access.h"
#include "devices/spu/spu_cd_audio.h"
#include "runtime/env_switch.h"

[[noreturn]] static void refuse(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    std::exit(2);
}

static bool is_one_of(const char* v, std::initializer_list<const char*> values) {
    for (const char* candidate : values) {
        if (std::strcmp(v, candidate) == 0) return true;
    }
    return false;
}

// "default" or unset: 0; the reference value: 1; anything else ends the process.
static int read_two_way_model(const char* name) {
    const char* v = env_switch_value(name);
    if (v == nullptr || std::strcmp(v, "default") == 0) return 0;
    if (std::strcmp(v, "octoshock-2.2.2") == 0) return 1;
    char message[512];
    std::snprintf(message, sizeof message, "[CDROM] Unsupported %s=%s", name, v);
    refuse(message);
}

static bool read_file(const char* path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Checks the reference model settings and returns the firmware model.
static int read_model_settings(void) {
    const int firmware = read_two_way_model("PSX_CD_FIRMWARE_MODEL");
    read_two_way_model("PSX_CD_XA_EOF_MODEL");
    read_two_way_model("PSX_CD_COLD_STATUS_MODEL");
    const int toc_seek = read_two_way_model("PSX_CD_TOC_SEEK_MODEL");
    const int explicit_seek = read_two_way_model("PSX_CD_EXPLICIT_SEEK_MODEL");
    const char* start = env_switch_value("PSX_CD_READ_START_MODEL");
    const bool pipeline = start != nullptr && std::strcmp(start, "octoshock-2.2.2-pipeline") == 0;

    std::string tape;
    bool clock = false;
    if (const char* path = env_switch_value("PSX_CD_SOURCE_CLOCK_TAPE")) {
        const bool loaded = read_file(path, &tape) && tape.compare(0, 11, "PSX-CD-RNG1") == 0;
        if (toc_seek == 0 || explicit_seek == 0 || !pipeline || !loaded) {
            refuse("[CDROM] Source clock needs a valid tape, source seek models and source pipeline");
        }
        clock = true;
    }
    if (const char* path = env_switch_value("PSX_CD_SOURCE_CLOCK_TAPE_EXTENSION")) {
        std::string longer;
        if (!clock || !read_file(path, &longer) || longer.size() <= tape.size() ||
            longer.compare(0, tape.size(), tape) != 0) {
            refuse("[CDROM] Source clock extension must preserve the entire original tape prefix");
        }
    }
    const char* drive = env_switch_value("PSX_CD_DRIVE_MODEL");
    if (drive != nullptr) {
        if (!is_one_of(drive, {"octoshock-2.7", "octoshock-2.4.2", "octoshock-2.6.2", "nymashock-1.29.0",
                               "nymashock-1.32.1"})) {
            char message[512];
            std::snprintf(message, sizeof message, "[CDROM] Unsupported PSX_CD_DRIVE_MODEL=%s", drive);
            refuse(message);
        }
        if (!clock) refuse("[CDROM] PSX_CD_DRIVE_MODEL needs the source clock tape");
    }
    if (const char* order = env_switch_value("PSX_CD_INIT_DRAW_ORDER")) {
        if (drive == nullptr) refuse("[CDROM] PSX_CD_INIT_DRAW_ORDER needs PSX_CD_DRIVE_MODEL");
        if (!is_one_of(order, {"jitter-first", "floor-first"})) {
            char message[512];
            std::snprintf(message, sizeof message, "[CDROM] Unsupported PSX_CD_INIT_DRAW_ORDER=%s", order);
            refuse(message);
        }
    }
    if (const char* cdda = env_switch_value("PSX_CD_CDDA_MODEL")) {
        if (std::strcmp(cdda, "octoshock-2.3") != 0 || !clock) refuse("[CDROM] Invalid source CDDA model or missing clock");
    }
    return firmware;
}

extern "C" void cdrom_init(const char* path) {
    const int firmware = read_model_settings();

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
    g_cdrom.firmware_model = firmware;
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
    g_cdrom.status = g_cdrom.disc != nullptr ? 0x02 : 0x10;
    g_cdrom.paused = g_cdrom.disc != nullptr ? 1 : 0;

    cd_diag_reset_rings();
    trace_cdrom('N', g_cdrom.disc != nullptr ? 1 : 0, 0, 0);
}
