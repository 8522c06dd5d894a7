// File, executable and route digests, content bindings and the PSX_* configuration digest.
#include "state/savestates/source_stateio.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/bounded_file.h"
#include "runtime/env_switch.h"
#include "runtime/sha256.h"

extern char** environ;

namespace {

constexpr size_t kMaxEntries = 512;

const char* const kLeftOut[] = {
    "PSX_E_SURVEY", "PSX_LOAD_SLOT", "PSX_INPUT_ROUTE_FILE", "PSX_TAS_RESUME_STATE", "PSX_TAS_SAVE_STATE_AT",
    "PSX_TAS_SAVE_STATE_PATH", "PSX_TAS_RESUME_MANIFEST", "PSX_TAS_PERTURB_RESTORE", "PSX_STARVATION_TIMEOUT_US",
    "PSX_INPUT_ROUTE_CAPTURE_DIR", "PSX_SOURCE_GPU_COMMAND_WINDOW", "PSX_TAS_RESUME_DISC_RELOCATION",
    "PSX_TAS_RESUME_SPU_KEYOFF_FROM", "PSX_SOURCE_CPU_BOUNDARY_WINDOW", "PSX_SOURCE_RAM_SNAPSHOT_FRAMES",
    "PSX_TAS_RESUME_COMPATIBLE_BUILD", "PSX_TAS_RESUME_LEGACY_CLOCK_PATH", "PSX_CD_SOURCE_CLOCK_TAPE_EXTENSION",
    "PSX_TAS_RESUME_LEGACY_CLOCK_SHA256",
};

char s_exe[65];
char s_route[65];
char s_binding[128];
std::string s_binding_path;

struct DigestOptions {
    bool binding;
    const char* legacy_path;  // null: none
    bool skip_keyoff;
};

// The SHA-256 of the sorted PSX_* entries, each followed by a newline, with the substitutions.
void config_digest(const DigestOptions& o, char out[65]) {
    std::vector<std::string> entries;
    for (char** e = environ; e != nullptr && *e != nullptr && entries.size() < kMaxEntries; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq == nullptr || eq - *e < 4 || std::strncmp(*e, "PSX_", 4) != 0) continue;
        const std::string name(*e, size_t(eq - *e));
        if (std::any_of(std::begin(kLeftOut), std::end(kLeftOut), [&](const char* n) { return name == n; })) continue;
        entries.emplace_back(*e);
    }
    std::sort(entries.begin(), entries.end());
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    for (const std::string& entry : entries) {
        const size_t eq = entry.find('=');
        const std::string name = entry.substr(0, eq);
        const std::string value = entry.substr(eq + 1);
        std::string fed = entry;
        if (o.skip_keyoff && name == "PSX_SPU_KEYOFF_MODEL") continue;
        if (o.legacy_path != nullptr && name == "PSX_CD_SOURCE_CLOCK_TAPE") {
            fed = name + "=" + o.legacy_path;
        } else if (o.binding && (name == "PSX_REPLAY_FILE" || name == "PSX_CD_SOURCE_CLOCK_TAPE") && !value.empty()) {
            char binding[128];
            if (source_stateio_content_binding(value.c_str(), binding, sizeof binding)) fed = name + "=" + binding;
        }
        fed += '\n';
        psx_sha256_update(&ctx, fed.data(), fed.size());
    }
    uint8_t digest[32];
    psx_sha256_final(&ctx, digest);
    psx_sha256_hex(digest, out);
}

int legacy_form(char out[65], bool skip_keyoff) {
    out[0] = '\0';
    const std::string legacy = env_switch_string("PSX_TAS_RESUME_LEGACY_CLOCK_PATH");
    if (legacy.empty()) {
        config_digest({false, nullptr, skip_keyoff}, out);
        return 1;
    }
    if (legacy.find_first_of("\r\n") != std::string::npos) return 0;
    const std::string want = env_switch_string("PSX_TAS_RESUME_LEGACY_CLOCK_SHA256");
    char tape[65];
    if (want.size() != 64 || !source_stateio_file_sha256(env_switch_string("PSX_CD_SOURCE_CLOCK_TAPE").c_str(), tape) ||
        want != tape) {
        return 0;
    }
    config_digest({false, legacy.c_str(), skip_keyoff}, out);
    return 1;
}

}  // namespace

int source_stateio_file_sha256(const char* path, char out[65]) {
    out[0] = '\0';
    if (path == nullptr || path[0] == '\0') return 0;
    FILE* file = bounded_file_open(path, UINT64_MAX, nullptr);
    if (file == nullptr) return 0;
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    std::vector<uint8_t> block(64 * 1024);
    size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), file)) > 0) psx_sha256_update(&ctx, block.data(), n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return 0;
    uint8_t digest[32];
    psx_sha256_final(&ctx, digest);
    psx_sha256_hex(digest, out);
    return 1;
}

int source_stateio_exe_sha256(char out[65]) {
    if (s_exe[0] == '\0') {
        char path[1024];
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n >= 1) {
            path[n] = '\0';
            source_stateio_file_sha256(path, s_exe);
        }
    }
    std::memcpy(out, s_exe, 65);
    return s_exe[0] != '\0';
}

int source_stateio_route_sha256(char out[65]) {
    if (s_route[0] == '\0') source_stateio_file_sha256(env_switch_string("PSX_INPUT_ROUTE_FILE").c_str(), s_route);
    std::memcpy(out, s_route, 65);
    return s_route[0] != '\0';
}

int source_stateio_content_binding(const char* path, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    buffer[0] = '\0';
    if (path == nullptr || std::strlen(path) >= 1024) return 0;
    if (s_binding_path != path || s_binding[0] == '\0') {
        char digest[65];
        FILE* file = bounded_file_open(path, UINT64_MAX, nullptr);
        if (file == nullptr) return 0;
        long long length = -1;
        if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
        std::fclose(file);
        if (length < 0 || !source_stateio_file_sha256(path, digest)) return 0;
        std::snprintf(s_binding, sizeof s_binding, "content:%s:%lld", digest, length);
        s_binding_path = path;
    }
    if (std::strlen(s_binding) + 1 > size) return 0;
    std::memcpy(buffer, s_binding, std::strlen(s_binding) + 1);
    return 1;
}

int source_stateio_config_digest_hex(char out[65]) {
    config_digest({true, nullptr, false}, out);
    return 1;
}

int source_stateio_config_digest_legacy_hex(char out[65]) { return legacy_form(out, false); }

int source_stateio_config_digest_spu_keyoff_legacy_hex(char out[65], int legacy) {
    out[0] = '\0';
    if (env_switch_string("PSX_TAS_RESUME_SPU_KEYOFF_FROM") != "unversioned" ||
        env_switch_string("PSX_SPU_KEYOFF_MODEL") != "octoshock-1.11.9" || env_switch_string("PSX_TAS_RESUME_COMPATIBLE_BUILD") != "1" ||
        env_switch_string("PSX_TAS_RESUME_STATE").empty()) {
        return 0;
    }
    if (legacy) return legacy_form(out, true);
    config_digest({true, nullptr, true}, out);
    return 1;
}

int source_stateio_config_digest_accepts(const char* digest, int* form) {
    if (digest == nullptr) return 0;
    char candidate[65];
    for (int f = 0; f < 4; ++f) {
        int made = 0;
        if (f == 0) made = source_stateio_config_digest_hex(candidate);
        if (f == 1) made = source_stateio_config_digest_legacy_hex(candidate);
        if (f >= 2) made = source_stateio_config_digest_spu_keyoff_legacy_hex(candidate, f == 3);
        if (made && std::strcmp(candidate, digest) == 0) {
            if (form != nullptr) *form = f;
            return 1;
        }
    }
    return 0;
}
