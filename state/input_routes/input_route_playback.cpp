// Input-route playback: console events and markers at each frame boundary, the recorded input
// handed to the pads, receipts of console events and the boundary checkpoint record.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/disc_access.h"
#include "devices/cdrom/disc_identity.h"
#include "devices/sio/sio.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/host_frame.h"
#include "runtime/env_switch.h"
#include "runtime/memory/memory.h"
#include "runtime/sha256.h"
#include "state/savestates/disc_digest.h"
#include "state/input_routes/input_route_observer.h"
#include "state/input_routes/input_route_session.h"
#include "state/input_routes/input_route_session_state.h"
#include "state/replays/replay_identity.h"
#include "state/savestates/savestate_slots.h"

namespace {

constexpr uint32_t kCheckedRam = 2u << 20;
constexpr uint32_t kPage = 4096;
constexpr int kListedPages = 16;

bool full_audit() { return env_switch_is("PSX_INPUT_ROUTE_FULL_AUDIT", "1") && env_switch_text("PSX_INPUT_ROUTE_CAPTURE_DIR"); }

uint64_t page_hash(const uint8_t* page) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint32_t i = 0; i < kPage; ++i) {
        h ^= page[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

const InputRouteCheckpoint* checkpoint_at(uint32_t frame) {
    const InputRouteSession& s = input_route_session();
    for (uint32_t i = 0; i < s.description->checkpoint_count; ++i) {
        if (s.checkpoints[i].frame == frame) return &s.checkpoints[i];
    }
    return nullptr;
}

void print_expected(uint32_t frame, const InputRouteCheckpoint& c, const uint64_t* pages) {
    char hex[65];
    psx_sha256_hex(c.ram_sha256, hex);
    std::printf("input_route_marker_expected: frame=%u cycle=%llu ram_sha256=%s differing_pages=", frame,
                (unsigned long long)c.cycle, hex);
    uint32_t differing = 0;
    for (uint32_t p = 0; p < kCheckedRam / kPage; ++p) {
        if (pages[p] == c.page_hashes[p]) continue;
        if (differing < kListedPages) std::printf("%s0x%06X", differing ? "," : "", p * kPage);
        ++differing;
    }
    std::printf("%s (%u)\n", differing > kListedPages ? ",..." : "", differing);
}

void evaluate_marker(const InputRouteMarker& marker) {
    InputRouteSession& s = input_route_session();
    const InputRouteCheckpoint* c = checkpoint_at(marker.frame);
    const uint64_t cycle = psx_cycle_count;
    static uint8_t ram[kCheckedRam];
    std::memset(ram, 0, sizeof ram);
    const uint32_t have = g_psx_ram_size < kCheckedRam ? g_psx_ram_size : kCheckedRam;
    if (g_psx_ram != nullptr) std::memcpy(ram, g_psx_ram, have);
    uint8_t digest[32];
    psx_sha256_compute(ram, kCheckedRam, digest);
    static uint64_t pages[kCheckedRam / kPage];
    for (uint32_t p = 0; p < kCheckedRam / kPage; ++p) pages[p] = page_hash(ram + p * kPage);
    const char* verdict = "unrecorded";
    if (c != nullptr) {
        verdict = std::memcmp(digest, c->ram_sha256, 32) == 0 && cycle == c->cycle ? "match" : "mismatch";
    }
    char hex[65];
    psx_sha256_hex(digest, hex);
    std::printf("input_route_marker: frame=%u kind=%s cycle=%llu ram_sha256=%s checkpoint=%s\n", marker.frame,
                marker.kind == 1 ? "menu" : "gameplay", (unsigned long long)cycle, hex, verdict);
    if (std::strcmp(verdict, "mismatch") == 0) {
        s.all_matched = false;
        print_expected(marker.frame, *c, pages);
    }
    std::fflush(stdout);
}

// Runs the events of frame f; 2 when one failed (the route is disarmed), else -1.
int run_events(uint32_t f) {
    InputRouteSession& s = input_route_session();
    const InputRouteV3Description& d = *s.description;
    while (s.next_event < d.event_count && d.events[s.next_event].frame == f) {
        const InputRouteEvent& e = d.events[s.next_event];
        const char* path = nullptr;
        if (e.kind == 4) {
            path = e.disc >= 1 && e.disc <= s.roster.size() ? s.roster[e.disc - 1].c_str() : "";
            uint8_t kind = 0, digest[32];
            const InputRouteDisc& want = d.discs[e.disc - 1];
            if (disc_digest_path(path, &kind, digest, 0) != nullptr || kind != want.kind ||
                std::memcmp(digest, want.digest, 32) != 0) {
                std::fprintf(stderr, "input route event failed: frame=%u kind=%u disc=%u reason=disc changed after "
                                     "admission\n", f, e.kind, e.disc);
                input_route_session_disarm();
                return 2;
            }
        }
        char reason[160] = {};
        if (s.executor != nullptr && s.executor(e.kind, e.disc, path, reason, sizeof reason)) {
            ++s.next_event;
            continue;
        }
        std::fprintf(stderr, "input route event failed: frame=%u kind=%u disc=%u%s%s\n", f, e.kind, e.disc,
                     reason[0] ? " reason=" : "", reason);
        input_route_session_disarm();
        return 2;
    }
    return -1;
}

void take_step() {
    InputRouteSession& s = input_route_session();
    if (--s.left != 0) return;
    if (++s.position >= s.steps) return;
    s.left = s.is_two_port ? s.two_port[s.position].count
             : s.is_dualshock ? s.dualshock[s.position].count
                              : s.digital[s.position].count;
}

uint16_t next_word() {
    InputRouteSession& s = input_route_session();
    const bool inside = s.position < s.steps;
    if (s.is_two_port) {
        s.port2 = 0xFFFF;
        if (!inside) return 0xFFFF;
        const InputRouteTwoPortStep step = s.two_port[s.position];
        s.port2 = step.port2;
        take_step();
        return step.port1;
    }
    if (s.is_dualshock) {
        s.analog = 0;
        std::memset(s.sticks, 0x80, 4);
        if (!inside) return 0xFFFF;
        const InputDualshockStep step = s.dualshock[s.position];
        std::memcpy(s.sticks, step.sticks, 4);
        s.analog = step.analog;
        take_step();
        return step.buttons;
    }
    if (!inside) return 0xFFFF;
    const uint16_t word = s.digital[s.position].buttons;
    take_step();
    return word;
}

uint32_t pack_sticks(const uint8_t b[4]) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

bool port2_neutral_dualshock() {
    if (!env_switch_is("PSX_INPUT_ROUTE_PORT2", "dualshock-neutral")) return true;
    uint8_t sticks[4];
    sio_get_pad_sticks(1, sticks);
    return sio_get_pad_config_capable(1) && sio_get_pad_buttons_slot(1) == 0xFFFF && sio_get_pad_mode_button(1) == 0 &&
           sticks[0] == 0x80 && sticks[1] == 0x80 && sticks[2] == 0x80 && sticks[3] == 0x80;
}

void report_delivery() {
    const InputRouteSession& s = input_route_session();
    if (s.is_dualshock) {
        uint8_t sticks[4];
        sio_get_pad_sticks(0, sticks);
        const int port_ok = !sio_get_multitap() && sio_get_pad_connected(0) && port2_neutral_dualshock();
        input_route_observer_dualshock_applied(sio_get_pad_buttons_slot(0), pack_sticks(sticks), port_ok,
                                               sio_get_pad_config_capable(0), sio_get_pad_analog(0));
    } else {
        input_route_observer_applied(sio_get_pad_buttons_slot(0), sio_get_pad_connected(0), sio_get_pad_analog(0));
    }
}

uint8_t axis(uint8_t v, bool raw) { return raw ? v : uint8_t((uint32_t(v) * 65280u + 32767u) / 65535u); }

void escape_into(std::string* out, const char* text) {
    for (const char* p = text ? text : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out->push_back('\\');
            out->push_back(char(c));
        } else if (c < 0x20) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            *out += u;
        } else {
            out->push_back(char(c));
        }
    }
}

// Creates "disc-events.jsonl" in the capture folder, exclusively.
FILE* open_receipts() {
    const char* dir = env_switch_text("PSX_INPUT_ROUTE_CAPTURE_DIR");
    if (dir == nullptr) return nullptr;
    const std::string path = std::string(dir) + "/disc-events.jsonl";
    if (path.size() >= 4096) return nullptr;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "w");
    if (f == nullptr) ::close(fd);
    return f;
}

bool record_fits(const InputRouteSessionCheckpoint& r) {
    const InputRouteSession& s = input_route_session();
    const uint32_t* w = r.words;
    const uint32_t frames = s.frames;
    const uint32_t markers = s.description ? s.description->marker_count : 0;
    const uint32_t events = s.description ? s.description->event_count : 0;
    return w[0] <= 1 && w[6] <= 1 && w[1] == uint32_t(s.owns_ports) && w[2] == uint32_t(s.armed) &&
           w[7] == uint32_t(s.exit_after_markers) && w[3] <= frames + 1 && w[4] <= markers && w[5] <= events;
}

// The replay identity and the route product follow a selected disc; its digest is computed ahead.
void input_route_disc_changed(const char* serial, const char* path) {
    replay_digest_thread_join();
    disc_digest_cache_cancel(0);
    {
        std::lock_guard<std::mutex> lock(replay_identity_mutex());
        replay_identity_set_disc(serial, path);
        input_route_session_set_disc(serial, path);
    }
    replay_digest_prefetch_start();
}

void observe_drive(InputRouteDriveState* out) {
    CdromRouteObservation o{};
    cdrom_route_observe(&o);
    *out = InputRouteDriveState{o.lid_open, o.disc_present, o.sector_count, o.track_count};
}

}  // namespace

extern "C" int input_route_session_boundary(void) {
    InputRouteSession& s = input_route_session();
    if (!s.events_or_markers || !s.description) return -1;
    const uint32_t f = s.input_frame++;
    if (run_events(f) == 2) return 2;
    const InputRouteV3Description& d = *s.description;
    if (s.next_marker >= d.marker_count || d.markers[s.next_marker].frame != f) return -1;
    while (s.next_marker < d.marker_count && d.markers[s.next_marker].frame == f) {
        evaluate_marker(d.markers[s.next_marker++]);
    }
    if (s.next_marker < d.marker_count) return -1;
    std::printf("input_route_markers_complete: markers=%u result=%s\n", d.marker_count,
                s.all_matched ? "match" : "mismatch");
    std::fflush(stdout);
    if (!s.exit_after_markers) return -1;
    return s.all_matched ? 0 : 3;
}

extern "C" int input_route_session_release_override(void) {
    InputRouteSession& s = input_route_session();
    if (!s.release_armed) return -1;
    if (!s.capture) return next_word();
    input_route_observer_mark_running(1);
    if (s.capture_frame > 0) report_delivery();
    input_route_observer_boundary(s.capture_frame, psx_host_frame_count());
    if (input_route_observer_terminal_frame() != 0) {
        input_route_observer_mark_running(0);
        return sio_get_pad_buttons_slot(0);
    }
    const uint16_t word = next_word();
    if (s.is_dualshock) {
        input_route_observer_source_frame(uint64_t(s.capture_frame) + 1);
        input_route_observer_dualshock_input(word, pack_sticks(s.sticks), s.analog);
    } else {
        input_route_observer_input(word);
    }
    input_route_observer_mark_running(0);
    ++s.capture_frame;
    return word;
}

extern "C" int input_route_session_release_dualshock(int buttons) {
    const InputRouteSession& s = input_route_session();
    if (!s.release_armed || !s.is_dualshock) return 0;
    const bool raw = env_switch_is("PSX_INPUT_ROUTE_AXIS_MODEL", "octoshock-byte");
    sio_set_pad_state_slot(0, uint16_t(buttons));
    sio_set_pad_sticks(0, axis(s.sticks[1], raw), axis(s.sticks[0], raw), axis(s.sticks[3], raw),
                       axis(s.sticks[2], raw));
    sio_set_pad_mode_button(0, s.analog);
    return 1;
}

extern "C" int input_route_session_release_port2(uint16_t* buttons) {
    const InputRouteSession& s = input_route_session();
    if (!s.release_armed || !s.is_two_port || buttons == nullptr) return 0;
    *buttons = s.port2;
    return 1;
}

extern "C" int input_route_session_event_position(uint32_t* frame, uint32_t* index) {
    const InputRouteSession& s = input_route_session();
    if (!s.events_or_markers || !s.description || s.next_event >= s.description->event_count) return 0;
    if (frame != nullptr) *frame = s.input_frame == 0 ? 0 : s.input_frame - 1;
    if (index != nullptr) *index = s.next_event;
    return 1;
}

extern "C" int input_route_session_event_receipt(int kind, int disc_index, int result, uint64_t runtime_frame,
                                                 uint64_t cycle, const InputRouteDriveState* before,
                                                 const InputRouteDriveState* after, const char* source_path,
                                                 int source_available, const char* reason) {
    InputRouteSession& s = input_route_session();
    if (!full_audit()) return 1;
    if (!s.events_or_markers || !s.description || s.input_frame == 0 || s.next_event >= s.description->event_count) {
        return 0;
    }
    if (s.receipts == nullptr) s.receipts = open_receipts();
    if (s.receipts == nullptr) return 0;
    const InputRouteDriveState none{};
    const InputRouteDriveState& b = before ? *before : none;
    const InputRouteDriveState& a = after ? *after : none;
    char head[512];
    std::snprintf(head, sizeof head,
                  "{\"source_input_frame\":%u,\"route_boundary\":%u,\"runtime_frame\":%llu,\"phase\":\"before_next_"
                  "input\",\"ordinal\":%u,\"event\":%d,\"disc_index\":%d,\"cycle\":%llu,\"result\":%d,"
                  "\"tray_open_before\":%d,\"tray_open_after\":%d,\"media_ready_after\":%d,\"actual_sectors\":%d,"
                  "\"actual_tracks\":%d,\"actual_source_available\":%d,\"actual_bin_path\":\"",
                  s.input_frame, s.input_frame - 1, (unsigned long long)runtime_frame, s.next_event, kind, disc_index,
                  (unsigned long long)cycle, result, b.tray_open, a.tray_open, a.media_ready, a.sectors, a.tracks,
                  source_available ? 1 : 0);
    std::string line(head);
    escape_into(&line, source_available ? source_path : "");
    line += "\",\"reason\":\"";
    escape_into(&line, reason);
    line += "\"}\n";
    return std::fwrite(line.data(), 1, line.size(), s.receipts) == line.size() && std::fflush(s.receipts) == 0;
}

extern "C" int input_route_session_checkpoint_get(InputRouteSessionCheckpoint* out) {
    const InputRouteSession& s = input_route_session();
    if (s.release_armed || out == nullptr) return 0;
    const uint32_t w[8] = {s.events_or_markers, s.owns_ports, s.armed, s.input_frame, s.next_marker, s.next_event,
                           s.all_matched, s.exit_after_markers};
    std::memcpy(out->words, w, sizeof w);
    return 1;
}

extern "C" int input_route_session_checkpoint_validate(const InputRouteSessionCheckpoint* record) {
    if (input_route_session().release_armed || record == nullptr) return 0;
    return record_fits(*record) ? 1 : 0;
}

extern "C" int input_route_session_checkpoint_restore(const InputRouteSessionCheckpoint* record,
                                                      const char* receipts, size_t length) {
    InputRouteSession& s = input_route_session();
    if (!input_route_session_checkpoint_validate(record) || s.receipts != nullptr) return 0;
    if (length != 0 && receipts == nullptr) return 0;
    const uint32_t* w = record->words;
    if (length != 0) {
        size_t lines = 0;
        for (size_t i = 0; i < length; ++i) lines += receipts[i] == '\n';
        if (lines != w[5] || receipts[length - 1] != '\n') return 0;
        FILE* f = open_receipts();
        if (f == nullptr) return 0;
        if (std::fwrite(receipts, 1, length, f) != length || std::fflush(f) != 0) {
            std::fclose(f);
            return 0;
        }
        s.receipts = f;
    } else if (w[5] != 0) {
        return 0;
    }
    s.events_or_markers = w[0] != 0;
    s.input_frame = w[3];
    s.next_event = w[5];
    s.next_marker = w[4];
    s.all_matched = w[6] != 0;
    return 1;
}

extern "C" int input_route_session_checkpoint_flush(void) {
    FILE* f = input_route_session().receipts;
    return f == nullptr || std::fflush(f) == 0 ? 1 : 0;
}

extern "C" int input_route_apply_event(int kind, int disc_index, const char* disc_path, char* reason,
                                       size_t reason_size) {
    InputRouteDriveState before{}, after{};
    observe_drive(&before);
    const char* failure = nullptr;
    if (kind == 2) {
        if (!cdrom_route_tray_open()) failure = "tray open failed";
    } else if (kind == 3) {
        if (!cdrom_route_tray_close()) failure = "tray close failed";
    } else if (kind == 4 && disc_index >= 1 && disc_path != nullptr && disc_index <= cdrom_disc_roster_count()) {
        if (!cdrom_route_disc_select(disc_path)) {
            failure = "disc select failed";
        } else {
            savestate_note_disc_mounted(disc_index);
            const PSXZorvV4::DiscIdentity id = PSXZorvV4::identify_disc(disc_path, "", 0, false, false);
            input_route_disc_changed(id.boot_serial.c_str(), disc_path);
        }
    } else {
        failure = "unsupported event or disc index";
    }
    observe_drive(&after);
    char source[4096] = {};
    void* media = cdrom_route_media_handle();
    const int available = media != nullptr && iso_source_bin_path(media, source, sizeof source) ? 1 : 0;
    char local[160] = {};
    if (failure != nullptr) std::snprintf(local, sizeof local, "%s", failure);
    int result = failure == nullptr ? 1 : 0;
    if (!input_route_session_event_receipt(kind, disc_index, result, psx_host_frame_count(), psx_cycle_count, &before,
                                           &after, source, available, local)) {
        std::snprintf(local, sizeof local, "%s", "committed disc-event receipt write failed");
        result = 0;
    }
    if (reason != nullptr && reason_size > 0) std::snprintf(reason, reason_size, "%s", local);
    return result;
}
