// Saving the machine into a container: files, growing buffers and raw (recycled) buffers.
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devices/spu/spu.h"
#include "gpu/source_gpu.h"
#include "runtime/atomic_write.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/raster_clock.h"
#include "runtime/env_switch.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mod_memory.h"
#include "runtime/pst_writer.h"
#include "state/savestates/boot_state.h"
#include "state/savestates/boot_state_sections.h"
#include "state/savestates/mod_snapshot_hooks.h"

namespace {

constexpr size_t kGrowInitial = 2u * 1024 * 1024;
constexpr size_t kGrowFrom = 256u * 1024;
constexpr size_t kRawStep = 64u * 1024;

struct BootStateWriter {
    FILE* file;
    uint8_t* buffer;
    size_t used;
    size_t capacity;
    int raw;
};

size_t round_up(size_t n, size_t step) { return (n + step - 1) / step * step; }

bool reserve(BootStateWriter* w, size_t extra) {
    if (w->file != nullptr || w->used + extra <= w->capacity) return true;
    size_t capacity = w->capacity;
    if (w->raw) {
        capacity = round_up(w->used + extra, kRawStep);
    } else {
        if (capacity == 0) capacity = kGrowFrom;
        while (capacity < w->used + extra) capacity *= 2;
    }
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(w->buffer, capacity));
    if (grown == nullptr) return false;
    w->buffer = grown;
    w->capacity = capacity;
    return true;
}

bool put(BootStateWriter* w, const void* bytes, size_t n) {
    if (w->file != nullptr) return n == 0 || std::fwrite(bytes, 1, n, w->file) == n;
    if (!reserve(w, n)) return false;
    std::memcpy(w->buffer + w->used, bytes, n);
    w->used += n;
    return true;
}

bool put_section_header(BootStateWriter* w, uint32_t id, uint32_t encoding, uint64_t length) {
    uint8_t h[BOOT_STATE_SECTION_HEADER_BYTES];
    pst_store_u32(h, id);
    pst_store_u32(h + 4, encoding);
    pst_store_u64(h + 8, length);
    return put(w, h, sizeof h);
}

// Compressed (encoding 1) when the writer compresses, the section is at least 256 bytes long and
// compression succeeds; raw otherwise.
bool write_section(BootStateWriter* w, uint32_t id, const uint8_t* bytes, uint32_t length) {
    if (!w->raw && length >= BOOT_STATE_COMPRESS_MIN) {
        uLongf packed = compressBound(length);
        uint8_t* out = static_cast<uint8_t*>(std::malloc(packed + 4));
        if (out != nullptr && compress2(out + 4, &packed, bytes, length, 1) == Z_OK) {
            pst_store_u32(out, length);
            const bool ok = put_section_header(w, id, 1, packed + 4) && put(w, out, packed + 4);
            std::free(out);
            return ok;
        }
        std::free(out);
    }
    return put_section_header(w, id, 0, length) && put(w, bytes, length);
}

bool emit_device_section(BootStateWriter* w, const BootStateSection& s, const CPUState* cpu) {
    const uint32_t size = s.bytes();
    if (w->raw && w->file == nullptr) {
        // Raw buffers: the device writes its payload in place behind the reserved record.
        if (!put_section_header(w, s.id, 0, size) || !reserve(w, size)) return false;
        if (!s.write(w->buffer + w->used, size, cpu, 1)) return false;
        w->used += size;
        return true;
    }
    uint8_t* temporary = static_cast<uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
    if (temporary == nullptr) return false;
    const bool ok = s.write(temporary, size, cpu, 0) && write_section(w, s.id, temporary, size);
    std::free(temporary);
    return ok;
}

uint32_t fnv1a32(const char* text) {
    uint32_t h = 0x811C9DC5u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        h ^= *p;
        h *= 16777619u;
    }
    return h;
}

// The mod snapshot blob of the save in progress; section 22 writes it.
uint8_t* s_mod_blob = nullptr;
size_t s_mod_blob_size = 0;

int save_sections(BootStateWriter* w, const CPUState* cpu, uint32_t integrity, uint32_t entry);

int boot_state_save_to(BootStateWriter* w, const CPUState* cpu, uint32_t integrity, uint32_t entry) {
    if (cpu == nullptr) return 0;
    const int ready = state_mod_snapshot_ready();
    if (ready == 0) return ready;
    const int ok = save_sections(w, cpu, integrity, entry);
    std::free(s_mod_blob);
    s_mod_blob = nullptr;
    s_mod_blob_size = 0;
    return ok;
}

int save_sections(BootStateWriter* w, const CPUState* cpu, uint32_t integrity, uint32_t entry) {
    psx_cyc_batch_flush();
    psx_devices_service_to_now();
    spu_catch_up();
    const uint32_t layout = boot_state_layout_cookie() ^ state_mod_snapshot_layout_cookie();
    if (!state_mod_snapshot_capture(&s_mod_blob, &s_mod_blob_size)) return 0;

    uint32_t table_count = 0;
    const BootStateSection* table = boot_state_sections(&table_count);
    uint32_t present = 0;
    size_t total = BOOT_STATE_HEADER_BYTES;
    for (uint32_t i = 0; i < table_count; ++i) {
        if (table[i].present != nullptr && !table[i].present()) continue;
        ++present;
        total += BOOT_STATE_SECTION_HEADER_BYTES + table[i].bytes();
    }
    if (w->raw && w->file == nullptr && w->capacity < total) {
        const size_t capacity = round_up(total, kRawStep);
        uint8_t* grown = static_cast<uint8_t*>(std::realloc(w->buffer, capacity));
        if (grown == nullptr) return 0;
        w->buffer = grown;
        w->capacity = capacity;
    }

    uint8_t header[BOOT_STATE_HEADER_BYTES];
    const uint32_t version = s_mod_blob != nullptr ? BOOT_STATE_VERSION_MOD : BOOT_STATE_VERSION;
    const uint32_t words[9] = {BOOT_STATE_MAGIC,   version, integrity, entry, BOOT_STATE_CODEGEN_HASH,
                               BOOT_STATE_ABI_TAG, BOOT_STATE_CODEGEN_VERSION, present, layout};
    for (int i = 0; i < 9; ++i) pst_store_u32(header + 4 * i, words[i]);
    if (!put(w, header, sizeof header)) return 0;

    // The CPU is stored at its resume PC.
    CPUState resume = *cpu;
    for (uint32_t i = 0; i < table_count; ++i) {
        if (table[i].present != nullptr && !table[i].present()) continue;
        if (!emit_device_section(w, table[i], &resume)) return 0;
    }
    return 1;
}

char s_capture_path[512];
uint32_t s_capture_integrity = 0;
uint32_t s_capture_entry = 0;

}  // namespace

const uint8_t* boot_state_staged_mod_snapshot(size_t* size) {
    if (size != nullptr) *size = s_mod_blob_size;
    return s_mod_blob;
}

uint32_t boot_state_layout_cookie(void) {
    uint32_t cookie = 0x6517172Cu ^ psx_mod_memory_layout_cookie();
    if (psx_ram_8mb_active()) cookie ^= 0x384D4252u;
    const char* model = env_switch_text("PSX_INPUT_ROUTE_PAD_COMMAND_MODEL");
    if (model != nullptr && model[0] != '\0') cookie ^= fnv1a32(model);
    return cookie;
}

int boot_state_raster_section_active(void) {
    return interrupts_raster_comparison_active() || source_gpu_runtime_active() ? 1 : 0;
}

int boot_state_replace_file(const char* from, const char* to) {
    return from != nullptr && to != nullptr && std::rename(from, to) == 0 ? 1 : 0;
}

namespace {

// Packs a raw container (every section stored, encoding 0) the way a direct save writes it.
int pack_raw(BootStateWriter* w, const uint8_t* raw, size_t size) {
    if (raw == nullptr || size < BOOT_STATE_HEADER_BYTES || !put(w, raw, BOOT_STATE_HEADER_BYTES)) return 0;
    const uint32_t count = pst_load_u32(raw + 28);
    size_t at = BOOT_STATE_HEADER_BYTES;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < BOOT_STATE_SECTION_HEADER_BYTES) return 0;
        const uint32_t id = pst_load_u32(raw + at);
        const uint32_t encoding = pst_load_u32(raw + at + 4);
        const uint64_t length = pst_load_u64(raw + at + 8);
        at += BOOT_STATE_SECTION_HEADER_BYTES;
        if (encoding != 0 || length > size - at || length > UINT32_MAX) return 0;
        if (!write_section(w, id, raw + at, uint32_t(length))) return 0;
        at += size_t(length);
    }
    return at == size ? 1 : 0;
}

struct SaveSource {
    const CPUState* cpu;
    uint32_t integrity;
    uint32_t entry;
    const uint8_t* raw;
    size_t raw_size;
};

int fill(BootStateWriter* w, const SaveSource& source) {
    if (source.raw != nullptr) return pack_raw(w, source.raw, source.raw_size);
    return boot_state_save_to(w, source.cpu, source.integrity, source.entry);
}

int save_file(const SaveSource& source, const char* path) {
    if (path == nullptr || std::strlen(path) >= 1024) return 0;
    // A linked state file is replaced at the end of its links; a write-protected one is kept.
    char target[1024];
    if (!atomic_write_target(path, target, sizeof target) || atomic_write_protected(target)) return 0;
    // A temporary of our own: another instance saving the same slot writes its own.
    std::string temporary;
    const int fd = open_fresh_temporary(target, 0644, &temporary);
    if (fd < 0) return 0;
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        unlink(temporary.c_str());
        return 0;
    }
    atomic_write_keep_mode(fd, target);
    BootStateWriter w = {file, nullptr, 0, 0, 0};
    int ok = fill(&w, source) && !atomic_write_faulted(target);
    ok = file_flush_to_disk(file) && ok;
    if (std::fclose(file) != 0) ok = 0;
    if (ok && boot_state_replace_file(temporary.c_str(), target)) {
        atomic_write_sync_folder(target);
        return 1;
    }
    unlink(temporary.c_str());
    return 0;
}

}  // namespace

int boot_state_save(const CPUState* cpu, uint32_t integrity, uint32_t entry, const char* path) {
    return save_file(SaveSource{cpu, integrity, entry, nullptr, 0}, path);
}

int boot_state_save_from_raw(const uint8_t* raw, size_t size, const char* path) {
    return save_file(SaveSource{nullptr, 0, 0, raw, size}, path);
}

int boot_state_save_buffer(const CPUState* cpu, uint32_t integrity, uint32_t entry, uint8_t** bytes, size_t* size) {
    if (bytes == nullptr || size == nullptr) return 0;
    *bytes = nullptr;
    *size = 0;
    BootStateWriter w = {nullptr, static_cast<uint8_t*>(std::malloc(kGrowInitial)), 0, kGrowInitial, 0};
    if (w.buffer == nullptr) return 0;
    if (!boot_state_save_to(&w, cpu, integrity, entry)) {
        std::free(w.buffer);
        return 0;
    }
    *bytes = w.buffer;
    *size = w.used;
    return 1;
}

int boot_state_save_buffer_raw(const CPUState* cpu, uint32_t integrity, uint32_t entry, uint8_t** bytes,
                               size_t* size) {
    if (bytes == nullptr || size == nullptr) return 0;
    *bytes = nullptr;
    *size = 0;
    BootStateWriter w = {nullptr, nullptr, 0, 0, 1};
    if (!boot_state_save_to(&w, cpu, integrity, entry)) {
        std::free(w.buffer);
        return 0;
    }
    *bytes = w.buffer;
    *size = w.used;
    return 1;
}

int boot_state_capture_raw(const CPUState* cpu, uint32_t integrity, uint32_t entry, uint8_t** buffer,
                           size_t* capacity, size_t* size) {
    if (size != nullptr) *size = 0;
    if (buffer == nullptr || capacity == nullptr || size == nullptr) return 0;
    if ((*buffer == nullptr) != (*capacity == 0)) return 0;
    BootStateWriter w = {nullptr, *buffer, 0, *capacity, 1};
    const int ok = boot_state_save_to(&w, cpu, integrity, entry);
    *buffer = w.buffer;
    *capacity = w.capacity;
    if (ok) *size = w.used;
    return ok;
}

void boot_state_set_capture(const char* path, uint32_t integrity, uint32_t entry) {
    s_capture_path[0] = '\0';
    if (path != nullptr && std::strlen(path) < sizeof s_capture_path) {
        std::snprintf(s_capture_path, sizeof s_capture_path, "%s", path);
    }
    s_capture_integrity = integrity;
    s_capture_entry = entry;
}

void boot_state_trigger_capture(const CPUState* cpu) {
    if (s_capture_path[0] == '\0') return;
    boot_state_save(cpu, s_capture_integrity, s_capture_entry, s_capture_path);
    s_capture_path[0] = '\0';
}
