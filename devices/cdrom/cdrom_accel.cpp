// CD-ROM drive: load acceleration (speed divisor, instant mode, warm routes, the post-load boost,
// resident reads), the frame loop's load queries and its turbo-loads gate.
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_drive.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/cdrom/disc_access.h"
#include "runtime/clock/host_clock.h"
#include "runtime/dma/dma.h"
#include "runtime/env_switch.h"

enum { BOOST_VBLANKS = 180, BOOST_CAP = 4096 };

extern "C" int cdrom_get_speed(void) { return g_cdrom.speed; }
extern "C" void cdrom_set_speed(int n) { g_cdrom.speed = n; }
extern "C" int cdrom_get_game_speed(void) { return g_cdrom.game_speed; }
extern "C" void cdrom_set_game_speed(int n) { g_cdrom.game_speed = n; }
extern "C" void cdrom_notify_game_started(void) { g_cdrom.speed = g_cdrom.game_speed; }
extern "C" void cdrom_set_instant_rate(int n) { g_cdrom.instant_rate = n < 1 ? 1 : (n > 4096 ? 4096 : n); }
extern "C" int cdrom_get_instant_rate(void) { return g_cdrom.instant_rate; }

int32_t cd_warm_route_speed(void) {
    const int32_t r = g_cdrom.warm.active_route;
    if (r < 0 || r >= g_cdrom.warm.route_count) return 32;
    return g_cdrom.warm_routes[r].speed;
}

void cd_warm_tracker_reset(void) {
    g_cdrom.warm.armed = 0;
    g_cdrom.warm.active = 0;
    g_cdrom.warm.arm_lba = -1;
    g_cdrom.warm.active_route = -1;
    g_cdrom.warm.last_lba = -1;
    g_cdrom.warm.next_entry = 0;
}

extern "C" int cdrom_register_warm_route(int arm_lba, const uint32_t* lbas, int count, int rate) {
    if (arm_lba < 0 || lbas == nullptr || count < 1 || count > CD_WARM_ROUTE_ENTRIES ||
        g_cdrom.warm.route_count >= CD_WARM_ROUTES) {
        return 0;
    }
    CdromWarmRoute& route = g_cdrom.warm_routes[g_cdrom.warm.route_count++];
    route.arm_lba = arm_lba;
    std::memcpy(route.lbas, lbas, sizeof(uint32_t) * static_cast<size_t>(count));
    route.count = count;
    route.speed = rate < 1 ? 1 : (rate > 4096 ? 4096 : rate);
    g_cdrom.warm.configured = 1;
    g_cdrom.warm.enabled = 1;
    cd_warm_tracker_reset();
    return 1;
}

extern "C" void cdrom_warm_route_set_enabled(int on) {
    g_cdrom.warm.enabled = on != 0 ? 1 : 0;
    if (on == 0) cd_warm_tracker_reset();
}

void warm_route_on_setloc(int32_t n) {
    CdromWarmTracker& w = g_cdrom.warm;
    if (w.configured == 0 || w.enabled == 0) return;
    for (int i = 0; i < w.route_count; ++i) {
        if (g_cdrom.warm_routes[i].arm_lba == n) {
            w.armed = 1;
            w.active = 0;
            w.arm_lba = n;
            w.active_route = -1;
            w.next_entry = 0;
            w.last_lba = n;
            return;
        }
    }
    if (w.active != 0 && n != w.last_lba) {
        const CdromWarmRoute& route = g_cdrom.warm_routes[w.active_route];
        if (w.next_entry < route.count && static_cast<int32_t>(route.lbas[w.next_entry]) == n) {
            w.last_lba = n;
            ++w.next_entry;
        } else {
            cd_warm_tracker_reset();
            ++w.mismatches;
        }
        return;
    }
    if (w.armed != 0) {
        for (int i = 0; i < w.route_count; ++i) {
            const CdromWarmRoute& route = g_cdrom.warm_routes[i];
            if (route.arm_lba == w.arm_lba && static_cast<int32_t>(route.lbas[0]) == n) {
                w.armed = 0;
                w.active = 1;
                w.active_route = i;
                w.next_entry = 1;
                w.last_lba = n;
                ++w.matches;
                return;
            }
        }
        w.armed = 0;
        w.arm_lba = -1;
        ++w.mismatches;
    }
}

extern "C" int cdrom_warm_route_stats_json(char* buf, int size) {
    if (buf == nullptr || size <= 0) return 0;
    const CdromWarmTracker& w = g_cdrom.warm;
    const CdromWarmRoute* route = nullptr;
    if (w.active != 0 && w.active_route >= 0) route = &g_cdrom.warm_routes[w.active_route];
    else if (w.route_count > 0) route = &g_cdrom.warm_routes[0];
    return std::snprintf(
        buf, static_cast<size_t>(size),
        "\"configured\":%d,\"enabled\":%d,\"armed\":%d,\"active\":%d,\"routes\":%d,\"active_route\":%d,\"arm_lba\":%d,"
        "\"route_entries\":%d,\"next_entry\":%d,\"rate\":%d,\"matches\":%llu,\"mismatches\":%llu,\"sectors\":%llu,"
        "\"consumer_waits\":%llu,\"consumer_wait_cycles\":%llu",
        static_cast<int>(w.configured), static_cast<int>(w.enabled), static_cast<int>(w.armed),
        static_cast<int>(w.active), w.route_count, w.active != 0 ? w.active_route : -1,
        route != nullptr ? route->arm_lba : -1, route != nullptr ? route->count : 0, w.next_entry,
        route != nullptr ? route->speed : 0, static_cast<unsigned long long>(w.matches),
        static_cast<unsigned long long>(w.mismatches), static_cast<unsigned long long>(w.sectors),
        static_cast<unsigned long long>(w.consumer_waits), static_cast<unsigned long long>(w.consumer_wait_cycles));
}

extern "C" void cdrom_apply_savestate_delay_caps(int verbose) {
    const uint64_t now = cd_now();
    const uint64_t cap = now + BOOST_CAP;
    if (g_cdrom.pending_active != 0 && g_cdrom.pending_due > cap) {
        if (verbose) {
            std::fprintf(stderr, "cdrom: savestate clamped pending cmd=0x%02X delay %d -> %d\n", g_cdrom.pending_cmd,
                         static_cast<int>(g_cdrom.pending_due - now), BOOST_CAP);
        }
        g_cdrom.pending_due = cap;
    }
    if (g_cdrom.reading != 0 && g_cdrom.xa_active == 0 && g_cdrom.read_delay > BOOST_CAP) {
        if (verbose) std::fprintf(stderr, "cdrom: savestate clamped read_delay %d -> %d\n", g_cdrom.read_delay, BOOST_CAP);
        g_cdrom.read_delay = BOOST_CAP;
        g_cdrom.next_sector_due = cap;
    }
    if (g_cdrom.irq_due > cap) g_cdrom.irq_due = cap;
}

extern "C" void cdrom_accelerate_after_savestate(void) {
    // Capping the waits of a restored drive changes when the guest sees its interrupts: the run would
    // end frames earlier than the one the state was saved in. Only a player who asked for faster
    // loads gets that.
    if (g_cdrom.speed == 1) {
        g_cdrom.boost_vblanks = 0;
        return;
    }
    g_cdrom.boost_vblanks = BOOST_VBLANKS;
    const bool verbose = env_switch_starts("PSX_POST_LOAD_PROBE", '1');
    cdrom_apply_savestate_delay_caps(verbose ? 1 : 0);
    if (verbose) {
        std::fprintf(stderr, "cdrom: savestate boost armed for %d vblanks (delay cap %d)\n", BOOST_VBLANKS, BOOST_CAP);
    }
}

extern "C" void cdrom_savestate_boost_vblank(void) {
    if (cd_resimulating() != 0 || g_cdrom.boost_vblanks <= 0) return;
    cdrom_apply_savestate_delay_caps(0);
    --g_cdrom.boost_vblanks;
}

extern "C" int cdrom_savestate_cd_wait_active(void) {
    if (g_cdrom.boost_vblanks <= 0) return 0;
    const bool second_waits = g_cdrom.pending_active != 0 && g_cdrom.pending_due > cd_now();
    const bool plain_stream = g_cdrom.reading != 0 && g_cdrom.xa_active == 0;
    return second_waits || plain_stream ? 1 : 0;
}

extern "C" int cdrom_savestate_boost_vblanks_remaining(void) { return g_cdrom.boost_vblanks; }

// The conditions a resident read shares: a plain double-speed ReadN at the head, the drive idle.
static bool resident_stream_ready(int lba, bool allow_fifo) {
    if (g_cdrom.disc == nullptr || g_cdrom.lid_open != 0) return false;
    const uint32_t sectors = iso_sector_count(g_cdrom.disc);
    if (lba < 0 || lba > 0x7FFFFF00 || static_cast<uint32_t>(lba) >= sectors) return false;
    if (g_cdrom.reading == 0 || g_cdrom.read_cmd != CD_CMD_READN || (g_cdrom.mode & 0xDF) != 0x80) return false;
    if (g_cdrom.xa_active != 0 || g_cdrom.cdda_playing != 0 || g_cdrom.setloc_pending != 0) return false;
    if (cd_head_lba() != lba) return false;
    if (g_cdrom.irq_flags != 0 || g_cdrom.pending_active != 0 || g_cdrom.busy != 0 || g_cdrom.held_ready != 0 ||
        g_cdrom.held_due != 0 || g_cdrom.param_count != 0 || g_cdrom.resp_pos < g_cdrom.resp_len ||
        dma_cdrom_transfer_active() != 0) {
        return false;
    }
    return allow_fifo || !cd_fifo_not_empty();
}

// Reads raw sector `lba` and checks it is a plain form 1 data sector holding `user`.
static bool resident_sector_matches(int lba, const uint8_t* user, uint8_t* raw) {
    if (iso_read_raw_sector(g_cdrom.disc, static_cast<uint32_t>(lba), raw, 2352) != 1) return false;
    if (raw[15] != 2 || std::memcmp(raw + 16, raw + 20, 4) != 0 || (raw[18] & 0x6E) != 0x08) return false;
    return std::memcmp(raw + 24, user, 2048) == 0;
}

extern "C" int cdrom_resident_complete_read(int lba, int count, const uint8_t* last_sector_data,
                                            CdromResidentCallback callback, void* user) {
    if (count <= 0 || last_sector_data == nullptr || callback == nullptr) return 0;
    if (!resident_stream_ready(lba, false)) return 0;
    if (static_cast<uint64_t>(lba) + static_cast<uint64_t>(count) > iso_sector_count(g_cdrom.disc)) return 0;
    if (lba != g_cdrom.setloc_lba) return 0;
    const int last = lba + count - 1;
    uint8_t raw[2352];
    if (!resident_sector_matches(last, last_sector_data, raw)) return 0;
    if (callback(user) == 0) return 0;

    stop_read_stream();
    g_cdrom.status &= 0x1F;
    clear_sector_buffer();
    const int32_t k = count & 7;
    g_cdrom.ring_read = k;
    g_cdrom.ring_write = k;
    CdromSectorSlot& slot = g_cdrom.ring[k];
    const bool whole = (g_cdrom.mode & 0x20) != 0;
    slot.length = whole ? CD_SECTOR_BYTES : 2048;
    std::memcpy(slot.data, whole ? raw + 12 : raw + 24, static_cast<size_t>(slot.length));
    slot.consumed = slot.length;
    std::memcpy(g_cdrom.fifo.data, slot.data, CD_SECTOR_BYTES);
    g_cdrom.fifo.length = slot.length;
    g_cdrom.fifo.position = whole ? 2060 : 2048;
    g_cdrom.request |= 0x80;
    std::memcpy(g_cdrom.last_sector_buffer, slot.data, CD_SECTOR_BYTES);
    g_cdrom.delivered_lba = last;
    g_cdrom.last_len = slot.length;
    g_cdrom.last_frame = static_cast<int32_t>(cd_host_frame());
    g_cdrom.last_mode = g_cdrom.mode;
    g_cdrom.last_kind = 1;
    g_cdrom.paused = 0;
    g_cdrom.stream_delivered = 1;
    g_cdrom.last_header_mode = raw[15];
    std::memcpy(g_cdrom.last_subheader, raw + 16, 4);
    cd_set_head_lba(lba + count);
    g_cdrom.setloc_pending = 0;
    record_sector_history(last, slot.length, g_cdrom.mode, 1, slot.data, raw + 16, 1, 0, 0);
    trace_cdrom('H', lba, count, 0);
    return 1;
}

extern "C" int cdrom_resident_feed_sector(int lba, const uint8_t* data) {
    if (data == nullptr || !resident_stream_ready(lba, true)) return 0;
    if (g_cdrom.data_end_pending != 0 || g_cdrom.cdda_ended != 0) return 0;
    if (cd_fifo_not_empty() && !(g_cdrom.fifo.length == CD_SECTOR_BYTES && g_cdrom.mode == 0xA0 &&
                              g_cdrom.fifo.position == 2060 && g_cdrom.last_mode == 0xA0 && g_cdrom.last_kind != 0 &&
                              lba == g_cdrom.delivered_lba + 1)) {
        return 0;
    }
    uint8_t raw[2352];
    if (!resident_sector_matches(lba, data, raw)) return 0;
    const int32_t a = lba + 150;
    if (raw[12] != cd_bcd(a / 4500) || raw[13] != cd_bcd((a % 4500) / 75) || raw[14] != cd_bcd(a % 75)) return 0;
    const uint64_t id = cd_timing_open(lba, cd_now());
    g_cdrom.fifo.length = 0;
    g_cdrom.fifo.position = 0;
    deliver_read_sector_with_raw(raw, id);
    cd_timing_flag(id, 1);
    g_cdrom.consumer_stall = 0;
    g_cdrom.read_delay = sector_delay_cycles();
    g_cdrom.next_sector_due = cd_now() + static_cast<uint64_t>(g_cdrom.read_delay);
    trace_cdrom('H', lba, 1, 0);
    return 1;
}

extern "C" int cdrom_load_in_progress(void) {
    if (g_cdrom.xa_active != 0) return 0;
    if (g_cdrom.reading != 0) return 1;
    return cd_recent_burst_within(30) ? 1 : 0;
}

extern "C" int cdrom_data_load_read_now(void) {
    return g_cdrom.reading != 0 && g_cdrom.xa_active == 0 && (g_cdrom.mode & 0x40) == 0 && g_cdrom.cdda_playing == 0;
}

extern "C" int cdrom_data_read_active(void) { return g_cdrom.reading != 0 && g_cdrom.xa_active == 0; }
extern "C" int cdrom_xa_mode_enabled(void) { return (g_cdrom.mode & 0x40) != 0 ? 1 : 0; }

extern "C" void turbo_loads_gate_reset(TurboLoadsGate* gate) {
    if (gate == nullptr) return;
    gate->window = 0;
    gate->engaged = 0;
    gate->hold = 0;
}

extern "C" int turbo_loads_gate_allowed(int enabled, int netplay, int resimulating, int route_armed) {
    return enabled != 0 && netplay == 0 && resimulating == 0 && route_armed == 0 ? 1 : 0;
}

extern "C" int turbo_loads_gate_window_reads(const TurboLoadsGate* gate) {
    return gate != nullptr ? __builtin_popcountll(gate->window) : 0;
}

extern "C" int turbo_loads_gate_step(TurboLoadsGate* gate, int read_now, int force, int hold_frames) {
    if (gate == nullptr) return 0;
    gate->window = ((gate->window << 1) & 0x0FFFFFFFFFFFFFFFull) | (read_now != 0 ? 1u : 0u);
    if (gate->engaged == 0) {
        if (turbo_loads_gate_window_reads(gate) < 40) return 0;
        gate->engaged = 1;
    }
    if (read_now != 0 || force != 0) {
        gate->hold = hold_frames;
    } else if (gate->hold-- <= 0) {
        turbo_loads_gate_reset(gate);
        return 0;
    }
    return 1;
}
