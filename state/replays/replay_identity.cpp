// Replay identity and the disc digest prefetch thread.
#include "state/replays/replay_identity.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "state/savestates/disc_digest.h"
#include "state/input_routes/identity_text.h"
#include "state/input_routes/input_route_session.h"

namespace {

constexpr size_t kMaxText = kIdentityMaxText;
constexpr size_t kMaxPath = 4095;

std::mutex s_mutex;
std::string s_serial, s_disc_path, s_bios_name;
bool s_digest_valid = false;
uint8_t s_digest_kind = 0;
uint8_t s_digest[32] = {};
std::thread s_prefetch;
bool s_join_registered = false;

void prefetch_body() {
    std::lock_guard<std::mutex> lock(s_mutex);
    replay_identity_prefetch_disc_digest();
}

}  // namespace

std::mutex& replay_identity_mutex(void) { return s_mutex; }

extern "C" void replay_identity_set_product(const char* disc_serial, const char* disc_path, const char* bios_path) {
    s_serial = identity_cut(disc_serial, kMaxText);
    s_disc_path = identity_cut(disc_path, kMaxPath);
    s_bios_name = identity_bios_name(bios_path);
    s_digest_valid = false;
}

extern "C" void replay_identity_set_disc(const char* disc_serial, const char* disc_path) {
    s_serial = identity_cut(disc_serial, kMaxText);
    s_disc_path = identity_cut(disc_path, kMaxPath);
    s_digest_valid = false;
}

extern "C" const char* replay_host_disc_serial(void) { return s_serial.empty() ? "replay" : s_serial.c_str(); }

extern "C" const char* replay_disc_digest(uint8_t* kind, uint8_t digest[32]) {
    if (!s_digest_valid) {
        const char* error = disc_digest_path(s_disc_path.c_str(), &s_digest_kind, s_digest, 1);
        if (error != nullptr) return error;
        s_digest_valid = true;
    }
    *kind = s_digest_kind;
    std::memcpy(digest, s_digest, 32);
    return nullptr;
}

extern "C" int replay_identity_identity(InputRouteIdentity* out, int hle_on, int boot_skip_on, char* reason,
                                        size_t size) {
    auto fail = [&](const char* text) {
        if (reason != nullptr && size > 0) std::snprintf(reason, size, "%s", text);
        return 0;
    };
    if (out == nullptr) return fail("no identity record");
    if (s_serial.empty() || s_bios_name.empty()) return fail("a disc with a boot serial and a BIOS file are required");
    uint8_t kind = 0, digest[32];
    if (const char* error = replay_disc_digest(&kind, digest)) return fail(error);
    std::memset(out, 0, sizeof *out);
    out->present = 1;
    std::memset(out->pin, '0', 40);
    std::snprintf(out->serial, sizeof out->serial, "%s", s_serial.c_str());
    std::snprintf(out->bios, sizeof out->bios, "%s", s_bios_name.c_str());
    std::snprintf(out->boot_mode, sizeof out->boot_mode, "%s", input_route_boot_mode(hle_on, boot_skip_on));
    out->digest_kind = kind;
    std::memcpy(out->digest, digest, 32);
    return 1;
}

extern "C" int replay_identity_prefetch_disc_digest(void) {
    uint8_t kind = 0, digest[32];
    return replay_disc_digest(&kind, digest) == nullptr ? 1 : 0;
}

extern "C" void replay_digest_prefetch_start(void) {
    if (s_prefetch.joinable()) s_prefetch.join();
    if (!s_join_registered) {
        std::atexit(replay_digest_thread_join);
        s_join_registered = true;
    }
    s_prefetch = std::thread(prefetch_body);
}

extern "C" void replay_digest_thread_join(void) {
    disc_digest_cache_cancel(1);
    if (s_prefetch.joinable()) s_prefetch.join();
}
