// PSXRTI3 input routes: the versioned container (28-byte header, tagged extensions, records) with
// its port layouts, console events, disc set, capacity admission, identity, markers and checkpoints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "state/input_routes/input_route_records.h"

extern "C" {

// Two digital pads: both button words of one step.
struct InputRouteTwoPortStep {
    uint32_t count;
    uint16_t port1;
    uint16_t port2;
};

struct InputRouteMarker {
    uint32_t frame;
    uint8_t kind;  // 1 menu, 2 gameplay
};

struct InputRouteEvent {
    uint32_t frame;
    uint8_t kind;  // 1 reset, 2 open the tray, 3 close the tray, 4 select a disc
    uint8_t disc;  // 1.. the disc set's count for kinds 3 and 4, else 0
};

// A disc asset digest: kind 1 cue sheet, 2 single image file.
struct InputRouteDisc {
    uint8_t kind;
    uint8_t digest[32];
};

// The 4,144-byte checkpoint payload, in file order.
struct InputRouteCheckpoint {
    uint32_t frame;
    uint32_t reserved;
    uint64_t cycle;
    uint8_t ram_sha256[32];
    uint64_t page_hashes[512];
};
static_assert(sizeof(InputRouteCheckpoint) == 4144);
static_assert(offsetof(InputRouteCheckpoint, ram_sha256) == 16);
static_assert(offsetof(InputRouteCheckpoint, page_hashes) == 48);

struct InputRouteIdentity {
    int present;
    char pin[128];
    char serial[128];
    char bios[128];
    char boot_mode[128];
    uint8_t digest_kind;
    uint8_t digest[32];
};

constexpr uint32_t kInputRouteMarkers = 256;
constexpr uint32_t kInputRouteCheckpoints = 256;
constexpr uint32_t kInputRouteEvents = 256;
constexpr uint32_t kInputRouteDiscs = 8;
constexpr uint32_t kInputRouteSteps = 65536;
constexpr uint32_t kInputRouteAdmittedSteps = 131072;

struct InputRouteV3Description {
    uint32_t record_size;
    uint32_t frames;
    uint32_t steps;
    InputRouteIdentity identity;
    uint32_t marker_count;
    InputRouteMarker markers[kInputRouteMarkers];
    uint32_t checkpoint_count;
    uint32_t port_count;  // 0 without a port layout
    uint8_t devices[2];   // 0 none, 1 digital pad, 2 DualShock
    int capacity_admitted;
    uint32_t event_count;
    InputRouteEvent events[kInputRouteEvents];
    uint32_t disc_count;
    InputRouteDisc discs[kInputRouteDiscs];
};

// Reads a PSXRTI3 route from the file's current position. The caller offers the step arrays it can
// take (null for the others) and room for 256 checkpoints. Null with the description filled, or the
// reason with the description zeroed.
const char* input_route_v3_read_impl_capacity(FILE* file, InputRouteV3Description* out, InputRouteStep* digital,
                                              InputDualshockStep* dualshock, InputRouteTwoPortStep* two_port,
                                              InputRouteCheckpoint* checkpoints);
// Reads one identity text of `length` bytes into `field` (128 bytes), which must still be empty.
const char* input_route_v3_text(FILE* file, uint32_t length, char* field);

}  // extern "C"

// True for a PSXRTI3 route that is a single DualShock (by layout, or 12-byte records without one).
bool input_route_v3_is_dualshock(const InputRouteV3Description& d);
