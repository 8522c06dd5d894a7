// Loading a container: header check, framing walk, whole-state checks, then the apply steps.
// Nothing is applied until every check, including the caller's acceptance of the restored PC, passed.
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gpu/source_gpu.h"
#include "runtime/bounded_file.h"
#include "runtime/clock/raster_clock.h"
#include "runtime/clock/timers_source.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/dma/dma_source.h"
#include "runtime/interpreter/diag/pc_table_preload.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/pst_writer.h"
#include "runtime/trace/fntrace.h"
#include "state/savestates/boot_state.h"
#include "state/savestates/boot_state_sections.h"
#include "state/savestates/mod_snapshot_hooks.h"

namespace {

constexpr uint32_t kMaxSections = 256;
constexpr uint32_t kKnownIds = 32;
constexpr uint32_t kRamCookieTerm = 0x384D4252u;
const char kIncomplete[] =
    "boot_state: reject - incomplete, duplicate, malformed or unallocatable state (preflight or resume acceptance "
    "failed)\n";

double ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

void append_reason(char* reason, size_t reason_size, bool* any, const char* format, uint32_t a, uint32_t b,
                   uint32_t c = 0) {
    char item[96];
    std::snprintf(item, sizeof item, format, a, b, c);
    if (reason != nullptr && reason_size > 0) {
        const size_t used = std::strlen(reason);
        std::snprintf(reason + used, reason_size - used, "%s%s", *any ? "," : "", item);
    }
    *any = true;
}

// One record of the framing walk.
struct Record {
    uint32_t id;
    uint32_t encoding;
    const uint8_t* payload;
    uint64_t length;
};

// Reads the record at *offset; false when it does not fit the buffer or breaks the limits.
bool next_record(const uint8_t* bytes, size_t size, size_t* offset, Record* r) {
    if (size - *offset < BOOT_STATE_SECTION_HEADER_BYTES) return false;
    const uint8_t* h = bytes + *offset;
    r->id = pst_load_u32(h);
    r->encoding = pst_load_u32(h + 4);
    r->length = pst_load_u64(h + 8);
    *offset += BOOT_STATE_SECTION_HEADER_BYTES;
    if (r->length > BOOT_STATE_MAX_BYTES || r->length > size - *offset) return false;
    r->payload = bytes + *offset;
    *offset += size_t(r->length);
    return true;
}

// Inflates a zlib record into a new buffer of exactly its announced length; null on any mismatch.
uint8_t* inflate_record(const Record& r, uint64_t* inflated_total, uint32_t* out_length) {
    if (r.length < 4) return nullptr;
    const uint32_t announced = pst_load_u32(r.payload);
    if (announced == 0 || announced > BOOT_STATE_MAX_BYTES) return nullptr;
    if (*inflated_total + announced > BOOT_STATE_MAX_BYTES) return nullptr;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(announced));
    if (out == nullptr) return nullptr;
    uLongf produced = announced;
    if (uncompress(out, &produced, r.payload + 4, uLong(r.length - 4)) != Z_OK || produced != announced) {
        std::free(out);
        return nullptr;
    }
    *inflated_total += announced;
    *out_length = announced;
    return out;
}

struct LoadScratch {
    BootStateLoadView view;
    uint8_t* inflated[kKnownIds];
    ~LoadScratch() {
        for (uint8_t* p : inflated) std::free(p);
    }
};

bool section_required(const BootStateSection& s) { return s.present == nullptr || s.present(); }

// Framing, presence and content checks; fills the view. Changes nothing in the machine.
bool preflight(const uint8_t* bytes, size_t size, uint32_t count, uint32_t version, LoadScratch* scratch,
               double* inflate_ms) {
    BootStateLoadView& view = scratch->view;
    size_t offset = BOOT_STATE_HEADER_BYTES;
    uint64_t inflated_total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Record r;
        if (!next_record(bytes, size, &offset, &r)) return false;
        const bool known = r.id >= 1 && r.id < kKnownIds;
        if (known && view.data[r.id] != nullptr) return false;  // a second record of one id
        if (r.encoding > 1) return false;
        const uint8_t* data = r.payload;
        uint32_t length = uint32_t(r.length);
        if (r.encoding == 1) {
            const auto t = std::chrono::steady_clock::now();
            uint8_t* out = inflate_record(r, &inflated_total, &length);
            *inflate_ms += ms_since(t);
            if (out == nullptr) return false;
            if (!known) {
                std::free(out);
                continue;
            }
            scratch->inflated[r.id] = out;
            data = out;
        }
        if (!known) continue;  // stepped over
        const BootStateSection* s = boot_state_section_by_id(r.id);
        if (s == nullptr || !s->shape_ok(length)) return false;
        view.data[r.id] = data;
        view.size[r.id] = length;
    }
    if (offset != size) return false;
    const BootStateLoadView& v = view;
    const int profile[4] = {boot_state_raster_section_active(), source_gpu_runtime_active(), timers_source_active(),
                            dma_src_active()};
    for (uint32_t id = BS_SEC_RASTER; id <= BS_SEC_SOURCE_DMA; ++id) {
        if ((profile[id - BS_SEC_RASTER] != 0) == (v.data[id] != nullptr)) continue;
        std::fprintf(stderr,
                     "boot_state: reject — comparison-profile section presence does not match the active profile "
                     "(raster=%u service=%u timers=%u dma_src=%u)\n",
                     v.data[27] ? 1u : 0u, v.data[28] ? 1u : 0u, v.data[29] ? 1u : 0u, v.data[30] ? 1u : 0u);
        return false;
    }
    // Version 18 exactly when a mod snapshot (section 22) is present.
    if ((version == BOOT_STATE_VERSION_MOD) != (v.data[BS_SEC_MOD_SNAPSHOT] != nullptr)) return false;
    // The mod snapshot is required while mod providers are active; its presence on a save is the
    // blob's, not a rule of this machine.
    if (state_mod_snapshot_layout_cookie() != 0 && v.data[BS_SEC_MOD_SNAPSHOT] == nullptr) return false;
    uint32_t table_count = 0;
    const BootStateSection* table = boot_state_sections(&table_count);
    for (uint32_t i = 0; i < table_count; ++i) {
        if (table[i].id == BS_SEC_MOD_SNAPSHOT) continue;
        if (section_required(table[i]) != (view.data[table[i].id] != nullptr)) return false;
    }
    for (uint32_t id = 1; id < kKnownIds; ++id) {
        if (view.data[id] == nullptr) continue;
        const BootStateSection* s = boot_state_section_by_id(id);
        if (s->validate != nullptr && !s->validate(view.data[id], view.size[id], &view)) return false;
    }
    for (uint32_t id = 1; id < kKnownIds; ++id) {
        if (view.data[id] == nullptr) continue;
        const BootStateSection* s = boot_state_section_by_id(id);
        if (s->prepare != nullptr && !s->prepare(view.data[id], view.size[id])) return false;
    }
    return true;
}

int load_impl(const uint8_t* bytes, size_t size, uint32_t integrity, uint32_t entry, CPUState* cpu,
              BootStateAcceptFn accept, bool notify) {
    if (cpu == nullptr || !state_mod_snapshot_ready()) return 0;
    const auto start = std::chrono::steady_clock::now();
    char reason[256];
    if (!boot_state_check_buffer(bytes, size, integrity, entry, reason, sizeof reason)) {
        std::fprintf(stderr, "boot_state: reject — %s\n", reason);
        return 0;
    }
    const uint32_t count = pst_load_u32(bytes + 28);
    if (count < 1 || count > kMaxSections) return 0;

    LoadScratch scratch = {};
    double inflate_ms = 0;
    bool ok = preflight(bytes, size, count, pst_load_u32(bytes + 4), &scratch, &inflate_ms);
    // The restored PC is judged before anything is applied, so a refusal leaves the machine as it was.
    if (ok && accept != nullptr) {
        const uint32_t pc = pst_load_u32(scratch.view.data[BS_SEC_CPU] + 128);
        if (!accept(pc)) {
            std::fprintf(stderr, "boot_state: reject restored resume pc=0x%08X\n", pc);
            ok = false;
        }
    }
    if (!ok) {
        std::fputs(kIncomplete, stderr);
        return 0;
    }

    interrupts_note_state_load(scratch.view.data[BS_SEC_RASTER] != nullptr ? 1 : 0);
    BootStateApplyContext context = {cpu, 0, 0};
    double ram_ms = 0, vram_ms = 0, spuram_ms = 0;
    uint32_t order_count = 0;
    const uint32_t* order = boot_state_apply_order(&order_count);
    for (uint32_t i = 0; i < order_count; ++i) {
        const uint32_t id = order[i];
        if (scratch.view.data[id] == nullptr) continue;
        const auto t = std::chrono::steady_clock::now();
        boot_state_section_by_id(id)->apply(scratch.view.data[id], scratch.view.size[id], &context);
        const double spent = ms_since(t);
        if (id == BS_SEC_RAM) ram_ms = spent;
        if (id == BS_SEC_VRAM) vram_ms = spent;
        if (id == BS_SEC_SPU_RAM) spuram_ms = spent;
    }
    interrupts_set_cycles_since_vblank(context.cycles_since_vblank);
    // Kernel-bless verdicts, text-guard bits and overlay page generations described the old RAM.
    overlay_watch_invalidate_after_ram_restore();
    // A state of the game proper loaded before this run's game started: the boot's activity so far
    // is summed up as the game's start would have done.
    if (context.game_started != 0 && fntrace_is_game_started() == 0) dirty_ram_pc_table_game_load();
    fntrace_restore_game_started(context.game_started);
    if (scratch.view.data[BS_SEC_MOD_SNAPSHOT] != nullptr) {
        state_mod_snapshot_read(scratch.view.data[BS_SEC_MOD_SNAPSHOT], scratch.view.size[BS_SEC_MOD_SNAPSHOT]);
    }
    if (notify) state_mod_snapshot_notify_loaded(bytes, size);

    ++g_psx_device_gen;
    const double total = ms_since(start);
    std::fprintf(stderr,
                 "savestate: load_timing read=0.0 inflate=%.1f apply_ram=%.1f apply_vram=%.1f apply_spuram=%.1f "
                 "apply_other=%.1f total=%.1f ms (file=%zu)\n",
                 inflate_ms, ram_ms, vram_ms, spuram_ms, total - inflate_ms - ram_ms - vram_ms - spuram_ms, total,
                 size);
    return 1;
}

}  // namespace

int boot_state_check_buffer(const uint8_t* bytes, size_t size, uint32_t integrity, uint32_t entry, char* reason,
                            size_t reason_size) {
    if (reason != nullptr && reason_size > 0) reason[0] = '\0';
    bool any = false;
    if (bytes == nullptr || size < BOOT_STATE_HEADER_BYTES) {
        append_reason(reason, reason_size, &any, "missing_or_truncated", 0, 0);
        return 0;
    }
    if (size > BOOT_STATE_MAX_BYTES) {
        append_reason(reason, reason_size, &any, "too_large", 0, 0);
        return 0;
    }
    BootStateHeader h;
    uint32_t* words = &h.magic;
    for (int i = 0; i < 9; ++i) words[i] = pst_load_u32(bytes + 4 * i);
    if (h.magic != BOOT_STATE_MAGIC) {
        append_reason(reason, reason_size, &any, "magic=%08X(want %08X)", h.magic, BOOT_STATE_MAGIC);
    }
    // The stored word carries the mod providers' cookie on top of this machine's layout terms.
    const uint32_t expected_cookie = boot_state_layout_cookie();
    if (!state_mod_snapshot_layout_cookie_matches(h.layout_cookie ^ expected_cookie)) {
        if ((h.layout_cookie ^ expected_cookie ^ state_mod_snapshot_layout_cookie()) == kRamCookieTerm) {
            const uint32_t current = memory_get_ram_bytes() >> 20;
            append_reason(reason, reason_size, &any, "main_ram=%uMiB(want %uMiB)", current == 8 ? 2u : 8u, current);
        } else {
            append_reason(reason, reason_size, &any, "enhancement_memory_layout_or_execution_profile_or_host_provider",
                          0, 0);
        }
        return 0;
    }
    if (h.version != BOOT_STATE_VERSION && h.version != BOOT_STATE_VERSION_MOD) {
        append_reason(reason, reason_size, &any, "version=%u(want %u..%u)", h.version, BOOT_STATE_VERSION,
                      BOOT_STATE_VERSION_MOD);
    }
    if (h.integrity != integrity) append_reason(reason, reason_size, &any, "bios=%08X(want %08X)", h.integrity, integrity);
    if (h.entry != entry) append_reason(reason, reason_size, &any, "entry=%08X(want %08X)", h.entry, entry);
    if (h.codegen_hash != BOOT_STATE_CODEGEN_HASH) {
        append_reason(reason, reason_size, &any, "codegen_hash=%08X(want %08X)", h.codegen_hash,
                      BOOT_STATE_CODEGEN_HASH);
    }
    if (h.abi_tag != BOOT_STATE_ABI_TAG) {
        append_reason(reason, reason_size, &any, "abi_tag=%d(want %d)", h.abi_tag, BOOT_STATE_ABI_TAG);
    }
    if (h.codegen_version != BOOT_STATE_CODEGEN_VERSION) {
        append_reason(reason, reason_size, &any, "codegen_ver=%u(want %u)", h.codegen_version,
                      BOOT_STATE_CODEGEN_VERSION);
    }
    return any ? 0 : 1;
}

int boot_state_load_buffer(const uint8_t* bytes, size_t size, uint32_t integrity, uint32_t entry, CPUState* cpu) {
    return load_impl(bytes, size, integrity, entry, cpu, nullptr, true);
}

int boot_state_load_buffer_checked(const uint8_t* bytes, size_t size, uint32_t integrity, uint32_t entry,
                                   CPUState* cpu, BootStateAcceptFn accept) {
    return load_impl(bytes, size, integrity, entry, cpu, accept, true);
}

int boot_state_load_buffer_quiet(const uint8_t* bytes, size_t size, uint32_t integrity, uint32_t entry,
                                 CPUState* cpu) {
    return load_impl(bytes, size, integrity, entry, cpu, nullptr, false);
}

int boot_state_read_file(const char* path, uint8_t** bytes, size_t* size) {
    *bytes = nullptr;
    *size = 0;
    // A FIFO or a device as the state is refused without waiting on it or reading it.
    std::string why;
    FILE* file = path != nullptr ? bounded_file_open(path, UINT64_MAX, &why) : nullptr;
    if (file == nullptr && path != nullptr && errno != ENOENT && errno != ENOTDIR) {
        std::fprintf(stderr, "boot_state: reject — %s: %s\n", path, why.c_str());
        return 0;
    }
    if (file == nullptr) {
        std::fprintf(stderr, "boot_state: reject — missing %s\n", path != nullptr ? path : "(null)");
        return 0;
    }
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    if (length < long(BOOT_STATE_HEADER_BYTES) || length > long(BOOT_STATE_MAX_BYTES) ||
        std::fseek(file, 0, SEEK_SET) != 0) {
        std::fprintf(stderr, "boot_state: reject — bad size %ld for %s\n", length, path);
        std::fclose(file);
        return 0;
    }
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(size_t(length)));
    const bool ok = buffer != nullptr && std::fread(buffer, 1, size_t(length), file) == size_t(length);
    std::fclose(file);
    if (!ok) {
        std::free(buffer);
        return 0;
    }
    *bytes = buffer;
    *size = size_t(length);
    return 1;
}

int boot_state_load_checked(const char* path, uint32_t integrity, uint32_t entry, CPUState* cpu,
                            BootStateAcceptFn accept) {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    if (!boot_state_read_file(path, &bytes, &size)) return 0;
    const int ok = load_impl(bytes, size, integrity, entry, cpu, accept, true);
    std::free(bytes);
    return ok;
}

int boot_state_load(const char* path, uint32_t integrity, uint32_t entry, CPUState* cpu) {
    return boot_state_load_checked(path, integrity, entry, cpu, nullptr);
}

int boot_state_peek_cpu_pc_buffer(const uint8_t* bytes, size_t size, uint32_t* pc) {
    if (bytes == nullptr || pc == nullptr || size < BOOT_STATE_HEADER_BYTES || size > BOOT_STATE_MAX_BYTES) return 0;
    const uint32_t count = pst_load_u32(bytes + 28);
    size_t offset = BOOT_STATE_HEADER_BYTES;
    for (uint32_t i = 0; i < count && i < kMaxSections; ++i) {
        Record r;
        if (!next_record(bytes, size, &offset, &r)) return 0;
        if (r.id != BS_SEC_CPU) continue;
        if (r.encoding == 0) {
            if (r.length != BOOT_STATE_CPU_WIRE_BYTES) return 0;
            *pc = pst_load_u32(r.payload + 128);
            return 1;
        }
        uint64_t total = 0;
        uint32_t length = 0;
        uint8_t* out = r.encoding == 1 && r.length >= 4 && pst_load_u32(r.payload) == BOOT_STATE_CPU_WIRE_BYTES
                           ? inflate_record(r, &total, &length)
                           : nullptr;
        if (out == nullptr) return 0;
        *pc = pst_load_u32(out + 128);
        std::free(out);
        return 1;
    }
    return 0;
}

int boot_state_peek_cpu_pc(const char* path, uint32_t* pc) {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    if (!boot_state_read_file(path, &bytes, &size)) return 0;
    const int ok = boot_state_peek_cpu_pc_buffer(bytes, size, pc);
    std::free(bytes);
    return ok;
}
