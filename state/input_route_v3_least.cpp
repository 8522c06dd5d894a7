// PSXRTI3 reader for single-port routes. It knows the port layout and the capacity admission;
// every other mandatory tag and every identity or marker tag is refused as unsupported, and other
// optional tags are skipped.
#include "state/input_route_v3.h"

#include <cstring>

namespace {

constexpr uint32_t kMaxFrames = 1000000;
constexpr uint32_t kAdmittedFrames = 4000000;
constexpr uint32_t kMaxExtension = 16u << 20;
constexpr uint32_t kSteps = 65536;
constexpr uint32_t kAdmittedSteps = 131072;

constexpr uint32_t kTagPortLayout = 0x201;
constexpr uint32_t kTagCapacity = 0x204;

struct V3Route {
    uint32_t record_size = 0;
    uint32_t frames = 0;
    bool has_layout = false;
    uint8_t port_count = 0;
    uint8_t devices[2] = {};
    bool admitted = false;
};

uint32_t device_share(uint8_t device) { return device == 1 ? 4 : device == 2 ? 8 : 0; }

const char* read_port_layout(FILE* file, uint32_t length, V3Route* route) {
    if (route->has_layout) return "duplicate port layout";
    uint8_t p[6] = {};
    if ((length != 5 && length != 6) || std::fread(p, 1, length, file) != length) return "port layout length";
    if (p[0] < 1 || p[0] > 2 || p[1] != 0 || p[2] != 0 || p[3] != 0 || length != 4u + p[0]) return "port layout";
    uint32_t shares = 0;
    for (uint8_t i = 0; i < p[0]; ++i) {
        if (p[4 + i] > 2) return "port device";
        route->devices[i] = p[4 + i];
        shares += device_share(p[4 + i]);
    }
    if (route->record_size != 4 + shares) return "port record size";
    route->has_layout = true;
    route->port_count = p[0];
    return nullptr;
}

const char* read_capacity(FILE* file, uint32_t length, V3Route* route) {
    if (route->admitted) return "duplicate capacity admission";
    uint8_t p[8];
    if (length != 8 || std::fread(p, 1, 8, file) != 8) return "capacity admission";
    if (route_u32_at(p) != 1 || route_u32_at(p + 4) != kAdmittedFrames) return "capacity admission";
    route->admitted = true;
    return nullptr;
}

const char* skip_bytes(FILE* file, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        if (std::fgetc(file) == EOF) return "short extension payload";
    }
    return nullptr;
}

const char* read_extensions(FILE* file, uint32_t size, V3Route* route) {
    uint32_t left = size;
    while (left > 0) {
        uint8_t h[8];
        if (left < 8 || std::fread(h, 1, 8, file) != 8) return "short extension entry";
        left -= 8;
        const uint32_t tag = route_u32_at(h);
        const uint32_t length = route_u32_at(h + 4);
        const uint32_t padded = (length + 3u) & ~3u;
        if (length > left || padded > left || padded < length) return "extension length";
        const char* error = nullptr;
        if (tag == kTagPortLayout) {
            error = read_port_layout(file, length, route);
        } else if (tag == kTagCapacity) {
            error = read_capacity(file, length, route);
        } else if ((tag & 0x80000000u) == 0) {
            error = "unsupported mandatory extension tag";
        } else if (tag >= 0x80000100u && tag <= 0x800001FFu) {
            error = "unsupported identity/marker tag";
        } else {
            error = skip_bytes(file, length);
        }
        if (error != nullptr) return error;
        for (uint32_t i = length; i < padded; ++i) {
            if (std::fgetc(file) != 0) return "extension padding";
        }
        left -= padded;
    }
    return nullptr;
}

// Header, extensions and the whole-file rules; leaves the file at the first record.
const char* read_container(FILE* file, V3Route* route) {
    const long start = std::ftell(file);
    if (start < 0) return "unseekable route";
    uint8_t h[28];
    if (std::fread(h, 1, sizeof h, file) != sizeof h) return "short header";
    if (std::memcmp(h, "PSXRTI3", 8) != 0 || route_u32_at(h + 8) != 3) return "header identity";
    route->record_size = route_u32_at(h + 12);
    route->frames = route_u32_at(h + 16);
    if (route->frames < 1 || route->frames > kAdmittedFrames) return "frame count";
    if (route_u32_at(h + 20) != 0) return "flags";
    const uint32_t extension = route_u32_at(h + 24);
    if (extension > kMaxExtension || extension % 4 != 0) return "extension size";
    if (std::fseek(file, 0, SEEK_END) != 0) return "unseekable route";
    const long end = std::ftell(file);
    if (end < 0 || std::fseek(file, start + 28, SEEK_SET) != 0) return "unseekable route";
    if (uint64_t(end - start) < 28u + uint64_t(extension)) return "file size";
    if (const char* error = read_extensions(file, extension, route)) return error;
    if (route->frames > kMaxFrames && !route->admitted) return "long route lacks capacity admission";
    if (route->has_layout) {
        const bool single = route->port_count == 1 && (route->devices[0] == 1 || route->devices[0] == 2);
        if (!single) return "declared port layout not supported";
    } else if (route->record_size != 8 && route->record_size != 12) {
        return "record size";
    }
    return nullptr;
}

bool at_end(FILE* file) { return std::fgetc(file) == EOF && std::ferror(file) == 0; }

}  // namespace

extern "C" const char* input_route_session_read_v3_digital(FILE* file, InputRouteStep* steps, uint32_t* step_count,
                                                           uint32_t* frame_count) {
    *step_count = 0;
    *frame_count = 0;
    V3Route route;
    if (const char* error = read_container(file, &route)) return error;
    if (route.record_size != 8) return "DualShock records not admitted";
    uint32_t count = 0;
    const uint32_t capacity = route.admitted ? kAdmittedSteps : kSteps;
    if (const char* error = input_route_read_records_capacity(file, route.frames, steps, &count, capacity)) return error;
    if (!at_end(file)) return "trailing bytes/read error";
    *step_count = count;
    *frame_count = route.frames;
    return nullptr;
}

extern "C" const char* input_route_session_read_v3_dualshock(FILE* file, InputDualshockStep* steps,
                                                             uint32_t* step_count, uint32_t* frame_count) {
    *step_count = 0;
    *frame_count = 0;
    V3Route route;
    if (const char* error = read_container(file, &route)) return error;
    if (route.record_size != 12) return "digital records not admitted";
    uint32_t count = 0;
    const uint32_t capacity = route.admitted ? kAdmittedSteps : kSteps;
    if (const char* error = input_dualshock_route_read_records_capacity(file, route.frames, steps, &count, capacity)) {
        return error;
    }
    if (!at_end(file)) return "trailing bytes/read error";
    *step_count = count;
    *frame_count = route.frames;
    return nullptr;
}
