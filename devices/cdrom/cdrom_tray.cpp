// CD-ROM drive: the lid, the disc roster, disc swaps, replayed tray events and the provisional
// mount of a savestate load.
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_drive.h"

#include <cstring>

#include "devices/cdrom/disc_access.h"
#include "devices/spu/spu_cd_audio.h"

enum { ROSTER_SLOTS = 8, ROSTER_PATH_BYTES = 1024 };

static char s_disc_roster[ROSTER_SLOTS][ROSTER_PATH_BYTES];
static int s_roster_count = 0;
static int s_selected = 0;
static uint32_t s_scope_tokens[ROSTER_SLOTS];
static int s_scope_token_count = 0;
static void* s_restore_kept = nullptr;
static int s_restore_in_progress = 0;

// Every path given keeps its disc number: a refused path leaves its slot empty, so a request for
// disc n never mounts another disc's image.
extern "C" void cdrom_disc_roster_set(const char* const* paths, int count, int selected) {
    s_roster_count = 0;
    s_selected = 0;
    std::memset(s_disc_roster, 0, sizeof s_disc_roster);
    if (paths == nullptr || count < 1) return;
    const int n = count < ROSTER_SLOTS ? count : ROSTER_SLOTS;
    for (int i = 0; i < n; ++i) {
        const char* p = paths[i];
        if (p != nullptr && std::strlen(p) < ROSTER_PATH_BYTES) std::strcpy(s_disc_roster[i], p);
    }
    s_roster_count = n;
    if (selected > 0 && s_roster_count >= selected && s_disc_roster[selected - 1][0] != '\0') s_selected = selected;
}

extern "C" int cdrom_disc_roster_count(void) { return s_roster_count; }

extern "C" const char* cdrom_disc_roster_path(int n) {
    if (n < 1 || n > s_roster_count || s_disc_roster[n - 1][0] == '\0') return nullptr;
    return s_disc_roster[n - 1];
}

extern "C" int cdrom_disc_selected(void) { return s_selected; }

extern "C" void cdrom_disc_scope_tokens_set(const uint32_t* tokens, int count) {
    s_scope_token_count = 0;
    if (tokens == nullptr || count <= 0) return;
    s_scope_token_count = count < ROSTER_SLOTS ? count : ROSTER_SLOTS;
    std::memcpy(s_scope_tokens, tokens, sizeof(uint32_t) * static_cast<size_t>(s_scope_token_count));
}

void present_lid_open_irq_if_ready(void) {
    if (g_cdrom.lid_irq_pending == 0 || g_cdrom.irq_flags != 0) return;
    const uint32_t flags = g_cdrom.source.flags;
    if ((flags & CD_SRC_CLOCK) != 0 && cd_now() < g_cdrom.source.clock.ack_gate) return;
    uint8_t r[2] = {0x11, 0x08};
    if ((flags & CD_SRC_LID_NOTICE) != 0 && g_cdrom.source.lid_notice_byte != 0) {
        r[0] = g_cdrom.source.lid_notice_byte;
    } else if ((flags & (CD_SRC_OCTOSHOCK_262 | CD_SRC_OCTOSHOCK_242)) != 0) {
        r[0] = g_cdrom.status;  // the compatibility lids answer with the status they set at the open
    } else {
        g_cdrom.status = 0x11;
    }
    cd_resp_set(r, 2);
    set_irq(5);
    fire_cdrom_irq();
    g_cdrom.lid_irq_pending = 0;
    if ((flags & CD_SRC_OCTOSHOCK_242) != 0) g_cdrom.status = 0x10;
}

void process_lid_state(void) {
    process_source_lid_notice();
    present_lid_open_irq_if_ready();
    if (g_cdrom.lid_irq_pending != 0) return;
    if (source_lid_spin_up_due()) return;
    if (g_cdrom.lid_open != 0 && cd_now() >= g_cdrom.lid_timer) {
        g_cdrom.lid_open = 0;
        g_cdrom.lid_timer = 0;
        g_cdrom.status = static_cast<uint8_t>((g_cdrom.status & 0x1E) | 0x10 | (g_cdrom.disc != nullptr ? 0x02 : 0));
        trace_cdrom('w', g_cdrom.disc != nullptr ? 1 : 0, 0, 0);
    }
}

// Stops what the disc was doing: reads, the held sector, CD audio, XA decoding and the SPU's
// CD-audio input. An open lid stops the spindle, so nothing plays on after it.
static void halt_disc_activity(void) {
    cd_silent_read_close();
    stop_read_stream();
    clear_held_sector();
    stop_cdda_playback();
    cd_reset_xa();
    spu_cd_audio_reset();
}

static void begin_tray_open_cycle(void) {
    halt_disc_activity();
    g_cdrom.status = 0x11;
    g_cdrom.lid_timer = cd_now() + CD_LID_CYCLE;
    g_cdrom.lid_open = 1;
    g_cdrom.shell_latch = 1;
    g_cdrom.lid_irq_pending = 1;
    present_lid_open_irq_if_ready();
    trace_cdrom('O', CD_LID_CYCLE, 0, 0);
}

extern "C" int cdrom_disc_select(int n) {
    if (n <= 0 || n > s_roster_count || s_disc_roster[n - 1][0] == '\0') return 0;
    begin_tray_open_cycle();
    iso_close(g_cdrom.disc);
    g_cdrom.disc = iso_open(s_disc_roster[n - 1]);
    if (g_cdrom.disc == nullptr) {
        s_selected = 0;
        return 0;
    }
    clear_sector_buffer();
    g_cdrom.delivered_lba = -1;
    g_cdrom.last_len = 0;
    ++g_cdrom.stream_generation;
    cd_warm_tracker_reset();
    g_cdrom.setloc_lba = -1;
    s_selected = n;
    uint32_t scope = s_roster_count < 2 ? 0 : static_cast<uint32_t>(n);
    if (n <= s_scope_token_count && s_scope_tokens[n - 1] > 0) scope = s_scope_tokens[n - 1];
    cd_set_disc_scope(scope);
    trace_cdrom('M', n, 0, 0);
    return 1;
}

extern "C" int cdrom_replace_disc(const char* path) {
    if (path == nullptr || path[0] == '\0' || cd_netplay_active() != 0) return 0;
    void* disc = iso_open(path);
    if (disc == nullptr) return 0;
    halt_disc_activity();
    clear_sector_buffer();
    void* previous = g_cdrom.disc;
    g_cdrom.disc = disc;
    begin_tray_open_cycle();
    iso_close(previous);
    trace_cdrom('W', static_cast<int32_t>(iso_sector_count(disc)), iso_track_count(disc), 0);
    return 1;
}

extern "C" void debug_force_cd_reinsert(void) { begin_tray_open_cycle(); }

extern "C" int cdrom_has_disc(void) { return g_cdrom.disc != nullptr && g_cdrom.lid_open == 0 ? 1 : 0; }
extern "C" uint32_t cdrom_mounted_sector_count(void) { return g_cdrom.disc != nullptr ? iso_sector_count(g_cdrom.disc) : 0; }
extern "C" int cdrom_mounted_track_count(void) { return g_cdrom.disc != nullptr ? iso_track_count(g_cdrom.disc) : 0; }

extern "C" void cdrom_route_observe(CdromRouteObservation* out) {
    if (out == nullptr) return;
    out->lid_open = g_cdrom.lid_open;
    out->disc_present = cdrom_has_disc();
    out->sector_count = static_cast<int32_t>(cdrom_mounted_sector_count());
    out->track_count = cdrom_mounted_track_count();
}

extern "C" void* cdrom_route_media_handle(void) { return g_cdrom.disc; }

extern "C" int cdrom_route_tray_open(void) {
    if (cd_netplay_active() != 0 || g_cdrom.lid_open != 0) return 0;
    if (source_lid_open()) {
        trace_cdrom('O', 0, 0, 0);
        return 1;
    }
    halt_disc_activity();
    g_cdrom.status = 0x11;
    g_cdrom.lid_open = 1;
    g_cdrom.shell_latch = 1;
    g_cdrom.lid_timer = ~0ull;
    g_cdrom.lid_irq_pending = 1;
    present_lid_open_irq_if_ready();
    trace_cdrom('O', 0, 0, 0);
    return 1;
}

extern "C" int cdrom_route_tray_close(void) {
    if (cd_netplay_active() != 0 || g_cdrom.lid_open == 0 || g_cdrom.disc == nullptr) return 0;
    g_cdrom.lid_open = 0;
    g_cdrom.lid_timer = 0;
    g_cdrom.status = static_cast<uint8_t>((g_cdrom.status & 0x0C) | 0x12);
    source_lid_close();
    trace_cdrom('C', static_cast<int32_t>(iso_sector_count(g_cdrom.disc)), 0, 0);
    return 1;
}

extern "C" int cdrom_route_disc_select(const char* path) {
    if (path == nullptr || path[0] == '\0' || cd_netplay_active() != 0 || g_cdrom.lid_open == 0) return 0;
    void* disc = iso_open(path);
    if (disc == nullptr) return 0;
    void* previous = g_cdrom.disc;
    g_cdrom.disc = disc;
    iso_close(previous);
    trace_cdrom('W', static_cast<int32_t>(iso_sector_count(disc)), iso_track_count(disc), 0);
    return 1;
}

extern "C" int cdrom_route_apply_event(int type, const char* path, char* error, int error_size) {
    const char* failure = nullptr;
    if (type == 2) {
        if (cdrom_route_tray_open()) return 1;
        failure = "tray open failed";
    } else if (type == 3) {
        if (cdrom_route_tray_close()) return 1;
        failure = "tray close failed";
    } else if (type == 4 && path != nullptr && path[0] != '\0') {
        if (cdrom_route_disc_select(path)) return 1;
        failure = "disc select failed";
    } else {
        failure = "unsupported route event";
    }
    if (error != nullptr && error_size > 0) {
        std::strncpy(error, failure, static_cast<size_t>(error_size) - 1);
        error[error_size - 1] = '\0';
    }
    return 0;
}

extern "C" int cdrom_restore_mount_begin(const char* path) {
    if (path == nullptr || path[0] == '\0' || cd_netplay_active() != 0 || s_restore_in_progress != 0) return 0;
    void* disc = iso_open(path);
    if (disc == nullptr) return 0;
    s_restore_kept = g_cdrom.disc;
    s_restore_in_progress = 1;
    g_cdrom.disc = disc;
    return 1;
}

extern "C" void cdrom_restore_mount_end(int ok) {
    if (s_restore_in_progress == 0) return;
    s_restore_in_progress = 0;
    if (ok != 0) {
        iso_close(s_restore_kept);
        trace_cdrom('W', static_cast<int32_t>(iso_sector_count(g_cdrom.disc)), iso_track_count(g_cdrom.disc), 1);
    } else {
        iso_close(g_cdrom.disc);
        g_cdrom.disc = s_restore_kept;
    }
    s_restore_kept = nullptr;
}

