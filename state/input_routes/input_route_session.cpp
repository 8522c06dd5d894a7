// Input-route admission: the product's identity and disc roster, reading and qualifying a route
// file, arming it, and checking its recorded identity against the product.
#include "state/input_routes/input_route_session.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "devices/sio/sio.h"
#include "runtime/bounded_file.h"
#include "runtime/env_switch.h"
#include "runtime/sha256.h"
#include "state/savestates/disc_digest.h"
#include "state/input_routes/identity_text.h"
#include "state/input_routes/input_route_files.h"
#include "state/input_routes/input_route_observer.h"
#include "state/input_routes/input_route_session_state.h"

namespace {

constexpr size_t kMaxText = kIdentityMaxText;
constexpr size_t kMaxPath = 4095;
constexpr int kMaxRoster = 8;
constexpr const char* kNoPin = "(none: built outside a psxzorv git checkout)";

InputRouteSession s_session;

void forget_digests() {
    s_session.afresh = InputRouteDigestSlot{};
    s_session.cached = InputRouteDigestSlot{};
}

void free_route() {
    InputRouteSession& s = s_session;
    s.digital.reset();
    s.dualshock.reset();
    s.two_port.reset();
    s.description.reset();
    s.steps = s.frames = s.position = s.left = 0;
    s.armed = s.release_armed = s.is_two_port = s.is_dualshock = s.owns_ports = s.is_v3 = false;
    s.events_or_markers = s.exit_after_markers = false;
}

int refuse(const char* reason, const char* path) {
    std::fprintf(stderr, "input route rejected: %s (%s)\n", reason, path);
    free_route();
    return 0;
}

// The disc roster must list the route's disc set, digest for digest.
const char* check_roster(const InputRouteV3Description& d) {
    if (d.event_count > 0) {
        if (s_session.executor == nullptr) return "console event executor not configured";
        for (uint32_t i = 0; i < d.event_count; ++i) {
            if (d.events[i].kind == 1) return "console reset event not supported";
        }
    }
    if (d.event_count == 0 && d.disc_count == 0) return nullptr;
    if (s_session.roster.size() != d.disc_count) return "console event disc roster count";
    for (uint32_t i = 0; i < d.disc_count; ++i) {
        uint8_t kind = 0, digest[32];
        if (disc_digest_path(s_session.roster[i].c_str(), &kind, digest, 0) != nullptr) {
            return "console event disc roster unreadable";
        }
        if (kind != d.discs[i].kind || std::memcmp(digest, d.discs[i].digest, 32) != 0) {
            return "console event disc roster digest";
        }
    }
    return nullptr;
}

const char* read_route(FILE* file, const char* magic, InputRouteSession& s) {
    if (std::memcmp(magic, "PSXRTI1", 8) == 0) return input_route_read(file, s.digital.get(), &s.steps, &s.frames);
    if (std::memcmp(magic, "PSXRTI2", 8) == 0) {
        s.is_dualshock = true;
        return input_dualshock_route_read(file, s.dualshock.get(), &s.steps, &s.frames);
    }
    if (!s.checkpoints) s.checkpoints.reset(new (std::nothrow) InputRouteCheckpoint[kInputRouteCheckpoints]);
    s.description.reset(new (std::nothrow) InputRouteV3Description);
    if (!s.checkpoints || !s.description) return "out of memory";
    s.is_v3 = true;
    const char* error = input_route_v3_read_impl_capacity(file, s.description.get(), s.digital.get(),
                                                          s.dualshock.get(), s.two_port.get(), s.checkpoints.get());
    if (error != nullptr) return error;
    const InputRouteV3Description& d = *s.description;
    s.steps = d.steps;
    s.frames = d.frames;
    s.is_dualshock = input_route_v3_is_dualshock(d);
    s.is_two_port = d.port_count == 2;
    return check_roster(d);
}

bool analog_held(const InputRouteSession& s) {
    for (uint32_t i = 0; i < s.steps; ++i) {
        if (s.dualshock[i].analog != 0) return true;
    }
    return false;
}

void cold_port1(int config_capable) {
    sio_set_multitap(0);
    sio_set_pad_connected(0, 1);
    sio_set_pad_config_capable(0, config_capable);
    sio_set_pad_analog(0, 0, 0x80, 0x80, 0x80, 0x80);
    sio_set_pad_state_slot(0, 0xFFFF);
}

uint32_t first_count(const InputRouteSession& s) {
    if (s.steps == 0) return 0;
    if (s.is_two_port) return s.two_port[0].count;
    return s.is_dualshock ? s.dualshock[0].count : s.digital[0].count;
}

void arm(InputRouteSession& s, const char* format) {
    if (s.is_two_port) {
        s.digital.reset();
        s.dualshock.reset();
    } else if (s.is_dualshock) {
        s.digital.reset();
        s.two_port.reset();
    } else {
        s.dualshock.reset();
        s.two_port.reset();
    }
    s.position = 0;
    s.left = first_count(s);
    s.port2 = 0xFFFF;
    std::memset(s.sticks, 0x80, 4);
    s.analog = 0;
    s.armed = s.release_armed = true;
    if (s.is_dualshock) cold_port1(1);
    std::printf("input_route_preloaded: start_frame=0 frames=%u steps=%u format=%s product=release\n", s.frames,
                s.steps, format);
}

void arm_v3(InputRouteSession& s) {
    const InputRouteV3Description& d = *s.description;
    s.input_frame = s.next_event = s.next_marker = 0;
    s.all_matched = true;
    s.events_or_markers = d.marker_count > 0 || d.event_count > 0;
    s.owns_ports = d.port_count > 0 && (s.is_two_port || d.devices[0] == 1);
    if (s.owns_ports) {
        cold_port1(0);
        if (s.is_two_port) {
            sio_set_pad_connected(1, 1);
            sio_set_pad_config_capable(1, 0);
        }
    }
    s.exit_after_markers = env_switch_is("PSX_INPUT_ROUTE_EXIT_AFTER_MARKERS", "1") && d.marker_count > 0;
    std::printf("input_route_extension: identity=%s markers=%u checkpoints=%u\n",
                d.identity.present ? "present" : "absent", d.marker_count, d.checkpoint_count);
}

const InputRouteDigestSlot* product_digest(bool afresh_only, const char** error) {
    InputRouteSession& s = s_session;
    if (s.afresh.known) return &s.afresh;
    InputRouteDigestSlot& slot = afresh_only ? s.afresh : s.cached;
    if (!afresh_only && slot.known) return &slot;
    *error = disc_digest_path(s.disc_path.c_str(), &slot.kind, slot.digest, afresh_only ? 0 : 1);
    if (*error != nullptr) return nullptr;
    slot.known = true;
    return &slot;
}

void report_line(const char* name, const char* route, const char* product) {
    std::fprintf(stderr, "  %-10s route=%s  product=%s\n", name, route, product);
}

void report_disc_hash(const InputRouteIdentity& id) {
    const char* error = nullptr;
    const InputRouteDigestSlot* mine = product_digest(true, &error);
    if (mine == nullptr) {
        report_line("disc hash", "(recorded)", error);
        return;
    }
    if (mine->kind != id.digest_kind) {
        char route[16], product[16];
        std::snprintf(route, sizeof route, "%s image", id.digest_kind == 1 ? "cue" : "file");
        std::snprintf(product, sizeof product, "%s image", mine->kind == 1 ? "cue" : "file");
        report_line("disc hash", route, product);
        return;
    }
    if (std::memcmp(mine->digest, id.digest, 32) == 0) return;
    char route[65], product[65];
    psx_sha256_hex(id.digest, route);
    psx_sha256_hex(mine->digest, product);
    report_line("disc hash", route, product);
}

const char* read_v3_kind(FILE* file, InputRouteStep* digital, InputDualshockStep* dualshock,
                         InputRouteTwoPortStep* two_port, uint32_t* step_count, uint32_t* frame_count) {
    *step_count = 0;
    *frame_count = 0;
    if (!s_session.checkpoints) return "PSXRTI3 route was not admitted";
    std::unique_ptr<InputRouteV3Description> d(new (std::nothrow) InputRouteV3Description);
    if (!d) return "out of memory";
    const char* error =
        input_route_v3_read_impl_capacity(file, d.get(), digital, dualshock, two_port, s_session.checkpoints.get());
    if (error != nullptr) return error;
    if (two_port != nullptr && !(d->port_count == 2 && d->devices[0] == 1 && d->devices[1] == 1)) {
        return "route does not declare two digital pads";
    }
    *step_count = d->steps;
    *frame_count = d->frames;
    return nullptr;
}

}  // namespace

InputRouteSession& input_route_session(void) { return s_session; }

void input_route_session_disarm(void) {
    s_session.owns_ports = false;
    s_session.armed = false;
    s_session.release_armed = false;
    s_session.events_or_markers = false;
}

const char* input_route_boot_mode(int hle_on, int boot_skip_on) {
    if (hle_on) return boot_skip_on ? "hle" : "hle-calls";
    return boot_skip_on ? "hle-boot" : "lle";
}

void input_route_session_reset(void) {
    free_route();
    if (s_session.receipts != nullptr) std::fclose(s_session.receipts);
    s_session.receipts = nullptr;
    s_session.checkpoints.reset();
    s_session = InputRouteSession{};
}

extern "C" void input_route_session_set_product(const char* disc_serial, const char* disc_path,
                                                const char* bios_path) {
    s_session.serial = identity_cut(disc_serial, kMaxText);
    s_session.disc_path = identity_cut(disc_path, kMaxPath);
    s_session.bios_name = identity_bios_name(bios_path);
    forget_digests();
}

extern "C" void input_route_session_set_disc(const char* disc_serial, const char* disc_path) {
    s_session.serial = identity_cut(disc_serial, kMaxText);
    s_session.disc_path = identity_cut(disc_path, kMaxPath);
    forget_digests();
}

extern "C" int input_route_session_set_disc_roster(const char* const* paths, int count) {
    s_session.roster.clear();
    if (count == 0) return 1;
    if (paths == nullptr || count < 0 || count > kMaxRoster) return 0;
    for (int i = 0; i < count; ++i) {
        if (paths[i] == nullptr || paths[i][0] == '\0' || std::strlen(paths[i]) > kMaxPath) return 0;
    }
    s_session.roster.assign(paths, paths + count);
    return 1;
}

extern "C" void input_route_session_set_event_executor(InputRouteEventExecutor executor) {
    s_session.executor = executor;
}

extern "C" int input_route_session_admit(const char* path) {
    InputRouteSession& s = s_session;
    if (path == nullptr) path = "";
    if (s.release_armed || s.events_or_markers) {
        std::fprintf(stderr, "input route rejected: %s (%s)\n", "a route is already armed", path);
        return 0;
    }
    FILE* file = bounded_file_open(path, UINT64_MAX, nullptr);
    if (file == nullptr) return refuse("cannot open", path);
    char magic[8];
    if (std::fread(magic, 1, 8, file) != 8 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return refuse("short header", path);
    }
    const char* format = std::memcmp(magic, "PSXRTI1", 8) == 0   ? "PSXRTI1"
                         : std::memcmp(magic, "PSXRTI2", 8) == 0 ? "PSXRTI2"
                         : std::memcmp(magic, "PSXRTI3", 8) == 0 ? "PSXRTI3"
                                                                 : nullptr;
    if (format == nullptr) {
        std::fclose(file);
        return refuse("unsupported route format", path);
    }
    s.digital.reset(new (std::nothrow) InputRouteStep[kInputRouteAdmittedSteps]);
    s.dualshock.reset(new (std::nothrow) InputDualshockStep[kInputRouteAdmittedSteps]);
    s.two_port.reset(new (std::nothrow) InputRouteTwoPortStep[kInputRouteAdmittedSteps]);
    if (!s.digital || !s.dualshock || !s.two_port) {
        std::fclose(file);
        return refuse("out of memory", path);
    }
    const char* error = read_route(file, magic, s);
    if (std::fclose(file) != 0 && error == nullptr) error = "close error";
    if (error != nullptr) return refuse(error, path);
    const bool qualified = env_switch_is("PSX_INPUT_ROUTE_MODE_MODEL", "octoshock-2.4.2") ||
                           env_switch_is("PSX_INPUT_ROUTE_MODE_MODEL", "nymashock-1.29.0");
    if (s.is_dualshock && !qualified && analog_held(s)) return refuse("physical Analog press is not qualified", path);
    if (s.is_two_port && env_switch_set("PSX_INPUT_ROUTE_CAPTURE_DIR")) {
        return refuse("two-port release capture is not supported", path);
    }
    if (!release_capture_begin(path, s.frames, s.is_dualshock ? 1 : 0)) {
        free_route();
        return 0;
    }
    s.capture = env_switch_set("PSX_INPUT_ROUTE_CAPTURE_DIR");
    s.capture_frame = 0;
    arm(s, format);
    if (s.is_v3) arm_v3(s);
    return 1;
}

extern "C" int input_route_session_verify_identity(int hle_on, int boot_skip_on) {
    const InputRouteSession& s = s_session;
    if (!s.description || !s.description->identity.present) return 1;
    const InputRouteIdentity& id = s.description->identity;
    std::fprintf(stderr, "psxzorv: input route refused: it was recorded on a different product\n");
    report_line("pin", id.pin, kNoPin);
    if (s.serial != id.serial) report_line("disc", id.serial, s.serial.empty() ? "(none)" : s.serial.c_str());
    if (strcasecmp(s.bios_name.c_str(), id.bios) != 0) {
        report_line("bios", id.bios, s.bios_name.empty() ? "(none)" : s.bios_name.c_str());
    }
    const char* mode = input_route_boot_mode(hle_on, boot_skip_on);
    if (std::strcmp(mode, id.boot_mode) != 0) report_line("boot", id.boot_mode, mode);
    report_disc_hash(id);
    return 0;
}

extern "C" int input_route_session_identity(InputRouteIdentity* out, int hle_on, int boot_skip_on, char* reason,
                                            size_t reason_size) {
    const InputRouteSession& s = s_session;
    auto fail = [&](const char* text) {
        if (reason != nullptr && reason_size > 0) std::snprintf(reason, reason_size, "%s", text);
        return 0;
    };
    if (out == nullptr) return fail("no identity record");
    if (s.serial.empty() || s.bios_name.empty()) return fail("a disc with a boot serial and a BIOS file are required");
    const char* error = nullptr;
    const InputRouteDigestSlot* digest = product_digest(false, &error);
    if (digest == nullptr) return fail(error);
    std::memset(out, 0, sizeof *out);
    out->present = 1;
    std::memset(out->pin, '0', 40);
    std::snprintf(out->serial, sizeof out->serial, "%s", s.serial.c_str());
    std::snprintf(out->bios, sizeof out->bios, "%s", s.bios_name.c_str());
    std::snprintf(out->boot_mode, sizeof out->boot_mode, "%s", input_route_boot_mode(hle_on, boot_skip_on));
    out->digest_kind = digest->kind;
    std::memcpy(out->digest, digest->digest, 32);
    return 1;
}

extern "C" int input_route_session_asset_digest(const char* path, uint8_t* kind, uint8_t digest[32]) {
    if (kind == nullptr || digest == nullptr) return 0;
    return disc_digest_path(path, kind, digest, 0) == nullptr ? 1 : 0;
}

extern "C" int input_route_session_prefetch_disc_digest(void) {
    const char* error = nullptr;
    return product_digest(false, &error) != nullptr ? 1 : 0;
}

extern "C" int input_route_session_port_count(void) {
    const InputRouteSession& s = s_session;
    return s.armed && s.description ? int(s.description->port_count) : 0;
}

extern "C" int input_route_session_owns_ports(void) { return s_session.owns_ports ? 1 : 0; }

extern "C" int input_route_session_armed(void) { return s_session.armed || s_session.owns_ports ? 1 : 0; }

extern "C" int input_route_session_preserves_ports_on_refresh(void) { return input_route_session_armed(); }

extern "C" const char* input_route_session_read_v3_digital(FILE* file, InputRouteStep* steps, uint32_t* step_count,
                                                           uint32_t* frame_count) {
    return read_v3_kind(file, steps, nullptr, nullptr, step_count, frame_count);
}

extern "C" const char* input_route_session_read_v3_dualshock(FILE* file, InputDualshockStep* steps,
                                                             uint32_t* step_count, uint32_t* frame_count) {
    return read_v3_kind(file, nullptr, steps, nullptr, step_count, frame_count);
}

extern "C" const char* input_route_session_read_v3_two_digital(FILE* file, InputRouteTwoPortStep* steps,
                                                               uint32_t* step_count, uint32_t* frame_count) {
    return read_v3_kind(file, nullptr, nullptr, steps, step_count, frame_count);
}

extern "C" int input_route_session_record_begin(const char* path) {
    std::fprintf(stderr, "input route recording refused: recording needs the diagnostic product (%s)\n",
                 path ? path : "");
    return 0;
}

extern "C" int input_route_session_recording(void) { return 0; }

extern "C" void input_route_session_record_input(uint16_t) {}

extern "C" int input_route_session_request_marker(void) { return 0; }

extern "C" int input_route_session_record_status(char* buffer, size_t size) {
    return std::snprintf(buffer, size, "\"recording\":false");
}
