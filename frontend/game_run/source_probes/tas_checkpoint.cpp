// TAS checkpoints: at the returns PSX_TAS_SAVE_STATE_AT lists, a boot state with its memory cards
// and a manifest of its identity; a return at which no interpreter continuation is represented
// defers the save to the next one that has it.
#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstring>
#include <string>

#include "debug/commands/host/preloaded_route.h"
#include "devices/sio/memcard.h"
#include "frontend/game_run/source_probes/source_probes.h"
#include "runtime/env_switch.h"
#include "runtime/interpreter/interp_checkpoint.h"
#include "runtime/memory/memory.h"
#include "runtime/path_trust.h"
#include "runtime/sha256.h"
#include "state/input_routes/input_route_observer.h"
#include "state/savestates/boot_state.h"
#include "state/savestates/savestate_slots.h"
#include "state/savestates/source_stateio.h"

namespace {

constexpr uint32_t kRamBytes = 2097152;
constexpr uint32_t kCardBytes = 131072;
constexpr size_t kPathLimit = 4097;

uint32_t s_deferred = 0;  // the requested return still outstanding, 0 = none

bool listed(uint32_t return_number) {
    uint32_t returns[64];
    uint32_t count = 0;
    if (!probe_parse_snapshots(env_switch_text("PSX_TAS_SAVE_STATE_AT"), 0xFFFFFFFFu, returns, &count))
        probe_stop("invalid PSX_TAS_SAVE_STATE_AT");
    for (uint32_t i = 0; i < count; ++i)
        if (returns[i] == return_number) return true;
    return false;
}

// SHA-256 and size of a written file; false when it cannot be read.
bool hash_file(const std::string& path, char hex[65], uint64_t* bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    uint8_t buffer[65536];
    *bytes = 0;
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) != 0) {
        psx_sha256_update(&ctx, buffer, n);
        *bytes += n;
    }
    const bool ok = !std::ferror(f);
    std::fclose(f);
    uint8_t digest[32];
    psx_sha256_final(&ctx, digest);
    psx_sha256_hex(digest, hex);
    return ok && *bytes != 0;
}

// Exports card `slot` (1 or 2) beside the state file; "none" when absent. false when refused.
bool save_card(int slot, const std::string& state_path, uint32_t return_number, char hex[65]) {
    if (!memcard_is_present(slot - 1)) {
        std::strcpy(hex, "none");
        return true;
    }
    uint8_t image[kCardBytes];
    if (memcard_export_raw(slot - 1, image) != 0) {  // 0 is success
        std::fprintf(stderr, "[tas-stateio] save refused: cannot capture card %d at return %u\n", slot, return_number);
        return false;
    }
    const std::string path = state_path + ".card" + std::to_string(slot) + ".mcd";
    const std::string tmp = path + ".tmp";
    FILE* f = path_create_file(tmp.c_str(), "wb");
    bool written = f != nullptr && std::fwrite(image, 1, kCardBytes, f) == kCardBytes;
    if (f != nullptr && std::fclose(f) != 0) written = false;
    if (!written || !boot_state_replace_file(tmp.c_str(), path.c_str())) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "[tas-stateio] save refused: cannot write card %d at return %u\n", slot, return_number);
        return false;
    }
    uint8_t digest[32];
    psx_sha256_compute(image, kCardBytes, digest);
    psx_sha256_hex(digest, hex);
    return true;
}

std::string state_path_for(uint32_t return_number) {
    const char* path = env_switch_text("PSX_TAS_SAVE_STATE_PATH");
    if (path != nullptr && path[0] != '\0') return path;
    const char* dir = probe_capture_dir();
    if (dir == nullptr) return std::string();
    char buffer[4200];
    std::snprintf(buffer, sizeof buffer, "%s/tas-state-%06u.pst", dir, return_number);
    return buffer;
}

void save(CPUState* cpu, uint32_t return_number, uint64_t cycle) {
    const uint32_t requested = s_deferred != 0 ? s_deferred : return_number;
    if (dirty_ram_checkpoint_pc(0) == 0) {
        s_deferred = requested;
        std::fprintf(stderr,
                     "[tas-stateio] return %u has no represented instruction continuation; capture deferred to the next "
                     "return\n",
                     return_number);
        return;
    }
    s_deferred = 0;
    const std::string path = state_path_for(return_number);
    if (path.empty()) {
        std::fprintf(stderr, "[tas-stateio] save refused: no state path or capture dir at return %u\n", return_number);
        return;
    }
    TasCheckpoint record = {};
    savestate_get_integrity(&record.bios_checksum, &record.entry_pc);
    if (!boot_state_save(cpu, record.bios_checksum, record.entry_pc, path.c_str())) {
        std::fprintf(stderr, "[tas-stateio] save failed at return %u\n", return_number);
        return;
    }
    char state_sha[65];
    if (!hash_file(path, state_sha, &record.state_bytes)) {
        std::fprintf(stderr, "[tas-stateio] save wrote no readable state at return %u\n", return_number);
        return;
    }
    record.frame = return_number;
    record.requested_frame = requested;
    record.input_consumed = debug_server_input_route_consumed();
    record.cycle = cycle;
    record.ram_digest = g_psx_ram != nullptr ? probe_fnv1a64(g_psx_ram, kRamBytes) : 0;
    source_stateio_config_digest_hex(record.config_digest);
    if (!source_stateio_exe_sha256(record.exe_sha256)) {
        std::fprintf(stderr, "[tas-stateio] save refused: cannot hash the runtime binary\n");
        return;
    }
    if (!source_stateio_route_sha256(record.route_sha256)) {
        std::fprintf(stderr, "[tas-stateio] save refused: cannot hash the input route\n");
        return;
    }
    if (!save_card(1, path, return_number, record.card1_sha256) || !save_card(2, path, return_number, record.card2_sha256))
        return;
    record.disc_number = savestate_disc_scope();
    std::strcpy(record.input_observer_sha256, "none");
    if (input_route_observer_checkpoint_active()) {
        const std::string observer = path + ".input-observer";
        if (!input_route_observer_checkpoint_save() || !hash_file(observer, record.input_observer_sha256, &record.observer_bytes)) {
            std::fprintf(stderr,
                         "[tas-stateio] save refused: full actual input/audit checkpoint unavailable at return %u\n",
                         return_number);
            return;
        }
    }
    if (!source_tas_stateio_manifest_write((path + ".json").c_str(), record, path.c_str(), state_sha)) {
        std::fprintf(stderr, "[tas-stateio] save manifest failed at return %u\n", return_number);
        return;
    }
    std::fprintf(stderr, "[tas-stateio] saved return %u cycle %llu RAM %016llX -> %s\n", return_number,
                 static_cast<unsigned long long>(cycle), static_cast<unsigned long long>(record.ram_digest), path.c_str());
}

}  // namespace

std::string tas_json_escape(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
        } else {
            out += char(c);
        }
    }
    return out;
}

int source_tas_stateio_manifest_write(const char* manifest_path, const TasCheckpoint& r, const char* state_path,
                                      const char* state_sha256) {
    if (std::strlen(state_path) >= kPathLimit) return 0;
    // Written once: an existing manifest is kept.
    const int fd = ::open(manifest_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return 0;
    FILE* f = ::fdopen(fd, "wb");
    if (f == nullptr) {
        ::close(fd);
        return 0;
    }
    std::fprintf(f,
                 "{\n  \"schema\": \"psx-tas-stateio-v3\",\n  \"frame\": %u,\n  \"requested_frame\": %u,\n"
                 "  \"input_consumed\": %" PRIu64 ",\n  \"cycle\": %" PRIu64 ",\n  \"ram_digest\": \"%016" PRIX64 "\",\n"
                 "  \"bios_checksum\": %u,\n  \"entry_pc\": %u,\n  \"state_path\": \"%s\",\n  \"state_sha256\": \"%s\",\n"
                 "  \"state_bytes\": %" PRIu64 ",\n  \"config_digest\": \"%s\",\n  \"exe_sha256\": \"%s\",\n"
                 "  \"route_sha256\": \"%s\",\n  \"compatibility\": \"psx-tas-v16-memory-control\",\n"
                 "  \"card1_sha256\": \"%s\",\n  \"card2_sha256\": \"%s\",\n  \"input_observer_sha256\": \"%s\",\n"
                 "  \"disc_number\": %d\n}\n",
                 r.frame, r.requested_frame, r.input_consumed, r.cycle, r.ram_digest, r.bios_checksum, r.entry_pc,
                 tas_json_escape(state_path).c_str(), state_sha256, r.state_bytes, r.config_digest, r.exe_sha256,
                 r.route_sha256, r.card1_sha256, r.card2_sha256, r.input_observer_sha256, r.disc_number);
    const bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok ? 1 : 0;
}

void tas_checkpoint_at_return(CPUState* cpu, uint32_t return_number, uint64_t cycle) {
    if (cpu == nullptr || (s_deferred == 0 && !listed(return_number))) return;
    save(cpu, return_number, cycle);
}

void tas_checkpoint_reset_for_test(void) { s_deferred = 0; }
