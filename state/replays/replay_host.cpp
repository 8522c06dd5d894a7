// Replay host: the game run as the replay session sees it.
#include "state/replays/replay_host.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/sio/memcard.h"
#include "devices/sio/sio.h"
#include "runtime/bios/bios_hle.h"
#include "runtime/bios/bios_module.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/bounded_file.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/idle_skip.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/crc32.h"
#include "runtime/env_switch.h"
#include "runtime/memory/memory.h"
#include "runtime/sha256.h"
#include "state/input_routes/input_route_session.h"
#include "state/netplay_digest.h"
#include "state/replays/replay_identity.h"
#include "state/replays/replay_session.h"
#include "state/replays/replay_slots.h"
#include "state/savestates/savestate_requests.h"
#include "state/savestates/savestate_slots.h"
#include "state/selfcheck.h"

namespace {

constexpr size_t kRamBytes = 2u << 20;
constexpr size_t kBlock = 1u << 20;

ReplayHostHooks s_hooks = {};
const CPUState* s_cpu = nullptr;
std::string s_exe_path, s_bios_path;
bool s_product_done = false;
bool s_exe_ok = false, s_bios_ok = false;
char s_exe_hex[65] = {};
uint32_t s_bios_crc = 0;
bool s_hold = false;
int s_no_pin = -1, s_no_digests = -1, s_digest_parts = -1, s_load_slot = -1;
std::string s_restore;
std::vector<uint8_t> s_ram_copy;

int switch_on(int* cached, const char* name) {
    if (*cached < 0) {
        *cached = env_switch_starts(name, '1') ? 1 : 0;
    }
    return *cached;
}

void copy_text(char* buffer, size_t size, const char* text) {
    if (buffer == nullptr || size == 0) return;
    std::snprintf(buffer, size, "%s", text);
}

// Takes the overlay tier hold unless held or switched off; false when not newly taken.
bool take_hold() {
    if (s_hold || switch_on(&s_no_pin, "PSX_REPLAY_NO_OVERLAY_PIN")) return false;
    s_hold = overlay_loader_tier_hold(0) != 0;
    return s_hold;
}

void drop_hold() {
    if (!s_hold) return;
    s_hold = false;
    overlay_loader_tier_release(0);
}

void compute_product() {
    std::lock_guard<std::mutex> lock(replay_identity_mutex());
    if (s_product_done) return;
    s_product_done = true;
    s_exe_ok = false;
    uint8_t digest[32];
    if (!s_exe_path.empty() && psx_sha256_file(s_exe_path.c_str(), digest) == 0) {
        for (int i = 0; i < 32; ++i) std::snprintf(s_exe_hex + i * 2, 3, "%02x", digest[i]);
        s_exe_ok = true;
    }
    s_bios_ok = false;
    if (FILE* f = s_bios_path.empty() ? nullptr : bounded_file_open(s_bios_path.c_str(), UINT64_MAX, nullptr)) {
        std::vector<uint8_t> block(kBlock);
        uint32_t crc = 0xFFFFFFFFu;
        size_t n = 0;
        while ((n = std::fread(block.data(), 1, block.size(), f)) > 0) crc = crc32_update(crc, block.data(), n);
        s_bios_ok = std::ferror(f) == 0;
        s_bios_crc = ~crc;
        std::fclose(f);
    }
}

int hook_or(int (*fn)(void), int fallback) { return fn ? fn() : fallback; }

const char* mods_value(char* out, size_t size) {
    const char* fp = s_hooks.mods_fingerprint ? s_hooks.mods_fingerprint() : "";
    size_t n = 0;
    for (const char* p = fp ? fp : ""; *p && n < 200 && n + 1 < size; ++p) {
        if (*p >= 0x21 && *p <= 0x7E) out[n++] = *p;
    }
    out[n] = '\0';
    return n == 0 ? "none" : out;
}

void add_difference(char* buffer, size_t size, const char* name) {
    if (buffer == nullptr || size == 0) return;
    const size_t used = std::strlen(buffer);
    std::snprintf(buffer + used, size - used, "%s%s", used ? ", " : "", name);
}

void apply_pad_mode(int port, long number) {
    const bool analog = number != 0;
    if ((sio_get_pad_analog(port) != 0) != analog) sio_set_pad_analog(port, analog ? 1 : 0, 0x80, 0x80, 0x80, 0x80);
}

}  // namespace

extern "C" void replay_host_set_hooks(const ReplayHostHooks* hooks) { s_hooks = hooks ? *hooks : ReplayHostHooks{}; }
extern "C" void replay_host_set_cpu(const CPUState* cpu) { s_cpu = cpu; }

extern "C" void replay_host_set_product_files(const char* exe_path, const char* bios_path) {
    std::lock_guard<std::mutex> lock(replay_identity_mutex());
    const std::string bios = bios_path ? bios_path : "";
    if (bios != s_bios_path) s_product_done = false;
    s_exe_path = exe_path ? exe_path : "";
    s_bios_path = bios;
}

extern "C" void replay_host_osd(const char* text, int milliseconds) {
    std::printf("replay_osd: %s\n", text);
    std::fflush(stdout);
    if (s_hooks.show) s_hooks.show(text, milliseconds);
}

extern "C" int replay_host_can_record(char* reason, size_t size) {
    const char* why = nullptr;
    char folder[1024], base[256], port_text[64];
    if (input_route_session_recording()) {
        why = "a route is recording";
    } else if (input_route_session_owns_ports() && !hook_or(s_hooks.recording_from_environment, 0)) {
        why = "an input route is playing";
    } else if (sio_get_multitap()) {
        why = "a multitap is attached";
    } else if (psx_selfcheck_input_locked()) {
        why = "a deterministic self-check owns input";
    } else if (!memcard_replay_supported()) {
        why = "extended memory cards are not supported by this replay format";
    } else if (!replay_host_slot_base(folder, sizeof folder, base, sizeof base)) {
        why = "save states are not available for this game";
    } else if (hook_or(s_hooks.rewind_open, 0)) {
        why = "rewind is open";
    } else {
        // Port devices: 0 pad, 1 mouse, 2 NeGcon, 3 GunCon.
        for (int port = 0; port < 2 && why == nullptr; ++port) {
            const int device = sio_get_port_device(port);
            if (device == 1 || device == 3) {
                std::snprintf(port_text, sizeof port_text, "port %d needs a pad or the keyboard", port + 1);
                why = port_text;
            }
        }
    }
    if (why == nullptr) return 1;
    copy_text(reason, size, why);
    return 0;
}

extern "C" int replay_host_identity(InputRouteIdentity* out, char* reason, size_t size) {
    std::lock_guard<std::mutex> lock(replay_identity_mutex());
    return replay_identity_identity(out, int(psx_bios_hle_enabled()), int(psx_bios_hle_boot_skip_enabled()), reason,
                                    size);
}

extern "C" int replay_host_request_anchor(void) {
    const bool took = take_hold();
    if (!s_hold && !switch_on(&s_no_pin, "PSX_REPLAY_NO_OVERLAY_PIN")) return 0;
    if (savestate_request_anchor()) return 1;
    if (took) drop_hold();
    return 0;
}

extern "C" int replay_host_take_anchor(uint8_t** blob, size_t* size) { return savestate_take_anchor(blob, size); }

extern "C" int replay_host_load_anchor(const uint8_t* blob, size_t size) {
    const bool took = take_hold();
    if (!s_hold && !switch_on(&s_no_pin, "PSX_REPLAY_NO_OVERLAY_PIN")) return 0;
    if (savestate_request_load_blob_quiet(blob, size)) return 1;
    if (took) drop_hold();
    return 0;
}

extern "C" int replay_host_take_load_result(void) {
    if (savestate_take_load_completed()) return 1;
    if (savestate_take_load_failed()) return -1;
    return 0;
}

extern "C" void replay_host_settings_capture(char* buffer, size_t size) {
    char mods[201];
    std::snprintf(buffer, size,
                  "cd_speed=%d\ncd_instant_rate=%d\nturbo_loads=%d\nturbo_load_wall=%d\np1_connected=%d\n"
                  "p1_config_capable=%d\nmods=%s\ncd_game_speed=%d\nauto_skip_fmv=%d\nidle_skip=%d\np1_analog=%d\n"
                  "p2_connected=%d\np2_config_capable=%d\np2_analog=%d\ngame_entry_low_ram=kept\nlow_ram_stores=all\n",
                  cdrom_get_speed(), cdrom_get_instant_rate(), hook_or(s_hooks.turbo_loads, 0),
                  hook_or(s_hooks.turbo_load_wall, 0), sio_get_pad_connected(0), sio_get_pad_config_capable(0),
                  mods_value(mods, sizeof mods), cdrom_get_game_speed(), hook_or(s_hooks.auto_skip_fmv, 0),
                  psx_idle_skip_is_enabled(), sio_get_pad_analog(0), 0, 0, 0);
}

extern "C" void replay_settings_apply_text(const char* text, char* differences, size_t size) {
    if (differences != nullptr && size > 0) differences[0] = '\0';
    const char* p = text ? text : "";
    while (*p) {
        const char* end = std::strchr(p, '\n');
        const std::string line = end ? std::string(p, end) : std::string(p);
        p = end ? end + 1 : p + line.size();
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        const long n = std::strtol(value.c_str(), nullptr, 10);
        const bool digit = !value.empty() && value[0] >= '0' && value[0] <= '9';
        const long number = digit || (value.size() > 1 && value[0] == '-') ? n : 0;
        if (key == "cd_speed") {
            cdrom_set_speed(int(number));
        } else if (key == "cd_instant_rate") {
            if (number > 0) cdrom_set_instant_rate(int(number));
        } else if (key == "turbo_loads") {
            if (s_hooks.set_turbo_loads) s_hooks.set_turbo_loads(number != 0);
        } else if (key == "turbo_load_wall") {
            if (s_hooks.set_turbo_load_wall) s_hooks.set_turbo_load_wall(int(number));
        } else if (key == "p1_connected" || key == "p2_connected") {
            if (key[1] == '1') sio_set_pad_connected(0, number != 0);
        } else if (key == "p1_config_capable" || key == "p2_config_capable") {
            if (key[1] == '1') sio_set_pad_config_capable(0, number != 0);
        } else if (key == "mods") {
            char mods[201];
            if (value != mods_value(mods, sizeof mods)) add_difference(differences, size, "enabled mods");
        } else if (key == "cd_game_speed") {
            cdrom_set_game_speed(int(number));
        } else if (key == "auto_skip_fmv") {
            if (s_hooks.set_auto_skip_fmv) s_hooks.set_auto_skip_fmv(number != 0);
        } else if (key == "idle_skip") {
            g_idle_skip_enabled = number != 0 ? 1 : 0;
        } else if (key == "p1_analog" || key == "p2_analog") {
            if (key[1] == '1') apply_pad_mode(0, number);
        } else if (key == "game_entry_low_ram") {
            if (value != "kept") memory_set_low_ram_view_old(1);
        } else if (key == "low_ram_stores") {
            if (value != "all") add_difference(differences, size, key.c_str());
        } else {
            add_difference(differences, size, key.c_str());
        }
    }
}

extern "C" void replay_host_settings_apply(const char* text, char* differences, size_t size) {
    char restore[4097];
    replay_host_settings_capture(restore, sizeof restore);
    s_restore = restore;
    memory_set_low_ram_view_old(1);
    replay_settings_apply_text(text, differences, size);
}

extern "C" void replay_host_settings_restore(void) {
    // Every captured text says "kept": the old low-RAM view ends with the playback.
    memory_set_low_ram_view_old(0);
    replay_settings_apply_text(s_restore.c_str(), nullptr, 0);
}

extern "C" int replay_host_thumb(uint32_t* pixels) {
    savestate_render_thumb(pixels);
    return 1;
}

extern "C" const char* replay_host_game_title(void) {
    const char* title = s_hooks.game_title ? s_hooks.game_title() : nullptr;
    return title ? title : "";
}

extern "C" int replay_host_frame_rate(void) { return hook_or(s_hooks.pal, 0) ? 50 : 60; }

extern "C" const uint8_t* replay_host_ram(void) {
    const uint8_t* ram = memory_get_ram_ptr();
    const uint8_t* low = memory_low_ram_view();
    if (low == ram) return ram;
    s_ram_copy.assign(ram, ram + kRamBytes);
    std::memcpy(s_ram_copy.data(), low, 16);
    return s_ram_copy.data();
}

extern "C" uint64_t replay_host_cycle(void) { return psx_get_cycle_count(); }

extern "C" int replay_host_state_digest(uint32_t out[4]) {
    if (switch_on(&s_no_digests, "PSX_REPLAY_NO_DIGESTS") || s_cpu == nullptr) return 0;
    using clock = std::chrono::steady_clock;
    CPUState copy = *s_cpu;
    copy.pc = 0;
    const auto t0 = clock::now();
    CoreDigestParts parts{};
    netplay_core_digest_parts(&copy, &parts);
    const auto t1 = clock::now();
    out[0] = parts.combined;
    out[1] = netplay_av_digest();
    const auto t2 = clock::now();
    out[2] = netplay_aux_digest();
    const auto t3 = clock::now();
    out[3] = netplay_baseline_ext_digest();
    const auto t4 = clock::now();
    if (switch_on(&s_digest_parts, "PSX_REPLAY_DIGEST_PARTS")) {
        auto us = [](clock::duration d) {
            return (long long)std::chrono::duration_cast<std::chrono::microseconds>(d).count();
        };
        std::printf("replay_digest_parts: cpu=%08x clock_irq=%08x timers=%08x ram=%08x dirty=%08x pc=%08x\n", parts.cpu,
                    parts.clock, parts.timers, parts.ram, parts.dirty, s_cpu->pc);
        std::printf("replay_digest_us: core=%lld av=%lld aux=%lld ext=%lld\n", us(t1 - t0), us(t2 - t1), us(t3 - t2),
                    us(t4 - t3));
    }
    return 1;
}

extern "C" int replay_host_at_power_on(void) {
    if (s_load_slot < 0) s_load_slot = env_switch_set("PSX_LOAD_SLOT") ? 1 : 0;
    return s_load_slot == 0 && (s_hooks.vblanks ? s_hooks.vblanks() : 0) == 0 ? 1 : 0;
}

extern "C" void replay_host_power_on_begin(void) { take_hold(); }

extern "C" int replay_host_cards_capture(uint8_t* cards, uint32_t* mask) {
    *mask = 0;
    for (int slot = 0; slot < 2; ++slot) {
        if (memcard_is_present(slot) && memcard_export_raw(slot, cards + slot * MEMCARD_IMAGE_BYTES) == 0) {
            *mask |= 1u << slot;
        }
    }
    return 1;
}

extern "C" int replay_host_cards_install(const uint8_t* cards, uint32_t mask) {
    return memcard_replay_begin(cards, mask) == 0 ? 1 : 0;
}

extern "C" void replay_host_cards_restore(void) { memcard_replay_end(); }

extern "C" void replay_host_product(char* buffer, size_t size) {
    compute_product();
    std::string text;
    char line[128];
    if (s_exe_ok) text += std::string("exe_sha256=") + s_exe_hex + "\n";
    std::snprintf(line, sizeof line, "codegen=%08x\n", unsigned(PSX_BIOS_MODULE_CODEGEN_HASH));
    text += line;
    if (s_bios_ok) {
        std::snprintf(line, sizeof line, "bios_crc32=%08x\n", s_bios_crc);
        text += line;
    }
    const char* renderer = s_hooks.renderer ? s_hooks.renderer() : "software";
    text += std::string("renderer=") + renderer + "\n";
    text += std::string("platform=") + overlay_loader_arch_abi() + "\n";
    const char* seed = env_switch_text("PSX_REPLAY_TEST_INPUT_SEED");
    if (seed != nullptr && seed[0] != '\0' && hook_or(s_hooks.recording_from_environment, 0)) {
        std::snprintf(line, sizeof line, "input_seed=%lu\n", std::strtoul(seed, nullptr, 10));
        text += line;
    }
    copy_text(buffer, size, text.c_str());
}

extern "C" void replay_overlay_unpin_if_idle(void) {
    if (replay_session_state() == 0) drop_hold();
}

extern "C" int tas_checkpoint_start(void) { return 0; }
extern "C" void tas_checkpoint_on_frame(void) {}

extern "C" void replay_host_reset_for_test(void) {
    s_hooks = {};
    s_cpu = nullptr;
    s_exe_path.clear();
    s_bios_path.clear();
    s_product_done = s_exe_ok = s_bios_ok = false;
    drop_hold();
    s_no_pin = s_no_digests = s_digest_parts = s_load_slot = -1;
    s_restore.clear();
    s_ram_copy.clear();
}
