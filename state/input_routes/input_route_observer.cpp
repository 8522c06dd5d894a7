// Input-route observer: running digests of the supplied and applied input, exact delivery checks,
// checkpoint rows with a RAM digest and a PNG picture, the input end and the completion record.
#include "state/input_routes/input_route_observer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devices/sio/memcard.h"
#include "gpu/display.h"
#include "gpu/png_writer.h"
#include "runtime/coherence/slice_diag.h"
#include "runtime/env_switch.h"
#include "runtime/memory/memory.h"
#include "runtime/sha256.h"
#include "state/input_routes/input_route_observer_rows.h"

namespace {

constexpr size_t kMaxPath = 4096;
constexpr uint32_t kCardBytes = 128 * 1024;

enum class Kind { None, Digital, DualShock, TwoDigital };

struct Observer {
    Kind kind = Kind::None;
    bool started = false;
    std::string folder;
    uint32_t input_frames = 0, neutral_tail = 0, interval = 300;
    uint32_t delivered = 0, resumed = 0, terminal = 0;
    bool pending[2] = {false, false};
    bool p2_within = false;  // the pending port-2 word lies within the input frames
    uint16_t last_word[2] = {0xFFFF, 0xFFFF};
    uint8_t expected_sample[7] = {};
    PsxSha256Context supplied{}, applied{}, expected{}, p2_supplied{}, p2_applied{};
    PsxSha256Context full_applied{}, tail_applied{}, rows{};
    bool full_audit = false, source_pending = false, have_boot = false, port2_neutral = false;
    uint32_t source_frame = 0, full_count = 0, tail_count = 0, rows_written = 0;
    uint64_t boot_runtime = 0, first_row_runtime = 0, last_row_runtime = 0;
    uint8_t last_p1[7] = {}, last_p2[7] = {};
    bool terminal_return = false, end_set = false, first_note = false;
    int guest_analog = 0;
    FILE* checkpoints = nullptr;
    FILE* boundary_rows = nullptr;
};

Observer s_obs;
bool s_running = false;
bool s_exit_registered = false;
std::string s_capture_folder;
const char* (*s_exit_origin_sink)(const char*) = nullptr;

// A one-shot output still under its temporary name; removed when the observation fails.
std::string s_pending_tmp;

using route_observer::fail;
using route_observer::must_create;

// Decimal within [lo, hi]; false for other characters or a value outside.
bool env_number(const char* name, uint32_t lo, uint32_t hi, uint32_t* out) {
    const char* v = env_switch_text(name);
    if (v == nullptr) return true;
    if (v[0] == '\0') return false;
    uint64_t n = 0;
    for (const char* p = v; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + uint64_t(*p - '0');
        if (n > hi) return false;
    }
    if (n < lo) return false;
    *out = uint32_t(n);
    return true;
}

void put_u32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

void hash_word(PsxSha256Context* ctx, uint16_t word) {
    const uint8_t b[2] = {uint8_t(word), uint8_t(word >> 8)};
    psx_sha256_update(ctx, b, 2);
}

std::string hex_of(const PsxSha256Context& running) {
    PsxSha256Context copy = running;
    uint8_t digest[32];
    psx_sha256_final(&copy, digest);
    char hex[65];
    psx_sha256_hex(digest, hex);
    return hex;
}

void sample(uint8_t out[7], uint16_t buttons, const uint8_t sticks[4], uint8_t analog) {
    out[0] = uint8_t(buttons);
    out[1] = uint8_t(buttons >> 8);
    std::memcpy(out + 2, sticks, 4);
    out[6] = analog;
}

void unpack(uint32_t packed, uint8_t out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(packed >> (8 * i));
}

uint8_t axis(uint8_t v) {
    if (env_switch_is("PSX_INPUT_ROUTE_AXIS_MODEL", "octoshock-byte")) return v;
    return uint8_t((uint32_t(v) * 65280u + 32767u) / 65535u);
}

// A one-shot output is written whole under "<name>.tmp" and then linked to its name, which must
// not exist yet; a failed write leaves nothing under the name.
FILE* begin_whole(const char* name) {
    const std::string tmp = std::string(name) + ".tmp";
    FILE* f = must_create(tmp.c_str());
    s_pending_tmp = s_obs.folder + "/" + tmp;
    return f;
}

void finish_whole(FILE* f, const char* name, bool written, const char* error) {
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) fail(error);
    const std::string path = s_obs.folder + "/" + name;
    if (::link(s_pending_tmp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "output %s: %s\n", path.c_str(), std::strerror(errno));
        fail("cannot create new output");
    }
    ::unlink(s_pending_tmp.c_str());
    s_pending_tmp.clear();
}

const char* applied_key() { return s_obs.kind == Kind::DualShock ? "applied_controller_sha256" : "applied_words_sha256"; }
const char* supplied_key() {
    return s_obs.kind == Kind::DualShock ? "supplied_controller_sha256" : "supplied_words_sha256";
}

const char* controller_profile() {
    if (env_switch_is("PSX_INPUT_ROUTE_MODE_MODEL", "octoshock-2.4.2")) return "octoshock-2.4.2-dualshock-mode";
    if (env_switch_is("PSX_INPUT_ROUTE_MODE_MODEL", "nymashock-1.29.0")) return "nymashock-1.29.0-dualshock-mode";
    if (env_switch_is("PSX_INPUT_ROUTE_AXIS_MODEL", "octoshock-byte")) return "octoshock-byte-dualshock-neutral-analog";
    return "nymashock-2.9.1-dualshock-neutral-analog";
}

std::string closing_fields() {
    const Observer& o = s_obs;
    char b[1024];
    std::string out;
    if (o.full_audit) {
        std::snprintf(b, sizeof b,
                      ",\"full_applied_input_schema\":\"TAS_SOURCE_CONTROLLER_V1\",\"full_applied_input_sha256\":\"%s\","
                      "\"full_applied_original_frames\":%u,\"tail_applied_input_sha256\":\"%s\",\"tail_applied_frames\":"
                      "%u,\"runtime_boundary_rows_sha256\":\"%s\",\"runtime_boundary_rows\":%u,"
                      "\"first_delivery_end_runtime_frame\":%llu,\"last_delivery_end_runtime_frame\":%llu,"
                      "\"missing_frames\":0,\"duplicate_frames\":0,\"out_of_order_frames\":0",
                      hex_of(o.full_applied).c_str(), o.full_count, hex_of(o.tail_applied).c_str(), o.tail_count,
                      hex_of(o.rows).c_str(), o.rows_written, (unsigned long long)o.first_row_runtime,
                      (unsigned long long)o.last_row_runtime);
        out += b;
    }
    if (o.kind == Kind::DualShock) {
        if (o.port2_neutral) out += ",\"port2_controller\":\"dualshock-neutral\"";
        std::snprintf(b, sizeof b,
                      ",\"controller_profile\":\"%s\",\"expected_protocol_sha256\":\"%s\",\"original_controller_sha256\":"
                      "\"%s\",\"guest_analog_mode\":%d",
                      controller_profile(), hex_of(o.expected).c_str(), hex_of(o.supplied).c_str(), o.guest_analog);
        out += b;
    }
    if (o.kind == Kind::TwoDigital) {
        std::snprintf(b, sizeof b,
                      ",\"port_layout\":\"two-digital\",\"applied_port2_words_sha256\":\"%s\","
                      "\"supplied_port2_words_sha256\":\"%s\"",
                      hex_of(o.p2_applied).c_str(), hex_of(o.p2_supplied).c_str());
        out += b;
    }
    if (o.resumed != 0) out += ",\"resumed_inputs\":" + std::to_string(o.resumed);
    return out + "}\n";
}

void write_json(FILE* f, const std::string& head, const char* write_error) {
    if (std::fputs(head.c_str(), f) < 0) fail(write_error);
    if (std::fputs(closing_fields().c_str(), f) < 0) fail("observation JSON write");
}

// The displayed picture as RGB: 1 x 1 black when the display is off.
std::vector<uint8_t> picture(uint32_t* width, uint32_t* height, bool* disabled) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    *disabled = info.disabled != 0;
    if (info.disabled) {
        *width = *height = 1;
        return std::vector<uint8_t>(3, 0);
    }
    const bool placed = info.placed && !info.depth24 && info.placed_width >= 1 && info.placed_width <= 640 &&
                        info.placed_height >= 1 && info.placed_height <= 576;
    if (placed) {
        std::vector<uint32_t> argb(size_t(info.placed_width) * info.placed_height, 0);
        gpu_display_stage_placed(&info, argb.data());
        *width = info.placed_width;
        *height = info.placed_height;
        std::vector<uint8_t> rgb(argb.size() * 3);
        for (size_t i = 0; i < argb.size(); ++i) {
            rgb[3 * i] = uint8_t(argb[i] >> 16);
            rgb[3 * i + 1] = uint8_t(argb[i] >> 8);
            rgb[3 * i + 2] = uint8_t(argb[i]);
        }
        return rgb;
    }
    *width = info.width >= 1 && info.width <= 640 ? info.width : 1;
    *height = info.height >= 1 && info.height <= 512 ? info.height : 1;
    std::vector<uint8_t> rgb(size_t(*width) * *height * 3);
    for (uint32_t y = 0; y < *height; ++y) {
        for (uint32_t x = 0; x < *width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * *width + x) * 3];
            gpu_display_pixel_rgb(&info, x, y, p, p + 1, p + 2);
        }
    }
    return rgb;
}

void checkpoint_row(uint32_t f, uint64_t r) {
    Observer& o = s_obs;
    uint8_t ram[32] = {};
    psx_sha256_compute(g_psx_ram, g_psx_ram != nullptr ? g_psx_ram_size : 0, ram);
    char ram_hex[65];
    psx_sha256_hex(ram, ram_hex);
    uint32_t width = 1, height = 1;
    bool disabled = false;
    const std::vector<uint8_t> rgb = picture(&width, &height, &disabled);
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06u.png", f);
    FILE* png = begin_whole(name);
    finish_whole(png, name, png_write_rgb(png, rgb.data(), int(width), int(height)) == 1, "screenshot write");
    char head[1024];
    std::snprintf(head, sizeof head,
                  "{\"frame\":%u,\"runtime_frame\":%llu,\"boundary\":\"before_next_input\",\"ram_bytes\":%u,"
                  "\"ram_sha256\":\"%s\",\"%s\":\"%s\",\"%s\":\"%s\",\"sio_samples\":%u,\"input_frames\":%u,"
                  "\"neutral_tail_ticks\":%u,\"width\":%u,\"height\":%u,\"display_disabled\":%s",
                  f, (unsigned long long)r, g_psx_ram != nullptr ? g_psx_ram_size : 0, ram_hex, applied_key(),
                  hex_of(o.applied).c_str(), supplied_key(), hex_of(o.supplied).c_str(), o.delivered,
                  f < o.input_frames ? f : o.input_frames, f > o.input_frames ? f - o.input_frames : 0, width, height,
                  disabled ? "true" : "false");
    write_json(o.checkpoints, head, "checkpoint write");
    if (std::fflush(o.checkpoints) != 0) fail("checkpoint flush");
}

void input_end(uint32_t f) {
    FILE* out = begin_whole("input-end.json");
    char head[256];
    std::snprintf(head, sizeof head, "{\"frame\":%u,\"%s\":\"%s\",\"neutral_tail_ticks_planned\":%u", f, applied_key(),
                  hex_of(s_obs.applied).c_str(), s_obs.neutral_tail);
    write_json(out, head, "input end write");
    finish_whole(out, "input-end.json", std::fflush(out) == 0, "input end close");
}

void complete(uint32_t f) {
    Observer& o = s_obs;
    route_observer::rows_finish();
    if (o.boundary_rows != nullptr && std::fclose(o.boundary_rows) != 0) fail("full audit close");
    o.boundary_rows = nullptr;
    if (std::fclose(o.checkpoints) != 0) fail("checkpoint close");
    o.checkpoints = nullptr;
    FILE* out = begin_whole("complete.json");
    char head[512];
    std::snprintf(head, sizeof head,
                  "{\"frame\":%u,\"input_frames\":%u,\"neutral_tail_ticks\":%u,\"stop_reason\":\"declared_observation_"
                  "end_before_next_sample\",\"%s\":\"%s\",\"game_outcome\":\"unclassified\"",
                  f, o.input_frames, o.neutral_tail, applied_key(), hex_of(o.applied).c_str());
    write_json(out, head, "completion write");
    finish_whole(out, "complete.json", std::fflush(out) == 0, "completion close");
    std::printf("input_route_complete: frames=%u words_sha256=%s\n", f, hex_of(o.applied).c_str());
    psx_slice_diag_write(o.folder.c_str());
    std::fflush(stdout);
    if (o.terminal_return) {
        o.terminal = f;
        return;
    }
    std::exit(0);
}

void full_audit_row(uint32_t f, uint64_t r) {
    Observer& o = s_obs;
    if (f == 0) {
        if (o.rows_written != 0 || o.have_boot) fail("full audit boundary rewound or duplicated");
        o.have_boot = true;
        o.boot_runtime = r;
        return;
    }
    if (f != o.rows_written + 1 || f != o.full_count + o.tail_count) fail("full audit missing/duplicate/out-of-order boundary");
    if (r != o.boot_runtime + f) fail("full audit application is early or late from the boot boundary");
    if (o.rows_written > 0 && r != o.last_row_runtime + 1) fail("full audit runtime boundary shifted");
    uint8_t row[32] = {};
    for (int i = 0; i < 4; ++i) row[i] = uint8_t(f >> (8 * i));
    for (int i = 0; i < 8; ++i) row[4 + i] = uint8_t(r >> (8 * i));
    row[12] = 1;
    row[13] = 2;
    row[14] = o.port2_neutral ? 2 : 0;
    std::memcpy(row + 16, o.last_p1, 7);
    std::memcpy(row + 23, o.last_p2, 7);
    if (std::fwrite(row, 1, sizeof row, o.boundary_rows) != sizeof row) fail("full audit row write");
    psx_sha256_update(&o.rows, row, sizeof row);
    if (o.rows_written == 0) o.first_row_runtime = r;
    o.last_row_runtime = r;
    ++o.rows_written;
    const uint32_t terminal = o.input_frames + o.neutral_tail;
    if ((o.rows_written % 60 == 0 || f == o.input_frames || f == terminal) && std::fflush(o.boundary_rows) != 0) {
        fail("full audit row flush");
    }
}

void seed_audit(PsxSha256Context* ctx, const char* schema, size_t length) {
    psx_sha256_init(ctx);
    psx_sha256_update(ctx, schema, length);
    std::vector<uint8_t> tail;
    put_u32(&tail, 2);
    tail.push_back(s_obs.port2_neutral ? 2 : 0);
    tail.insert(tail.end(), 3, 0);
    psx_sha256_update(ctx, tail.data(), tail.size());
}

// Initial memory cards: the given identities must match the cards in the slots.
void observe_cards() {
    const char* given[2] = {env_switch_text("PSX_INPUT_ROUTE_CARD1_SHA256"), env_switch_text("PSX_INPUT_ROUTE_CARD2_SHA256")};
    char digests[2][65] = {};
    bool present[2] = {};
    for (int slot = 0; slot < 2; ++slot) {
        if (given[slot] != nullptr) {
            if (std::strlen(given[slot]) != 64) fail("invalid initial card identity");
            for (const char* p = given[slot]; *p; ++p) {
                if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f'))) fail("invalid initial card identity");
            }
        }
        present[slot] = memcard_is_present(slot) != 0;
        if (given[slot] != nullptr && !present[slot]) fail("initial card presence differs");
        if (!present[slot]) continue;
        std::unique_ptr<uint8_t[]> image(new uint8_t[kCardBytes]);
        if (memcard_export_raw(slot, image.get()) != 0) fail("short initial card buffer read");  // 0 is success
        PsxSha256Context ctx;
        psx_sha256_init(&ctx);
        for (uint32_t at = 0; at < kCardBytes; at += 4096) psx_sha256_update(&ctx, image.get() + at, 4096);
        uint8_t digest[32];
        psx_sha256_final(&ctx, digest);
        psx_sha256_hex(digest, digests[slot]);
        if (given[slot] != nullptr && std::strcmp(given[slot], digests[slot]) != 0) {
            fail("loaded initial card bytes differ");
        }
    }
    if (given[1] != nullptr && !present[1]) fail("initial card presence differs");
    FILE* out = begin_whole("initial-cards.json");
    std::string json = std::string("{\"card1_present\":") + (present[0] ? "true" : "false") +
                       ",\"card2_present\":" + (present[1] ? "true" : "false") + ",\"card1_sha256\":" +
                       (present[0] ? "\"" + std::string(digests[0]) + "\"" : "null");
    if (present[1]) json += ",\"card2_sha256\":\"" + std::string(digests[1]) + "\"";
    json += ",\"bytes\":" + std::to_string(kCardBytes * (int(present[0]) + int(present[1]))) + "}\n";
    finish_whole(out, "initial-cards.json", std::fputs(json.c_str(), out) >= 0 && std::fflush(out) == 0,
                 "initial card observation write");
}

int common_start(uint32_t frames) {
    Observer& o = s_obs;
    const char* folder = env_switch_text("PSX_INPUT_ROUTE_CAPTURE_DIR");
    if (folder == nullptr) return 1;
    if (frames == 0 || o.started || folder[0] == '\0') return 0;
    o.folder = folder;
    s_capture_folder = folder;
    if (env_switch_text("PSX_INPUT_ROUTE_CARD1_SHA256") || env_switch_text("PSX_INPUT_ROUTE_CARD2_SHA256") ||
        o.kind == Kind::DualShock) {
        observe_cards();
    }
    o.input_frames = frames;
    if (!route_observer::rows_configure()) return 0;
    uint32_t interval = 300, tail = 0;
    if (!env_number("PSX_INPUT_ROUTE_CAPTURE_EVERY", 1, 10000, &interval) ||
        !env_number("PSX_INPUT_ROUTE_NEUTRAL_TAIL", 0, 60000, &tail)) {
        return 0;
    }
    o.interval = interval;
    o.neutral_tail = tail;
    psx_sha256_init(&o.supplied);
    psx_sha256_init(&o.applied);
    psx_sha256_init(&o.p2_supplied);
    psx_sha256_init(&o.p2_applied);
    const char* terminal = env_switch_text("PSX_SOURCE_TERMINAL_RETURN");
    if (terminal != nullptr && std::strcmp(terminal, "1") != 0) return 0;
    o.terminal_return = terminal != nullptr;
    o.delivered = 0;
    o.pending[0] = o.pending[1] = false;
    o.checkpoints = route_observer::create("checkpoints.jsonl");
    if (o.checkpoints == nullptr || !route_observer::rows_open()) return 0;
    o.started = true;
    return 1;
}

bool within_input() { return s_obs.delivered < s_obs.input_frames; }

}  // namespace

namespace route_observer {

void fail(const char* text) {
    if (!s_pending_tmp.empty()) ::unlink(s_pending_tmp.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "input route observation failed: %s\n", text);
    std::exit(3);
}

FILE* create(const char* name) {
    if (s_obs.folder.empty() || name == nullptr) return nullptr;
    const std::string path = s_obs.folder + "/" + name;
    if (path.size() >= kMaxPath) {
        std::fprintf(stderr, "output path too long\n");
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "output %s: %s\n", path.c_str(), std::strerror(errno));
        return nullptr;
    }
    FILE* f = fdopen(fd, "w");
    if (f == nullptr) ::close(fd);
    return f;
}

FILE* must_create(const char* name) {
    FILE* f = create(name);
    if (f == nullptr) fail("cannot create new output");
    return f;
}

}  // namespace route_observer

extern "C" int input_route_observer_init(uint32_t frames) {
    if (s_obs.kind == Kind::None) s_obs.kind = Kind::Digital;
    return common_start(frames);
}

extern "C" int input_route_observer_dualshock_init(uint32_t frames) {
    Observer& o = s_obs;
    if (o.started) return 0;
    o.kind = Kind::DualShock;
    o.full_audit = env_switch_is("PSX_INPUT_ROUTE_FULL_AUDIT", "1");
    o.port2_neutral = env_switch_is("PSX_INPUT_ROUTE_PORT2", "dualshock-neutral");
    psx_sha256_init(&o.expected);
    if (o.full_audit) {
        seed_audit(&o.full_applied, "TAS_SOURCE_CONTROLLER_V1", 25);
        seed_audit(&o.tail_applied, "TAS_TAIL_CONTROLLER_V1", 23);
        psx_sha256_init(&o.rows);
    }
    if (!common_start(frames)) return 0;
    if (o.full_audit && o.started) {
        o.boundary_rows = route_observer::create("applied-input-boundaries.bin");
        if (o.boundary_rows == nullptr) return 0;
    }
    return 1;
}

extern "C" int input_route_observer_two_digital_init(uint32_t frames) {
    if (s_obs.started) return 0;
    s_obs.kind = Kind::TwoDigital;
    return common_start(frames);
}

extern "C" void input_route_observer_input(uint16_t buttons) {
    Observer& o = s_obs;
    if (!o.started) return;
    if (o.kind == Kind::DualShock) fail("digital input used for DualShock route");
    if (o.pending[0]) fail("previous input was not delivered to SIO");
    if (within_input()) hash_word(&o.supplied, buttons);
    else if (buttons != 0xFFFF) fail("post-input sample was not neutral");
    o.pending[0] = true;
    o.last_word[0] = buttons;
}

extern "C" void input_route_observer_applied(uint16_t buttons, int connected, int analog_mode) {
    Observer& o = s_obs;
    if (!o.started || o.terminal != 0) return;
    if (o.kind == Kind::DualShock) fail("digital observation used for DualShock route");
    if (!o.pending[0] || analog_mode != 0 || !connected || buttons != o.last_word[0]) {
        fail("SIO delivery differs from digital route");
    }
    if (within_input()) hash_word(&o.applied, buttons);
    o.pending[0] = false;
    ++o.delivered;
    if (buttons != 0xFFFF && !o.first_note) {
        o.first_note = true;
        std::printf("input_route_first_non_neutral: record=%u buttons=%04X connected=%d analog=%d\n", o.delivered,
                    buttons, connected, 0);
    }
}

extern "C" void input_route_observer_port2_input(uint16_t buttons) {
    Observer& o = s_obs;
    if (!o.started) return;
    if (o.kind != Kind::TwoDigital) fail("P2 input used without a two-pad route");
    if (o.pending[1]) fail("previous P2 input was not delivered to SIO");
    o.p2_within = within_input();
    if (o.p2_within) hash_word(&o.p2_supplied, buttons);
    else if (buttons != 0xFFFF) fail("post-input P2 sample was not neutral");
    o.pending[1] = true;
    o.last_word[1] = buttons;
}

extern "C" void input_route_observer_port2_applied(uint16_t buttons, int connected, int analog_mode) {
    Observer& o = s_obs;
    if (!o.started || o.terminal != 0) return;
    if (o.kind != Kind::TwoDigital) fail("P2 observation used without a two-pad route");
    if (!o.pending[1] || analog_mode != 0 || !connected || buttons != o.last_word[1]) {
        fail("SIO delivery differs from P2 route");
    }
    if (o.p2_within) hash_word(&o.p2_applied, buttons);
    o.pending[1] = false;
}

extern "C" void input_route_observer_source_frame(uint64_t frame) {
    Observer& o = s_obs;
    if (!o.started || !o.full_audit) return;
    if (o.source_pending || frame != uint64_t(o.delivered) + 1) fail("full audit missing/duplicate/out-of-order source frame");
    o.source_pending = true;
    o.source_frame = uint32_t(frame);
}

extern "C" void input_route_observer_dualshock_input(uint16_t buttons, uint32_t sticks, uint8_t analog) {
    Observer& o = s_obs;
    if (!o.started) return;
    if (o.kind != Kind::DualShock || o.pending[0]) fail("invalid DualShock sample sequence");
    uint8_t b[4], supplied[7], expected[4];
    unpack(sticks, b);
    sample(supplied, buttons, b, analog);
    if (within_input()) {
        psx_sha256_update(&o.supplied, supplied, 7);
    } else if (buttons != 0xFFFF || sticks != 0x80808080u || analog != 0) {
        fail("post-input DualShock sample was not neutral");
    }
    for (int i = 0; i < 4; ++i) expected[i] = axis(b[i]);
    sample(o.expected_sample, buttons, expected, analog);
    psx_sha256_update(&o.expected, o.expected_sample, 7);
    o.pending[0] = true;
}

extern "C" void input_route_observer_dualshock_applied(uint16_t buttons, uint32_t sticks, int port2_ok,
                                                       int config_capable, int analog_mode) {
    Observer& o = s_obs;
    if (!o.started || o.terminal != 0) return;
    if (o.port2_neutral && !port2_ok) fail("declared neutral port 2 delivery differs");
    uint8_t s[4], ordered[4], applied[7];
    unpack(sticks, s);
    ordered[0] = s[1];
    ordered[1] = s[0];
    ordered[2] = s[3];
    ordered[3] = s[2];
    sample(applied, buttons, ordered, o.expected_sample[6]);
    if (analog_mode >= 2 || !config_capable || !port2_ok || !o.pending[0] ||
        std::memcmp(applied, o.expected_sample, 7) != 0) {
        fail("SIO delivery differs from complete DualShock route");
    }
    const bool inside = within_input();
    if (inside) psx_sha256_update(&o.applied, applied, 7);
    o.guest_analog = analog_mode;
    if (o.full_audit) {
        if (!o.source_pending || o.source_frame != o.delivered + 1) fail("full audit input has no exact source frame");
        std::vector<uint8_t> record;
        put_u32(&record, o.source_frame);
        record.push_back(1);
        record.insert(record.end(), applied, applied + 7);
        if (o.port2_neutral) {
            const uint8_t neutral[7] = {0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80, 0};
            record.push_back(2);
            record.insert(record.end(), neutral, neutral + 7);
            std::memcpy(o.last_p2, neutral, 7);
        }
        psx_sha256_update(inside ? &o.full_applied : &o.tail_applied, record.data(), record.size());
        ++(inside ? o.full_count : o.tail_count);
        std::memcpy(o.last_p1, applied, 7);
        o.source_pending = false;
    }
    ++o.delivered;
    o.pending[0] = false;
}

extern "C" void input_route_observer_boundary(uint32_t f, uint64_t r) {
    Observer& o = s_obs;
    if (!o.started || o.terminal != 0) return;
    if (o.pending[0] || o.pending[1] || o.delivered != f) fail("boundary does not follow exact SIO delivery count");
    if (o.full_audit) {
        if (o.source_pending) fail("full audit requested frame was never applied");
        full_audit_row(f, r);
    }
    route_observer::rows_boundary(f, r);
    const uint32_t terminal = o.input_frames + o.neutral_tail;
    const uint32_t interval = f > o.input_frames && o.interval > 59 ? 60 : o.interval;
    if (f != o.input_frames && f != terminal && f % interval != 0) return;
    checkpoint_row(f, r);
    if (f == o.input_frames) input_end(f);
    if (f == terminal) complete(f);
}

extern "C" void input_route_observer_set_end(uint32_t frame) {
    Observer& o = s_obs;
    if (!o.started) return;
    if (o.end_set || frame == 0 || frame != o.delivered || o.pending[0] || o.pending[1]) fail("invalid dynamic input end");
    o.end_set = true;
    o.input_frames = frame;
}

extern "C" void input_route_observer_resume(uint32_t frame) {
    Observer& o = s_obs;
    if (!o.started) return;
    if (o.full_audit) fail("full audit resume requires its verified actual observer checkpoint");
    if (frame >= o.input_frames + o.neutral_tail) fail("resume is past the observation interval");
    o.delivered = o.resumed = frame;
    o.pending[0] = o.pending[1] = false;
}

extern "C" uint32_t input_route_observer_terminal_frame(void) { return s_obs.terminal; }

extern "C" FILE* input_route_observer_output(const char* name) {
    if (s_obs.folder.empty()) {
        const char* folder = env_switch_text("PSX_INPUT_ROUTE_CAPTURE_DIR");
        if (folder == nullptr || folder[0] == '\0') return nullptr;
        s_obs.folder = folder;
    }
    return route_observer::create(name);
}

extern "C" int input_route_observer_checkpoint_active(void) { return 0; }
extern "C" int input_route_observer_checkpoint_save(void) { return 0; }
extern "C" int input_route_observer_checkpoint_prepare(void) { return 0; }

extern "C" void input_route_observer_mark_running(int running) { s_running = running != 0; }

extern "C" void input_route_observer_set_exit_origin_sink(const char* (*sink)(const char*)) {
    s_exit_origin_sink = sink;
}

extern "C" void release_capture_at_exit(void) {
    if (!s_running || s_exit_origin_sink == nullptr) return;
    struct stat st;
    const std::string done = s_capture_folder + "/complete.json";
    s_exit_origin_sink(stat(done.c_str(), &st) == 0 ? "input_route_capture_complete" : "input_route_capture_failed");
}

extern "C" int release_capture_begin(const char* route_path, uint32_t frames, int dualshock) {
    const char* folder = env_switch_text("PSX_INPUT_ROUTE_CAPTURE_DIR");
    if (folder == nullptr) return 1;
    const char* path = route_path ? route_path : "";
    const char* present[] = {"PSX_INPUT_ROUTE_WATCH_U16", "PSX_INPUT_ROUTE_CARD1_SHA256"};
    const char* zero[] = {"PSX_INPUT_ROUTE_NEUTRAL_TAIL", "PSX_INPUT_ROUTE_CPU_STATE", "PSX_INPUT_ROUTE_VIDEO_STATE",
                          "PSX_INPUT_ROUTE_TRACE"};
    const char* diagnostic = nullptr;
    for (const char* name : present) {
        if (diagnostic == nullptr && env_switch_text(name) != nullptr) diagnostic = name;
    }
    for (const char* name : zero) {
        const char* v = env_switch_text(name);
        if (diagnostic == nullptr && v != nullptr && std::strcmp(v, "0") != 0) diagnostic = name;
    }
    if (diagnostic != nullptr) {
        std::fprintf(stderr,
                     "input route rejected: %s needs the diagnostic product; a release product honours "
                     "PSX_INPUT_ROUTE_CAPTURE_DIR and PSX_INPUT_ROUTE_CAPTURE_EVERY only (%s)\n",
                     diagnostic, path);
        return 0;
    }
    const std::string done = std::string(folder) + "/complete.json";
    const char* reason = nullptr;
    struct stat st;
    if (done.size() >= kMaxPath) reason = "the capture directory name is too long";
    else if (folder[0] != '\0' && stat(done.c_str(), &st) == 0) reason = "the capture directory already holds a finished capture";
    if (reason == nullptr) {
        if (!s_exit_registered) {
            std::atexit(release_capture_at_exit);
            s_exit_registered = true;
        }
        s_running = true;
        const int started = dualshock ? input_route_observer_dualshock_init(frames) : input_route_observer_init(frames);
        s_running = false;
        if (!started) reason = "the capture directory or interval is not valid";
    }
    if (reason != nullptr) {
        std::fprintf(stderr, "input route rejected: %s (%s)\n", reason, path);
        return 0;
    }
    std::printf("input_route_capture: product=release frames=%u\n", frames);
    return 1;
}

void input_route_observer_reset(void) {
    if (s_obs.checkpoints != nullptr) std::fclose(s_obs.checkpoints);
    if (s_obs.boundary_rows != nullptr) std::fclose(s_obs.boundary_rows);
    s_obs = Observer{};
    route_observer::rows_reset();
    input_route_observer_set_hooks(nullptr);
    s_running = false;
    s_capture_folder.clear();
    s_pending_tmp.clear();
    s_exit_origin_sink = nullptr;
}
