// A recorded input route preloaded before the first frame: its playback into port 1, the reports
// to the input-route observer, seeking, and the DualShock application.
#include "debug/commands/host/preloaded_route.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "debug/commands/traces/frame_records.h"
#include "debug/commands/traces/instruction_histogram.h"
#include "debug/commands/host/update_clock.h"
#include "devices/sio/sio.h"
#include "runtime/env_switch.h"
#include "state/input_routes/input_route_files.h"
#include "state/input_routes/input_route_observer.h"
#include "state/input_routes/input_route_session.h"

namespace {

constexpr uint32_t kRouteCapacity = 131072;

struct PreloadedRoute {
    std::unique_ptr<InputRouteStep[]> digital;
    std::unique_ptr<InputDualshockStep[]> dualshock;
    std::unique_ptr<InputRouteTwoPortStep[]> two_port;
    uint32_t steps = 0;
    uint32_t position = 0;
    uint32_t remaining = 0;
    bool active = false;
    uint64_t consumed = 0;
    bool observing = false;
    bool is_dualshock = false;
    bool is_two_port = false;
    uint16_t taken_port2 = 0xFFFF;
    bool update_clock = false;
    bool applied_pending = false;
    uint8_t taken_sticks[4] = {0x80, 0x80, 0x80, 0x80};
    uint8_t taken_analog = 0;
};

PreloadedRoute s_route;

uint32_t step_count_at(uint32_t index) {
    if (s_route.is_two_port) return s_route.two_port[index].count;
    return s_route.is_dualshock ? s_route.dualshock[index].count : s_route.digital[index].count;
}

void consume_frame() {
    if (s_route.remaining == 0) return;
    if (--s_route.remaining != 0) return;
    if (++s_route.position < s_route.steps) {
        s_route.remaining = step_count_at(s_route.position);
    } else {
        s_route.active = false;
    }
}

void arm(uint32_t steps, bool dualshock, bool update_clock) {
    s_route.is_dualshock = dualshock;
    s_route.steps = steps;
    s_route.position = 0;
    s_route.remaining = step_count_at(0);
    s_route.active = true;
    s_route.consumed = 0;
    s_route.observing = true;
    s_route.update_clock = update_clock;
    s_route.applied_pending = false;
}

const char* dualshock_refusal(const char* reader_error, const InputDualshockStep* steps, uint32_t count) {
    const char* refusal = reader_error;
    if (env_switch_set("PSX_INPUT_UPDATE_CLOCK")) refusal = "DualShock does not admit input retiming";
    if (env_switch_is("PSX_INPUT_ROUTE_PAD_ACK_MODEL", "octoshock-2.2.2-digital")) {
        refusal = "digital Octoshock ACK profile cannot qualify a Nymashock DualShock";
    }
    if (env_switch_is("PSX_INPUT_ROUTE_PAD_ACK_MODEL", "nymashock-2.8-gamepad")) {
        refusal = "2.8 plain-gamepad ACK profile cannot qualify a DualShock route";
    }
    if (refusal != nullptr) return refusal;
    const bool analog_qualified = env_switch_is("PSX_INPUT_ROUTE_MODE_MODEL", "octoshock-2.4.2") ||
                                  env_switch_is("PSX_INPUT_ROUTE_MODE_MODEL", "nymashock-1.29.0");
    for (uint32_t i = 0; i < count && !analog_qualified; ++i) {
        if (steps[i].analog != 0) return "physical Analog press is not qualified";
    }
    return nullptr;
}

void admit_cold_dualshock() {
    sio_set_multitap(0);
    sio_set_pad_connected(0, 1);
    sio_set_pad_config_capable(0, 1);
    sio_set_pad_analog(0, 0, 128, 128, 128, 128);
    sio_set_pad_state_slot(0, 0xFFFF);
}

int reject(const char* reason) {
    std::fprintf(stderr, "input route rejected: %s\n", reason);
    return 0;
}

typedef const char* (*DigitalReader)(FILE*, InputRouteStep*, uint32_t*, uint32_t*);
typedef const char* (*DualshockReader)(FILE*, InputDualshockStep*, uint32_t*, uint32_t*);

int preload_dualshock(FILE* file, DualshockReader reader) {
    auto steps = std::make_unique<InputDualshockStep[]>(kRouteCapacity);
    uint32_t count = 0, frames = 0;
    const char* error = reader(file, steps.get(), &count, &frames);
    if (std::fclose(file) != 0 && error == nullptr) error = "close error";
    error = dualshock_refusal(error, steps.get(), count);
    if (error != nullptr) return reject(error);
    if (input_route_observer_dualshock_init(frames) == 0 || input_instruction_histogram_configure() == 0) return 0;
    s_route.dualshock = std::move(steps);
    admit_cold_dualshock();
    arm(count, true, false);
    std::printf("input_route_preloaded: start_frame=0 frames=%u steps=%u format=PSXRTI2 physical_analog=neutral_only\n",
                frames, count);
    return 1;
}

int preload_digital(FILE* file, DigitalReader reader) {
    auto steps = std::make_unique<InputRouteStep[]>(kRouteCapacity);
    uint32_t count = 0, frames = 0;
    const char* error = reader(file, steps.get(), &count, &frames);
    if (std::fclose(file) != 0 && error == nullptr) error = "close error";
    if (error != nullptr) return reject(error);
    if (update_configure(steps.get(), count, frames) == 0) return 0;
    const bool clock = update_clock_on();
    if (input_route_observer_init(clock ? update_clock_frame_limit() : frames) == 0) return 0;
    if (input_instruction_histogram_configure() == 0) return 0;
    if (clock && !update_clock_open_log()) return 0;
    s_route.digital = std::move(steps);
    arm(count, false, clock);
    std::printf("input_route_preloaded: start_frame=0 frames=%u steps=%u\n", frames, count);
    return 1;
}

// A PSXRTI3 route of two digital pads drives ports 1 and 2.
int preload_two_port(FILE* file) {
    auto steps = std::make_unique<InputRouteTwoPortStep[]>(kRouteCapacity);
    uint32_t count = 0, frames = 0;
    const char* error = input_route_session_read_v3_two_digital(file, steps.get(), &count, &frames);
    if (std::fclose(file) != 0 && error == nullptr) error = "close error";
    if (error != nullptr) return reject(error);
    if (input_route_observer_two_digital_init(frames) == 0 || input_instruction_histogram_configure() == 0) return 0;
    s_route.two_port = std::move(steps);
    s_route.is_two_port = true;
    arm(count, false, false);
    std::printf("input_route_preloaded: start_frame=0 frames=%u steps=%u format=PSXRTI3 ports=2\n", frames, count);
    return 1;
}

// Whether a 12-byte PSXRTI3 route declares two digital pads; the file is back at its start.
bool declares_two_pads(FILE* file) {
    auto probe = std::make_unique<InputRouteTwoPortStep[]>(kRouteCapacity);
    uint32_t count = 0, frames = 0;
    const char* error = input_route_session_read_v3_two_digital(file, probe.get(), &count, &frames);
    const bool other_layout = error != nullptr && (std::strcmp(error, "DualShock records not admitted") == 0 ||
                                                   std::strcmp(error, "route does not declare two digital pads") == 0);
    std::fseek(file, 0, SEEK_SET);
    return !other_layout;
}

void report_applied() {
    if (s_route.is_two_port) {
        input_route_observer_applied(sio_get_pad_buttons_slot(0), sio_get_pad_connected(0), sio_get_pad_analog(0));
        input_route_observer_port2_applied(sio_get_pad_buttons_slot(1), sio_get_pad_connected(1),
                                           sio_get_pad_analog(1));
        return;
    }
    if (s_route.is_dualshock) {
        uint8_t sticks[4];
        sio_get_pad_sticks(0, sticks);
        const uint32_t packed = uint32_t(sticks[0]) | uint32_t(sticks[1]) << 8 | uint32_t(sticks[2]) << 16 |
                                uint32_t(sticks[3]) << 24;
        input_route_observer_dualshock_applied(sio_get_pad_buttons_slot(0), packed, sio_get_pad_connected(0),
                                               sio_get_pad_config_capable(0), sio_get_pad_analog(0));
    } else {
        input_route_observer_applied(sio_get_pad_buttons_slot(0), sio_get_pad_connected(0), sio_get_pad_analog(0));
    }
}

}  // namespace

extern "C" int debug_server_preload_input_route(const char* path) {
    if (debug_server_frame_count() != 0 || s_route.active || s_route.steps != 0 || path == nullptr) return 0;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return 0;
    uint8_t head[16];
    if (std::fread(head, 1, 8, file) != 8 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return 0;
    }
    if (std::memcmp(head, "PSXRTI3", 8) == 0) {
        // The record-size word tells a DualShock route (12) from a digital one.
        if (std::fread(head, 1, sizeof head, file) != sizeof head || std::fseek(file, 0, SEEK_SET) != 0) {
            std::fclose(file);
            return 0;
        }
        if (route_u32_at(head + 12) == 12) {
            if (declares_two_pads(file)) return preload_two_port(file);
            return preload_dualshock(file, input_route_session_read_v3_dualshock);
        }
        return preload_digital(file, input_route_session_read_v3_digital);
    }
    if (std::memcmp(head, "PSXRTI2", 8) == 0) return preload_dualshock(file, input_dualshock_route_read);
    return preload_digital(file, input_route_read);
}

extern "C" int debug_server_seek_input_route(uint64_t frame) {
    if (!s_route.active) return 0;
    uint64_t offset = frame;
    uint32_t index = 0;
    while (index < s_route.steps && offset >= step_count_at(index)) offset -= step_count_at(index++);
    s_route.position = index;
    if (index < s_route.steps) {
        s_route.remaining = step_count_at(index) - uint32_t(offset);
    } else {
        s_route.remaining = 0;
        s_route.active = false;
    }
    s_route.consumed = frame;
    s_route.applied_pending = false;
    input_route_observer_resume(uint32_t(frame));
    return 1;
}

extern "C" uint64_t debug_server_input_route_consumed(void) { return s_route.consumed; }

extern "C" int debug_server_apply_dualshock_input(uint16_t buttons) {
    if (!s_route.is_dualshock || s_route.steps == 0) return 0;
    uint8_t b[4];
    const bool raw = env_switch_is("PSX_INPUT_ROUTE_AXIS_MODEL", "octoshock-byte");
    for (int i = 0; i < 4; ++i) {
        const uint32_t v = s_route.taken_sticks[i];
        b[i] = raw ? uint8_t(v) : uint8_t((v * 65280 + 32767) / 65535);
    }
    sio_set_pad_state_slot(0, buttons);
    sio_set_pad_sticks(0, b[1], b[0], b[3], b[2]);
    sio_set_pad_mode_button(0, s_route.taken_analog);
    return 1;
}

bool debug_preloaded_route_observing(void) { return s_route.observing; }

int debug_preloaded_route_port1(void) {
    if (s_route.applied_pending) {
        report_applied();
        s_route.applied_pending = false;
    }
    const uint64_t frame = debug_server_frame_count();
    if (s_route.update_clock) update_clock_watchdog(frame);
    input_instruction_histogram_boundary(uint32_t(frame));
    input_route_observer_boundary(s_route.consumed, frame);
    if (input_route_observer_terminal_frame() != 0) return sio_get_pad_buttons_slot(0);
    s_route.applied_pending = true;
    const bool inside = s_route.active && s_route.position < s_route.steps;
    if (s_route.is_dualshock) {
        uint16_t buttons = 0xFFFF;
        std::memset(s_route.taken_sticks, 0x80, 4);
        s_route.taken_analog = 0;
        if (inside) {
            const InputDualshockStep& step = s_route.dualshock[s_route.position];
            buttons = step.buttons;
            std::memcpy(s_route.taken_sticks, step.sticks, 4);
            s_route.taken_analog = step.analog;
            consume_frame();
        }
        const uint32_t packed = uint32_t(s_route.taken_sticks[0]) | uint32_t(s_route.taken_sticks[1]) << 8 |
                                uint32_t(s_route.taken_sticks[2]) << 16 | uint32_t(s_route.taken_sticks[3]) << 24;
        input_route_observer_source_frame(s_route.consumed + 1);
        input_route_observer_dualshock_input(buttons, packed, s_route.taken_analog);
        ++s_route.consumed;
        return buttons;
    }
    if (s_route.is_two_port) {
        uint16_t buttons = 0xFFFF;
        s_route.taken_port2 = 0xFFFF;
        if (inside) {
            buttons = s_route.two_port[s_route.position].port1;
            s_route.taken_port2 = s_route.two_port[s_route.position].port2;
            consume_frame();
        }
        input_route_observer_input(buttons);
        input_route_observer_port2_input(s_route.taken_port2);
        ++s_route.consumed;
        return buttons;
    }
    uint16_t buttons = 0xFFFF;
    if (!s_route.update_clock && inside) {
        buttons = s_route.digital[s_route.position].buttons;
        consume_frame();
    }
    input_route_observer_input(buttons);
    ++s_route.consumed;
    return buttons;
}

int debug_preloaded_route_port2(void) { return s_route.observing && s_route.is_two_port ? s_route.taken_port2 : -1; }

void debug_preloaded_route_reset(void) {
    s_route.two_port.reset();
    s_route.digital.reset();
    s_route.dualshock.reset();
    s_route = PreloadedRoute{};
}
