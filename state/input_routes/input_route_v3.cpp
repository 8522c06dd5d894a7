// PSXRTI3 reader: header, every extension entry validated as it is read, the whole-file rules, then
// the records folded into steps. The description is handed out only when the whole file passed.
#include "state/input_routes/input_route_v3.h"

#include "state/replays/replay_file.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr uint32_t kMaxFrames = 1000000;
constexpr uint32_t kAdmittedFrames = 4000000;
constexpr uint32_t kMaxExtension = 16u << 20;

constexpr uint32_t kTagPortLayout = 0x201;
constexpr uint32_t kTagEvents = 0x202;
constexpr uint32_t kTagDiscSet = 0x203;
constexpr uint32_t kTagCapacity = 0x204;
constexpr uint32_t kTagPin = 0x80000101;
constexpr uint32_t kTagSerial = 0x80000102;
constexpr uint32_t kTagDigest = 0x80000103;
constexpr uint32_t kTagBios = 0x80000104;
constexpr uint32_t kTagBootMode = 0x80000105;
constexpr uint32_t kTagMarker = 0x80000110;
constexpr uint32_t kTagCheckpoint = 0x80000111;

// What the extension walk saw beyond the description itself.
struct Walk {
    bool has_layout = false;
    bool has_events = false;
    bool has_discs = false;
    bool has_digest = false;
    int identity_tags = 0;
    ReplayFileInfo* replay = nullptr;  // set when reading a replay
};

uint32_t device_share(uint8_t device) { return device == 1 ? 4 : device == 2 ? 8 : 0; }

bool read_exact(FILE* file, void* out, uint32_t length) { return std::fread(out, 1, length, file) == length; }

const char* read_port_layout(FILE* file, uint32_t length, InputRouteV3Description* d, Walk* w) {
    if (w->has_layout) return "duplicate port layout";
    uint8_t p[6] = {};
    if ((length != 5 && length != 6) || !read_exact(file, p, length)) return "port layout length";
    if (p[0] < 1 || p[0] > 2 || p[1] != 0 || p[2] != 0 || p[3] != 0 || length != 4u + p[0]) return "port layout";
    uint32_t shares = 0;
    for (uint8_t i = 0; i < p[0]; ++i) {
        if (p[4 + i] > 2) return "port device";
        d->devices[i] = p[4 + i];
        shares += device_share(p[4 + i]);
    }
    if (d->record_size != 4 + shares) return "port record size";
    w->has_layout = true;
    d->port_count = p[0];
    return nullptr;
}

const char* read_events(FILE* file, uint32_t length, InputRouteV3Description* d, Walk* w) {
    if (w->has_events) return "duplicate console events";
    uint8_t c[4];
    if (length < 4 || !read_exact(file, c, 4)) return "console events length";
    const uint32_t count = route_u32_at(c);
    if (count > kInputRouteEvents || length != 8 * count + 4) return "console events length";
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t e[8];
        if (!read_exact(file, e, 8)) return "short console event";
        const uint32_t frame = route_u32_at(e);
        if (e[6] != 0 || e[7] != 0 || frame > d->frames || frame < previous) {
            return "console event frame/reserved/order";
        }
        const uint8_t kind = e[4], disc = e[5];
        if (kind < 1 || kind > 4) return "console event kind";
        if ((kind <= 2 && disc != 0) || (kind >= 3 && disc == 0)) return "console event disc";
        d->events[i] = InputRouteEvent{frame, kind, disc};
        previous = frame;
    }
    d->event_count = count;
    w->has_events = true;
    return nullptr;
}

const char* read_disc_set(FILE* file, uint32_t length, InputRouteV3Description* d, Walk* w) {
    if (w->has_discs) return "duplicate disc set";
    uint8_t c[4];
    if (length < 4 || !read_exact(file, c, 4)) return "disc set length";
    const uint32_t count = route_u32_at(c);
    if (count < 1 || count > kInputRouteDiscs || length != 36 * count + 4) return "disc set length";
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t e[36];
        if (!read_exact(file, e, 36)) return "short disc set";
        if ((e[0] != 1 && e[0] != 2) || e[1] != 0 || e[2] != 0 || e[3] != 0) return "disc set kind/reserved";
        d->discs[i].kind = e[0];
        std::memcpy(d->discs[i].digest, e + 4, 32);
    }
    d->disc_count = count;
    w->has_discs = true;
    return nullptr;
}

const char* read_capacity(FILE* file, uint32_t length, InputRouteV3Description* d) {
    if (d->capacity_admitted) return "duplicate capacity admission";
    uint8_t p[8];
    if (length != 8 || !read_exact(file, p, 8)) return "capacity admission";
    if (route_u32_at(p) != 1 || route_u32_at(p + 4) != kAdmittedFrames) return "capacity admission";
    d->capacity_admitted = 1;
    return nullptr;
}

const char* read_pin(FILE* file, uint32_t length, InputRouteV3Description* d) {
    if (d->identity.pin[0] != '\0') return "duplicate identity tag";
    char pin[40];
    if (length != 40 || !read_exact(file, pin, 40)) return "pin length";
    for (char c : pin) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return "pin hex";
    }
    std::memcpy(d->identity.pin, pin, 40);
    return nullptr;
}

const char* read_digest(FILE* file, uint32_t length, InputRouteV3Description* d, Walk* w) {
    if (w->has_digest) return "duplicate identity tag";
    uint8_t p[36];
    if (length != 36 || !read_exact(file, p, 36)) return "disc digest length";
    if ((p[0] != 1 && p[0] != 2) || p[1] != 0 || p[2] != 0 || p[3] != 0) return "disc digest kind";
    d->identity.digest_kind = p[0];
    std::memcpy(d->identity.digest, p + 4, 32);
    w->has_digest = true;
    return nullptr;
}

const char* read_boot_mode(FILE* file, uint32_t length, InputRouteV3Description* d) {
    if (const char* error = input_route_v3_text(file, length, d->identity.boot_mode)) return error;
    for (const char* mode : {"lle", "hle", "hle-boot", "hle-calls"}) {
        if (std::strcmp(d->identity.boot_mode, mode) == 0) return nullptr;
    }
    return "boot mode";
}

// Replays also admit kind 3, the END marker.
const char* read_marker(FILE* file, uint32_t length, InputRouteV3Description* d, bool replay) {
    uint8_t p[8];
    if (length != 8 || !read_exact(file, p, 8)) return "marker length";
    const bool kind_ok = p[4] == 1 || p[4] == 2 || (replay && p[4] == 3);
    if (!kind_ok || p[5] != 0 || p[6] != 0 || p[7] != 0) return "marker kind";
    const uint32_t frame = route_u32_at(p);
    if (frame > d->frames) return "marker frame";
    if (d->marker_count > 0 && frame <= d->markers[d->marker_count - 1].frame) return "marker order";
    if (d->marker_count == kInputRouteMarkers) return "marker capacity";
    d->markers[d->marker_count++] = InputRouteMarker{frame, p[4]};
    return nullptr;
}

const char* read_checkpoint(FILE* file, uint32_t length, InputRouteV3Description* d, InputRouteCheckpoint* out) {
    if (d->checkpoint_count == kInputRouteCheckpoints) return "checkpoint capacity";
    if (length != sizeof(InputRouteCheckpoint)) return "checkpoint length";
    if (out == nullptr) return "checkpoint memory";
    uint8_t p[sizeof(InputRouteCheckpoint)];
    if (!read_exact(file, p, sizeof p)) return "short checkpoint";
    if (route_u32_at(p + 4) != 0) return "checkpoint reserved";
    const uint32_t frame = route_u32_at(p);
    if (frame > d->frames) return "checkpoint frame";
    if (d->checkpoint_count > 0 && frame <= out[d->checkpoint_count - 1].frame) return "checkpoint order";
    InputRouteCheckpoint& c = out[d->checkpoint_count++];
    c.frame = frame;
    c.reserved = 0;
    c.cycle = route_u64_at(p + 8);
    std::memcpy(c.ram_sha256, p + 16, 32);
    for (int i = 0; i < 512; ++i) c.page_hashes[i] = route_u64_at(p + 48 + 8 * i);
    return nullptr;
}

const char* skip_bytes(FILE* file, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        if (std::fgetc(file) == EOF) return "short extension payload";
    }
    return nullptr;
}

const char* read_entry(FILE* file, uint32_t tag, uint32_t length, InputRouteV3Description* d, Walk* w,
                       InputRouteCheckpoint* checkpoints) {
    InputRouteIdentity& id = d->identity;
    if (w->replay != nullptr && replay_file_is_tag(tag)) {
        return replay_file_read_tag(file, tag, length, d->frames, w->replay);
    }
    switch (tag) {
        case kTagPortLayout: return read_port_layout(file, length, d, w);
        case kTagEvents: return read_events(file, length, d, w);
        case kTagDiscSet: return read_disc_set(file, length, d, w);
        case kTagCapacity: return read_capacity(file, length, d);
        case kTagPin: ++w->identity_tags; return read_pin(file, length, d);
        case kTagSerial: ++w->identity_tags; return input_route_v3_text(file, length, id.serial);
        case kTagDigest: ++w->identity_tags; return read_digest(file, length, d, w);
        case kTagBios: ++w->identity_tags; return input_route_v3_text(file, length, id.bios);
        case kTagBootMode: ++w->identity_tags; return read_boot_mode(file, length, d);
        case kTagMarker: return read_marker(file, length, d, w->replay != nullptr);
        case kTagCheckpoint: return read_checkpoint(file, length, d, checkpoints);
        default: break;
    }
    if ((tag & 0x80000000u) == 0) return "unsupported mandatory extension tag";
    if (tag >= 0x80000100u && tag <= 0x800001FFu) return "unsupported identity/marker tag";
    return skip_bytes(file, length);
}

const char* read_extensions(FILE* file, uint32_t size, InputRouteV3Description* d, Walk* w,
                            InputRouteCheckpoint* checkpoints) {
    uint32_t left = size;
    while (left > 0) {
        uint8_t h[8];
        if (left < 8 || !read_exact(file, h, 8)) return "short extension entry";
        left -= 8;
        const uint32_t tag = route_u32_at(h);
        const uint32_t length = route_u32_at(h + 4);
        const uint64_t padded = (uint64_t(length) + 3u) & ~uint64_t(3);
        if (length > left || padded > left) return "extension length";
        if (const char* error = read_entry(file, tag, length, d, w, checkpoints)) return error;
        for (uint64_t i = length; i < padded; ++i) {
            if (std::fgetc(file) != 0) return "extension padding";
        }
        left -= uint32_t(padded);
    }
    return nullptr;
}

// Markers and checkpoints both ascend, so one pass pairs them.
bool checkpoints_have_markers(const InputRouteV3Description& d, const InputRouteCheckpoint* checkpoints) {
    uint32_t m = 0;
    for (uint32_t c = 0; c < d.checkpoint_count; ++c) {
        while (m < d.marker_count && d.markers[m].frame < checkpoints[c].frame) ++m;
        if (m == d.marker_count || d.markers[m].frame != checkpoints[c].frame) return false;
    }
    return true;
}

bool two_port_layout(const InputRouteV3Description& d) {
    return d.port_count == 2 && d.devices[0] == 1 && d.devices[1] == 1;
}

const char* whole_file_rules(const InputRouteV3Description& d, const Walk& w, const InputRouteTwoPortStep* two_port,
                             const InputRouteCheckpoint* checkpoints) {
    if (d.frames > kMaxFrames && !d.capacity_admitted) return "long route lacks capacity admission";
    if (w.has_layout) {
        const bool single = d.port_count == 1 && (d.devices[0] == 1 || d.devices[0] == 2);
        if (!single && !(two_port_layout(d) && two_port != nullptr)) return "declared port layout not supported";
    } else if (d.record_size != 8 && d.record_size != 12) {
        return "record size";
    }
    if (d.event_count > 0 && !w.has_discs) return "console events require disc set";
    for (uint32_t i = 0; i < d.event_count; ++i) {
        if (d.events[i].disc > d.disc_count) return "console event disc index";
    }
    if (w.identity_tags != 0 && w.identity_tags != 5) return "partial identity";
    if (!checkpoints_have_markers(d, checkpoints)) return "checkpoint without marker";
    return nullptr;
}

const char* read_two_port_records(FILE* file, InputRouteV3Description* d, InputRouteTwoPortStep* steps,
                                  uint32_t capacity) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < d->frames; ++i) {
        uint8_t r[12];
        if (!read_exact(file, r, 12)) return "short two-port record";
        if (route_u32_at(r) != i + 1) return "two-port record sequence";
        if (route_u16_at(r + 6) != 0 || route_u16_at(r + 10) != 0) return "two-port record reserved";
        const uint16_t p1 = route_u16_at(r + 4), p2 = route_u16_at(r + 8);
        if (count > 0 && steps[count - 1].port1 == p1 && steps[count - 1].port2 == p2) {
            ++steps[count - 1].count;
            continue;
        }
        if (count == capacity) return "step capacity";
        steps[count++] = InputRouteTwoPortStep{1, p1, p2};
    }
    d->steps = count;
    return nullptr;
}

// Replays keep the plain step capacity also with a capacity admission.
const char* read_records(FILE* file, InputRouteV3Description* d, InputRouteStep* digital,
                         InputDualshockStep* dualshock, InputRouteTwoPortStep* two_port, bool replay) {
    const uint32_t capacity = d->capacity_admitted && !replay ? kInputRouteAdmittedSteps : kInputRouteSteps;
    if (two_port_layout(*d)) return read_two_port_records(file, d, two_port, capacity);
    if (d->record_size == 8) {
        if (digital == nullptr) return "digital records not admitted";
        return input_route_read_records_capacity(file, d->frames, digital, &d->steps, capacity);
    }
    if (dualshock == nullptr) return "DualShock records not admitted";
    return input_dualshock_route_read_records_capacity(file, d->frames, dualshock, &d->steps, capacity);
}

const char* read_route(FILE* file, InputRouteV3Description* d, InputRouteStep* digital, InputDualshockStep* dualshock,
                       InputRouteTwoPortStep* two_port, InputRouteCheckpoint* checkpoints, ReplayFileInfo* replay) {
    const long start = std::ftell(file);
    if (start < 0) return "unseekable route";
    uint8_t h[28];
    if (!read_exact(file, h, sizeof h)) return "short header";
    if (std::memcmp(h, "PSXRTI3", 8) != 0 || route_u32_at(h + 8) != 3) return "header identity";
    d->record_size = route_u32_at(h + 12);
    d->frames = route_u32_at(h + 16);
    if (d->frames < 1 || d->frames > kAdmittedFrames) return "frame count";
    if (route_u32_at(h + 20) != 0) return "flags";
    const uint32_t extension = route_u32_at(h + 24);
    if (extension > kMaxExtension || extension % 4 != 0) return "extension size";
    if (std::fseek(file, 0, SEEK_END) != 0) return "unseekable route";
    const long end = std::ftell(file);
    if (end < 0 || std::fseek(file, start + 28, SEEK_SET) != 0) return "unseekable route";
    if (uint64_t(end - start) < 28u + uint64_t(extension)) return "file size";
    Walk walk;
    walk.replay = replay;
    if (const char* error = read_extensions(file, extension, d, &walk, checkpoints)) return error;
    d->identity.present = walk.identity_tags == 5 ? 1 : 0;
    if (const char* error = whole_file_rules(*d, walk, two_port, checkpoints)) return error;
    if (const char* error = read_records(file, d, digital, dualshock, two_port, replay != nullptr)) return error;
    if (std::fgetc(file) != EOF || std::ferror(file) != 0) return "trailing bytes/read error";
    if (replay != nullptr) return replay_file_rules(*d, checkpoints, *replay);
    return nullptr;
}

}  // namespace

extern "C" const char* input_route_v3_text(FILE* file, uint32_t length, char* field) {
    if (field[0] != '\0') return "duplicate identity tag";
    if (length < 1 || length > 127) return "identity text length";
    char text[128] = {};
    if (!read_exact(file, text, length)) return "short identity text";
    for (uint32_t i = 0; i < length; ++i) {
        if (text[i] < 0x20 || text[i] > 0x7E) return "identity text byte";
    }
    std::memcpy(field, text, length + 1);
    return nullptr;
}

extern "C" const char* input_route_v3_read_impl_capacity(FILE* file, InputRouteV3Description* out,
                                                         InputRouteStep* digital, InputDualshockStep* dualshock,
                                                         InputRouteTwoPortStep* two_port,
                                                         InputRouteCheckpoint* checkpoints) {
    std::memset(out, 0, sizeof *out);
    const char* error = read_route(file, out, digital, dualshock, two_port, checkpoints, nullptr);
    if (error != nullptr) std::memset(out, 0, sizeof *out);
    return error;
}

extern "C" const char* input_route_v3_read_ex(FILE* file, InputRouteV3Description* out, InputDualshockStep* steps,
                                              InputRouteMarker* markers, InputRouteCheckpoint* checkpoints,
                                              ReplayFileInfo* info) {
    std::memset(out, 0, sizeof *out);
    std::memset(info, 0, sizeof *info);
    const char* error = read_route(file, out, nullptr, steps, nullptr, checkpoints, info);
    if (error != nullptr) {
        std::memset(out, 0, sizeof *out);
        std::memset(info, 0, sizeof *info);
        return error;
    }
    std::memcpy(markers, out->markers, sizeof(InputRouteMarker) * out->marker_count);
    return nullptr;
}

bool input_route_v3_is_dualshock(const InputRouteV3Description& d) {
    if (d.port_count == 0) return d.record_size == 12;
    return d.port_count == 1 && d.devices[0] == 2;
}
