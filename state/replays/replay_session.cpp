// Replay session: recordings (anchored or from power-on), admission of a replay file, playback
// through the frame boundaries, digest checks and the end comparison.
#include "state/replays/replay_session.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "runtime/bounded_file.h"
#include "runtime/path_trust.h"
#include "runtime/sha256.h"
#include "state/replays/replay_entries.h"
#include "state/replays/replay_file.h"
#include "state/replays/replay_host.h"
#include "state/replays/replay_slots.h"

namespace {

constexpr uint32_t kMaxDigests = 16668;
constexpr uint32_t kDigestEvery = 60;
constexpr uint32_t kPartialEvery = 1800;
constexpr size_t kRamBytes = 2u << 20;
constexpr size_t kPathMax = 1023;
constexpr size_t kMaxAnchor = 8u << 20;
constexpr uint32_t kThumbPixels = kReplayThumbWidth * kReplayThumbHeight;

struct Session {
    int32_t state = 0;
    int32_t last_result = 0;
    // Playback.
    uint32_t first_divergence = 0, divergence_parts = 0, digests_checked = 0;
    bool cross_platform = false, other_build = false;
    uint32_t frames_total = 0, frames_played = 0;
    bool cards_installed = false;
    uint32_t step_index = 0, frames_left = 0, digest_index = 0;
    bool diverged = false, end_compared = false;
    uint64_t end_cycle = 0, recorded_end_cycle = 0;
    uint32_t differing_pages = 0;
    bool idle_seen = false, play_power_on = false, settings_applied = false;
    uint32_t play_card_mask = 0;
    std::vector<InputDualshockStep> play_steps;
    std::vector<ReplayStateDigest> play_digests;
    std::vector<uint8_t> play_blob;  // the anchor or the card images
    InputRouteCheckpoint end{};
    // Recording.
    uint32_t steps = 0, entries = 0, frames_at_last = 0;
    bool thumb_valid = false, power_on = false, stop_requested = false;
    uint32_t card_mask = 0;
    time_t start_time = 0;
    uint64_t cycle_at_last = 0;
    std::vector<uint8_t> entry_array, ram_copy, cards;
    std::vector<ReplayStateDigest> digests;
    std::vector<uint32_t> thumbnail;
    uint8_t* anchor = nullptr;
    size_t anchor_size = 0;
    std::string path;
    int slot = -1;
    std::string settings, product;
    InputRouteIdentity identity{};
    // Verdict.
    std::string verdict_path, played_path;
    std::string recorded_pin, local_pin, recorded_exe, local_exe, recorded_platform, local_platform, recorded_codegen,
        local_codegen;
};

Session s;

void free_recording() {
    std::free(s.anchor);
    s.anchor = nullptr;
    s.anchor_size = 0;
    std::vector<uint8_t>().swap(s.entry_array);
    std::vector<uint8_t>().swap(s.ram_copy);
    std::vector<uint8_t>().swap(s.cards);
    std::vector<ReplayStateDigest>().swap(s.digests);
    std::vector<uint32_t>().swap(s.thumbnail);
    s.card_mask = 0;
    s.power_on = false;
    s.product.clear();
    s.steps = s.entries = 0;
    s.stop_requested = false;
}

void show(const char* text, int ms) { replay_host_osd(text, ms); }

void showf(int ms, const char* format, const char* value) {
    char text[320];
    std::snprintf(text, sizeof text, format, value);
    show(text, ms);
}

bool file_exists(const char* path) {
    if (FILE* f = bounded_file_open(path, UINT64_MAX, nullptr)) {
        std::fclose(f);
        return true;
    }
    return false;
}

// ---- verdicts ----

const char* kVerdictNames[] = {"incomplete", "in_sync", "diverged", "stopped_by_input", "failed"};

void write_verdict(int kind, const char* reason) {
    if (s.verdict_path.empty()) return;
    FILE* f = path_create_file(s.verdict_path.c_str(), "wb");
    if (f == nullptr) return;
    char parts[32];
    std::fprintf(f, "{\n  \"schema\": \"psxzorv-replay-verdict/1\",\n  \"result\": \"%s\",\n", kVerdictNames[kind]);
    std::fprintf(f, "  \"frames_played\": %u,\n  \"frames_total\": %u,\n", s.frames_played, s.frames_total);
    if (s.diverged) {
        std::fprintf(f, "  \"first_divergence_frame\": %u,\n  \"divergence_parts\": \"%s\",\n", s.first_divergence,
                     digest_parts_text(s.divergence_parts, parts));
    } else {
        std::fprintf(f, "  \"first_divergence_frame\": null,\n  \"divergence_parts\": null,\n");
    }
    std::fprintf(f, "  \"digests_checked\": %u,\n", s.digests_checked);
    if (s.end_compared) {
        std::fprintf(f, "  \"end_cycle\": %llu,\n  \"recorded_end_cycle\": %llu,\n  \"differing_ram_pages\": %u,\n",
                     (unsigned long long)s.end_cycle, (unsigned long long)s.recorded_end_cycle, s.differing_pages);
    }
    const std::pair<const char*, const std::string*> texts[] = {
        {"recorded_build", &s.recorded_pin},         {"player_build", &s.local_pin},
        {"recorded_exe_sha256", &s.recorded_exe},    {"player_exe_sha256", &s.local_exe},
        {"recorded_platform", &s.recorded_platform}, {"player_platform", &s.local_platform},
        {"recorded_codegen", &s.recorded_codegen},   {"player_codegen", &s.local_codegen}};
    for (const auto& [name, value] : texts) {
        std::fprintf(f, "  \"%s\": ", name);
        replay_json_string(f, value->c_str());
        std::fputs(",\n", f);
    }
    std::fprintf(f, "  \"cross_platform\": %s,\n  \"power_on\": %s,\n  \"replay\": ", s.cross_platform ? "true" : "false",
                 s.play_power_on ? "true" : "false");
    replay_json_string(f, s.played_path.c_str());
    std::fputs(",\n  \"reason\": ", f);
    replay_json_string(f, reason ? reason : "");
    std::fputs("\n}\n", f);
    std::fclose(f);
}

void end_playback(int kind, const char* message) {
    write_verdict(kind, message);
    if (s.settings_applied) {
        replay_host_settings_restore();
        s.settings_applied = false;
    }
    if (s.cards_installed) {
        replay_host_cards_restore();
        s.cards_installed = false;
    }
    std::vector<InputDualshockStep>().swap(s.play_steps);
    std::vector<ReplayStateDigest>().swap(s.play_digests);
    std::vector<uint8_t>().swap(s.play_blob);
    s.step_index = s.frames_left = 0;
    s.state = 0;
    s.last_result = kind;
    if (message != nullptr && message[0] != '\0') show(message, 2400);
}

void digest_check() {
    if (s.digest_index >= s.play_digests.size() || s.play_digests[s.digest_index].frame != s.frames_played) return;
    const ReplayStateDigest& r = s.play_digests[s.digest_index++];
    uint32_t d[4];
    if (!replay_host_state_digest(d)) return;
    ++s.digests_checked;
    const uint32_t recorded[4] = {r.core, r.audio_video, r.auxiliary, r.extension};
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        if (d[i] != recorded[i]) mask |= 1u << i;
    }
    // Every divergence counts for the verdict; only the first is reported.
    if (mask == 0) return;
    if (!s.diverged) {
        s.diverged = true;
        s.first_divergence = s.frames_played;
        char parts[32];
        std::printf("replay_diverged: frame=%u parts=%s core=%08x/%08x av=%08x/%08x aux=%08x/%08x ext=%08x/%08x\n",
                    s.frames_played, digest_parts_text(mask, parts), d[0], r.core, d[1], r.audio_video, d[2],
                    r.auxiliary, d[3], r.extension);
    }
    s.divergence_parts |= mask;
}

uint64_t page_hash(const uint8_t* page) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < 4096; ++i) h = (h ^ page[i]) * 0x100000001B3ull;
    return h;
}

void end_check() {
    const uint8_t* ram = replay_host_ram();
    const uint64_t cycle = replay_host_cycle();
    uint8_t digest[32];
    psx_sha256_compute(ram, kRamBytes, digest);
    uint32_t differing = 0;
    for (uint32_t p = 0; p < 512; ++p) differing += page_hash(ram + size_t(p) * 4096) != s.end.page_hashes[p] ? 1 : 0;
    s.end_cycle = cycle;
    s.recorded_end_cycle = s.end.cycle;
    s.differing_pages = differing;
    s.end_compared = true;
    const bool in_sync = std::memcmp(digest, s.end.ram_sha256, 32) == 0 && cycle == s.end.cycle &&
                         (s.divergence_parts & ~2u) == 0;
    char parts[32];
    std::printf("replay_end: frames=%u result=%s cycle=%llu recorded_cycle=%llu differing_pages=%u digests_checked=%u "
                "first_divergence=%d divergence_parts=%s\n",
                s.frames_played, in_sync ? "in_sync" : "out_of_sync", (unsigned long long)cycle,
                (unsigned long long)s.end.cycle, differing, s.digests_checked,
                s.diverged ? int(s.first_divergence) : -1, digest_parts_text(s.diverged ? s.divergence_parts : 0, parts));
    std::fflush(stdout);
    if (in_sync) {
        end_playback(1, "Replay finished (in sync)");
        return;
    }
    char message[160];
    std::snprintf(message, sizeof message, "Replay finished (out of sync: %u RAM pages, cycle %+lld)", differing,
                  (long long)(cycle - s.end.cycle));
    end_playback(2, message);
}

// ---- recording ----

const char* allocate_recording(bool power_on) {
    try {
        s.entry_array.assign(size_t(kReplayMaxFrames) * 6 + 6, 0);
        s.ram_copy.assign(kRamBytes, 0);
        s.digests.clear();
        s.digests.reserve(kMaxDigests);
        s.thumbnail.assign(kThumbPixels, 0);
        if (power_on) s.cards.assign(size_t(kReplayCardBytes) * 2, 0);
    } catch (const std::bad_alloc&) {
        free_recording();
        return "out of memory";
    }
    return nullptr;
}

int begin_recording(const char* path, int slot, bool power_on) {
    if (s.state != 0) return 0;
    char reason[256] = {};
    const char* why = nullptr;
    if (power_on && !replay_host_at_power_on()) {
        why = "a replay from power-on must start at boot";
    } else if (!replay_host_can_record(reason, sizeof reason)) {
        why = reason;
    } else {
        s.identity = InputRouteIdentity{};
        if (!replay_host_identity(&s.identity, reason, sizeof reason)) why = reason;
    }
    if (why == nullptr) why = allocate_recording(power_on);
    s.steps = s.entries = 0;
    s.thumb_valid = false;
    if (why == nullptr && power_on) {
        replay_host_cards_capture(s.cards.data(), &s.card_mask);
        char text[4097];
        replay_host_settings_capture(text, sizeof text);
        s.settings = text;
        s.path = path;
        s.slot = slot;
        s.last_result = 0;
        char product[1025];
        replay_host_product(product, sizeof product);
        s.product = product;
        replay_host_power_on_begin();
        s.power_on = true;
        s.state = 2;
        s.start_time = std::time(nullptr);
        show("Recording replay from power-on", 1600);
        std::printf("replay_recording: path=%s power_on=1 cards=%u\n", s.path.c_str(), s.card_mask);
        return 1;
    }
    if (why == nullptr) {
        if (!replay_host_request_anchor()) {
            free_recording();
            why = "out of memory";
        } else {
            char text[4097];
            replay_host_settings_capture(text, sizeof text);
            s.settings = text;
            s.path = path;
            s.slot = slot;
            s.state = 1;
            s.last_result = 0;
            return 1;
        }
    }
    showf(2200, "Replay not recorded: %s", why);
    return 0;
}

ReplayRecording recording_view() {
    ReplayRecording r{};
    r.frames = s.frames_at_last;
    r.entries = s.entry_array.data();
    r.cycle = s.cycle_at_last;
    r.ram = s.ram_copy.data();
    r.digests = s.digests.data();
    r.digest_count = uint32_t(s.digests.size());
    r.anchor = s.power_on ? nullptr : s.anchor;
    r.anchor_size = uint32_t(s.anchor_size);
    r.power_on = s.power_on ? 1 : 0;
    r.card_mask = s.card_mask;
    r.cards = s.power_on ? s.cards.data() : nullptr;
    r.product = s.power_on ? s.product.c_str() : nullptr;
    r.settings = s.settings.c_str();
    r.thumbnail = s.thumb_valid ? s.thumbnail.data() : nullptr;
    r.identity = &s.identity;
    r.title = replay_host_game_title();
    r.frame_rate = replay_host_frame_rate();
    r.start_time = s.start_time;
    return r;
}

void finish_recording() {
    s.state = 0;
    if (s.entries == 0) {
        show("Replay not saved: nothing was recorded", 2000);
    } else if (const char* failure = replay_file_write(s.path.c_str(), recording_view())) {
        showf(2200, "Replay not saved: %s", failure);
        std::fprintf(stderr, "replay: Replay not saved: %s (%s)\n", failure, s.path.c_str());
    } else {
        char partial[kPathMax + 1];
        if (s.power_on && replay_session_partial_path(s.path.c_str(), partial, sizeof partial)) std::remove(partial);
        char text[320];
        if (s.slot >= 0) {
            std::snprintf(text, sizeof text, "Replay saved: slot %d", s.slot + 1);
        } else {
            const size_t cut = s.path.find_last_of("/\\");
            std::string name = cut == std::string::npos ? s.path : s.path.substr(cut + 1);
            if (name.size() > 7 && name.compare(name.size() - 7, 7, ".psxrpl") == 0) name.resize(name.size() - 7);
            std::snprintf(text, sizeof text, "Replay saved: %.*s", int(name.size()), name.c_str());
        }
        show(text, 2200);
        std::printf("replay_recorded: path=%s frames=%u steps=%u\n", s.path.c_str(), s.frames_at_last, s.steps);
        std::fflush(stdout);
    }
    free_recording();
}

void write_partial(uint32_t f) {
    char partial[kPathMax + 1];
    if (!replay_session_partial_path(s.path.c_str(), partial, sizeof partial)) return;
    const std::string temporary = std::string(partial) + ".tmp";
    if (temporary.size() > kPathMax) return;
    std::remove(temporary.c_str());
    if (const char* failure = replay_file_write(temporary.c_str(), recording_view())) {
        std::fprintf(stderr, "replay: partial copy not written: %s (%s)\n", failure, partial);
    } else if (std::rename(temporary.c_str(), partial) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "replay: partial copy not written: %s (%s)\n", "rename failed", partial);
    } else {
        std::printf("replay_partial: path=%s frames=%u\n", partial, f);
    }
}

int record_boundary(uint16_t buttons, const uint8_t in[4], uint16_t* out_buttons, uint8_t out[4]) {
    const uint32_t f = s.entries;
    s.frames_at_last = f;
    s.cycle_at_last = replay_host_cycle();
    std::memcpy(s.ram_copy.data(), replay_host_ram(), kRamBytes);
    uint32_t d[4];
    if (f % kDigestEvery == 0 && s.digests.size() < kMaxDigests && replay_host_state_digest(d)) {
        s.digests.push_back(ReplayStateDigest{f, d[0], d[1], d[2], d[3]});
    }
    if (s.stop_requested) {
        finish_recording();
        return 0;
    }
    if (s.power_on && f != 0 && f % kPartialEvery == 0) write_partial(f);
    const uint8_t entry[6] = {uint8_t(buttons), uint8_t(buttons >> 8), in[1], in[0], in[3], in[2]};
    if (!replay_entry_store(s.entry_array.data(), f, &s.steps, entry)) {
        show("Replay stopped: length limit reached", 2200);
        finish_recording();
        return 0;
    }
    s.entries = f + 1;
    *out_buttons = buttons;
    std::memcpy(out, in, 4);
    return 1;
}

int anchor_boundary(uint16_t buttons, const uint8_t in[4], uint16_t* out_buttons, uint8_t out[4]) {
    uint8_t* blob = nullptr;
    size_t size = 0;
    const int taken = replay_host_take_anchor(&blob, &size);
    if (taken == 0) return 0;
    if (taken < 0 || blob == nullptr || size < 1 || size > kMaxAnchor) {
        std::free(blob);
        free_recording();
        s.state = 0;
        show("Replay not recorded: the anchor state could not be saved", 2400);
        return 0;
    }
    s.anchor = blob;
    s.anchor_size = size;
    if (s.stop_requested) {
        free_recording();
        s.state = 0;
        show("Replay cancelled", 1200);
        return 0;
    }
    s.state = 2;
    s.steps = s.entries = 0;
    s.thumb_valid = replay_host_thumb(s.thumbnail.data()) != 0;
    s.start_time = std::time(nullptr);
    show("Recording replay", 1200);
    std::printf("replay_recording: path=%s\n", s.path.c_str());
    return record_boundary(buttons, in, out_buttons, out);
}

// ---- playback ----

bool bytes_equal_folded(const char* a, const char* b) {
    const size_t n = std::strlen(a);
    if (n != std::strlen(b)) return false;
    for (size_t i = 0; i < n; ++i) {
        if ((a[i] | 0x20) != (b[i] | 0x20) || ((a[i] ^ b[i]) & ~0x20) != 0) return false;
    }
    return true;
}

std::string value_of(const char* text, const char* name) {
    char buffer[256];
    line_value(text, name, buffer, sizeof buffer);
    return buffer;
}

// Reads the replay and checks it against this product; null or the reason.
const char* admit(const char* path, char* reason, size_t reason_size, char* differences, size_t differences_size) {
    // A FIFO or a device given as the replay is refused, not waited on or read without end.
    std::string why;
    FILE* file = bounded_file_open(path, UINT64_MAX, &why);
    if (file == nullptr && (errno == ENOENT || errno == ENOTDIR)) return "cannot open the file";
    if (file == nullptr) {
        std::snprintf(reason, reason_size, "cannot open the file %s: %s", path, why.c_str());
        return reason;
    }
    struct Closer {
        FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{file};
    std::vector<InputDualshockStep> steps;
    std::vector<InputRouteMarker> markers;
    std::vector<InputRouteCheckpoint> checkpoints;
    std::unique_ptr<InputRouteV3Description> d;
    std::unique_ptr<ReplayFileInfo> info;
    try {
        steps.resize(kReplayMaxSteps);
        markers.resize(256);
        checkpoints.resize(256);
        d = std::make_unique<InputRouteV3Description>();
        info = std::make_unique<ReplayFileInfo>();
    } catch (const std::bad_alloc&) {
        return "out of memory";
    }
    if (const char* failure =
            input_route_v3_read_ex(file, d.get(), steps.data(), markers.data(), checkpoints.data(), info.get())) {
        std::snprintf(reason, reason_size, "%s", failure);
        return reason;
    }
    std::vector<uint8_t> blob;
    if (info->power_on) {
        s.play_power_on = true;
        s.play_card_mask = info->card_mask;
        if (!replay_host_at_power_on()) return "it starts at power-on: play it from startup (--replay FILE)";
        blob.assign(size_t(kReplayCardBytes) * 2, 0);
        if (std::fseek(file, long(info->cards_offset), SEEK_SET) != 0) return "cannot read the memory cards";
        for (int card = 0; card < 2; ++card) {
            if (((info->card_mask >> card) & 1u) == 0) continue;
            if (std::fread(blob.data() + size_t(card) * kReplayCardBytes, 1, kReplayCardBytes, file) != kReplayCardBytes) {
                return "cannot read the memory cards";
            }
        }
    } else {
        blob.assign(info->anchor_length, 0);
        if (std::fseek(file, long(info->anchor_offset), SEEK_SET) != 0 ||
            std::fread(blob.data(), 1, blob.size(), file) != blob.size()) {
            return "cannot read the anchor";
        }
    }
    std::vector<ReplayStateDigest> digests(info->digest_count);
    if (info->digest_count > 0) {
        if (std::fseek(file, long(info->digest_offset + 4), SEEK_SET) != 0) return "cannot read the state digests";
        for (uint32_t i = 0; i < info->digest_count; ++i) {
            uint8_t rec[20];
            if (std::fread(rec, 1, 20, file) != 20) return "cannot read the state digests";
            uint32_t v[5];
            for (int k = 0; k < 5; ++k) {
                v[k] = uint32_t(rec[k * 4]) | uint32_t(rec[k * 4 + 1]) << 8 | uint32_t(rec[k * 4 + 2]) << 16 |
                       uint32_t(rec[k * 4 + 3]) << 24;
            }
            digests[i] = ReplayStateDigest{v[0], v[1], v[2], v[3], v[4]};
            if (v[0] > d->frames || (i > 0 && v[0] <= digests[i - 1].frame)) return "state digest order";
        }
    }
    InputRouteIdentity local{};
    if (!replay_host_identity(&local, reason, reason_size)) return reason;
    const InputRouteIdentity& recorded = d->identity;
    if (std::strcmp(local.serial, recorded.serial) != 0 || local.digest_kind != recorded.digest_kind ||
        std::memcmp(local.digest, recorded.digest, 32) != 0) {
        return "it was recorded on a different game or disc image";
    }
    char product[1025];
    replay_host_product(product, sizeof product);
    s.recorded_exe = value_of(info->product, "exe_sha256");
    s.local_exe = value_of(product, "exe_sha256");
    s.recorded_platform = value_of(info->product, "platform");
    s.local_platform = value_of(product, "platform");
    s.recorded_codegen = value_of(info->product, "codegen");
    s.local_codegen = value_of(product, "codegen");
    const std::string recorded_crc = value_of(info->product, "bios_crc32"), local_crc = value_of(product, "bios_crc32");
    const bool bios_same = !recorded_crc.empty() && !local_crc.empty()
                               ? bytes_equal_folded(recorded_crc.c_str(), local_crc.c_str())
                               : bytes_equal_folded(recorded.bios, local.bios);
    if (!bios_same) return "it was recorded with a different BIOS";
    if (std::strcmp(recorded.boot_mode, local.boot_mode) != 0) return "it was recorded with a different boot mode";
    s.recorded_pin = recorded.pin;
    s.local_pin = local.pin;
    const bool pins_equal = s.recorded_pin == s.local_pin;
    s.other_build = !pins_equal || (!s.recorded_exe.empty() && !s.local_exe.empty() && s.recorded_exe != s.local_exe);
    s.cross_platform = pins_equal && !s.recorded_platform.empty() && !s.local_platform.empty() &&
                       s.recorded_platform != s.local_platform;
    replay_host_settings_apply(info->settings, differences, differences_size);
    s.settings_applied = true;
    s.end = checkpoints[d->checkpoint_count - 1];
    steps.resize(d->steps);
    s.play_steps.swap(steps);
    s.play_digests.swap(digests);
    s.play_blob.swap(blob);
    s.frames_total = d->frames;
    return nullptr;
}

int refuse_playback(const char* why) {
    // Whole, however deep the folder of a path the reason names: the OSD cuts what it shows itself.
    const std::string text = std::string("Replay not played: ") + why;
    std::fprintf(stderr, "replay: %s\n", text.c_str());
    show(text.c_str(), 2600);
    s.last_result = 4;
    write_verdict(4, text.c_str());
    return 0;
}

int play_boundary(uint16_t buttons, const uint8_t in[4], uint16_t* out_buttons, uint8_t out[4]) {
    digest_check();
    if (s.frames_played == s.frames_total) {
        end_check();
        return 0;
    }
    bool idle = buttons == 0xFFFF;
    for (int i = 0; i < 4; ++i) idle = idle && in[i] >= 80 && in[i] <= 176;
    if (idle) {
        s.idle_seen = true;
    } else if (s.idle_seen) {
        end_playback(3, "Playback stopped: you have control");
        return 0;
    }
    const InputDualshockStep idle_step{1, 0xFFFF, {0x80, 0x80, 0x80, 0x80}, 0};
    const InputDualshockStep& step = s.play_steps.empty() ? idle_step : s.play_steps[s.step_index];
    *out_buttons = step.buttons;
    out[0] = step.sticks[1];
    out[1] = step.sticks[0];
    out[2] = step.sticks[3];
    out[3] = step.sticks[2];
    ++s.frames_played;
    if (s.frames_left > 0 && --s.frames_left == 0 && s.step_index + 1 < s.play_steps.size()) {
        ++s.step_index;
        s.frames_left = s.play_steps[s.step_index].count;
    }
    return 1;
}

}  // namespace

extern "C" int32_t replay_session_state(void) { return s.state; }
extern "C" int32_t replay_session_last_result(void) { return s.last_result; }
extern "C" int replay_session_owns_p1(void) { return s.state == 2 || s.state == 4 ? 1 : 0; }

extern "C" int replay_session_rec_visible(uint64_t milliseconds) {
    return (s.state == 1 || s.state == 2) && milliseconds % 1000 < 500 ? 1 : 0;
}

extern "C" int replay_session_first_divergence(uint32_t* frame, uint32_t* parts) {
    if (!s.diverged) return 0;
    if (frame) *frame = s.first_divergence;
    if (parts) *parts = s.divergence_parts;
    return 1;
}

extern "C" uint32_t replay_session_digests_checked(void) { return s.digests_checked; }

extern "C" void replay_session_set_verdict_path(const char* path) {
    s.verdict_path = path != nullptr && std::strlen(path) <= kPathMax ? path : "";
}

namespace {
bool usable_new_path(const char* path) {
    return path != nullptr && path[0] != '\0' && std::strlen(path) < 1024 && !file_exists(path);
}
}  // namespace

extern "C" int replay_session_record_to(const char* path) {
    return usable_new_path(path) ? begin_recording(path, -1, false) : 0;
}

extern "C" int replay_session_record_power_on(const char* path) {
    return usable_new_path(path) ? begin_recording(path, -1, true) : 0;
}

extern "C" int replay_session_toggle_record(void) {
    if (s.state == 1 || s.state == 2) {
        s.stop_requested = true;
        return 1;
    }
    if (s.state != 0) {
        show("Replay playing: take over to record", 1800);
        return 0;
    }
    char path[kPathMax + 1];
    const int slot = replay_session_next_free_slot();
    if (slot < 0) {
        show("No free replay slots", 2200);
        return 0;
    }
    if (!replay_session_slot_path(slot, path, sizeof path)) {
        show("Replay not recorded: save states are not available", 2200);
        return 0;
    }
    return begin_recording(path, slot, false);
}

extern "C" int replay_session_play_file(const char* path) {
    if (s.state != 0) return refuse_playback("a replay is already recording or playing");
    s.played_path = path ? path : "";
    s.recorded_pin.clear();
    s.local_pin.clear();
    s.recorded_exe.clear();
    s.local_exe.clear();
    s.recorded_platform.clear();
    s.local_platform.clear();
    s.recorded_codegen.clear();
    s.local_codegen.clear();
    s.play_power_on = s.diverged = s.end_compared = s.cross_platform = s.other_build = false;
    s.first_divergence = s.divergence_parts = 0;
    s.frames_played = s.frames_total = s.digests_checked = 0;
    // The reason can name the replay's path, up to kPathMax characters.
    char reason[kPathMax + 320] = {}, differences[512] = {};
    if (const char* why = admit(s.played_path.c_str(), reason, sizeof reason, differences, sizeof differences)) {
        return refuse_playback(why);
    }
    if (s.play_power_on) {
        if (!replay_host_cards_install(s.play_blob.data(), s.play_card_mask)) {
            end_playback(4, "Replay not played: its memory cards cannot be inserted");
            return 0;
        }
        s.cards_installed = true;
        replay_host_power_on_begin();
    } else if (!replay_host_load_anchor(s.play_blob.data(), s.play_blob.size())) {
        end_playback(4, "Replay not played: the anchor state cannot be loaded");
        return 0;
    }
    s.frames_played = 0;
    s.step_index = 0;
    s.frames_left = s.play_steps.empty() ? 0 : s.play_steps[0].count;
    s.digest_index = 0;
    s.idle_seen = s.diverged = false;
    s.last_result = 0;
    s.state = s.play_power_on ? 4 : 3;
    const char* unknown = "?";
    if (s.cross_platform) {
        showf(2600, "Replay from the same build on another platform (%s)", s.recorded_platform.c_str());
        std::fprintf(stderr, "replay: recorded on build %s for %s (exe %s), this is the %s build (exe %s)\n",
                     s.recorded_pin.c_str(), s.recorded_platform.c_str(),
                     s.recorded_exe.empty() ? unknown : s.recorded_exe.c_str(), s.local_platform.c_str(),
                     s.local_exe.empty() ? unknown : s.local_exe.c_str());
    } else if (s.other_build) {
        show("Replay from a different build: it may go out of sync", 2600);
        std::fprintf(stderr, "replay: recorded on build %s (exe %s), this is %s (exe %s)\n", s.recorded_pin.c_str(),
                     s.recorded_exe.empty() ? unknown : s.recorded_exe.c_str(), s.local_pin.c_str(),
                     s.local_exe.empty() ? unknown : s.local_exe.c_str());
    } else if (differences[0] != '\0') {
        showf(2600, "Replay may go out of sync: different %s", differences);
    } else {
        show("Replay playing", 1200);
    }
    std::printf("replay_playing: path=%s frames=%u other_build=%d power_on=%d cross_platform=%d\n",
                s.played_path.c_str(), s.frames_total, s.other_build ? 1 : 0, s.play_power_on ? 1 : 0,
                s.cross_platform ? 1 : 0);
    std::fflush(stdout);
    return 1;
}

extern "C" int replay_session_play_slot(int slot) {
    char path[kPathMax + 1];
    if (slot < 0 || slot > 11 || !replay_session_slot_path(slot, path, sizeof path) || !file_exists(path)) {
        if (s.state != 0) return refuse_playback("a replay is already recording or playing");
        return refuse_playback("that slot is empty");
    }
    return replay_session_play_file(path);
}

extern "C" void replay_session_shutdown(void) {
    if (s.state == 1) {
        free_recording();
        s.state = 0;
    } else if (s.state == 2) {
        finish_recording();
    } else if (s.state == 3 || s.state == 4) {
        end_playback(0, "");
    }
    replay_overlay_unpin_if_idle();
}

extern "C" int replay_session_boundary(uint16_t buttons, const uint8_t sticks[4], uint16_t* buttons_out,
                                       uint8_t sticks_out[4]) {
    switch (s.state) {
        case 1: return anchor_boundary(buttons, sticks, buttons_out, sticks_out);
        case 2: return record_boundary(buttons, sticks, buttons_out, sticks_out);
        case 3: {
            const int result = replay_host_take_load_result();
            if (result == 0) return 0;
            if (result < 0) {
                end_playback(4, "Replay not played: its anchor state does not load in this build");
                return 0;
            }
            s.state = 4;
            return play_boundary(buttons, sticks, buttons_out, sticks_out);
        }
        case 4: return play_boundary(buttons, sticks, buttons_out, sticks_out);
        default: return 0;
    }
}
