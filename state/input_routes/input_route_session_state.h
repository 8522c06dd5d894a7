// File-level state of the input-route session, shared by its admission and playback units.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "state/input_routes/input_route_session.h"

struct InputRouteDigestSlot {
    bool known = false;
    uint8_t kind = 0;
    uint8_t digest[32] = {};
};

struct InputRouteSession {
    // Product identity.
    std::string serial, disc_path, bios_name;
    InputRouteDigestSlot afresh, cached;
    std::vector<std::string> roster;
    InputRouteEventExecutor executor = nullptr;

    // Armed route.
    std::unique_ptr<InputRouteStep[]> digital;
    std::unique_ptr<InputDualshockStep[]> dualshock;
    std::unique_ptr<InputRouteTwoPortStep[]> two_port;
    uint32_t frames = 0, steps = 0, position = 0, left = 0;
    bool armed = false, release_armed = false, is_two_port = false, is_dualshock = false, owns_ports = false;
    bool is_v3 = false;
    std::unique_ptr<InputRouteV3Description> description;
    std::unique_ptr<InputRouteCheckpoint[]> checkpoints;  // reserved at the first PSXRTI3 admission

    // Boundary counters.
    uint32_t input_frame = 0, next_event = 0, next_marker = 0;
    bool all_matched = true, events_or_markers = false, exit_after_markers = false;

    // Secondary values of the current frame.
    uint16_t port2 = 0xFFFF;
    uint8_t sticks[4] = {0x80, 0x80, 0x80, 0x80};
    uint8_t analog = 0;

    // Release capture.
    bool capture = false;
    uint32_t capture_frame = 0;
    FILE* receipts = nullptr;
};

InputRouteSession& input_route_session(void);
// Ends playback after a failed console event.
void input_route_session_disarm(void);
