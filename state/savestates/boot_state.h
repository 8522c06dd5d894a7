// Savestate container: header, section framing, the checks made before anything is applied, and
// the save and load of the whole machine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

enum : uint32_t {
    BOOT_STATE_MAGIC = 0x50535842u,  // "BXSP"
    BOOT_STATE_VERSION = 17u,
    BOOT_STATE_VERSION_MOD = 18u,  // with section 22
    BOOT_STATE_CODEGEN_HASH = 0x68AD6057u,
    BOOT_STATE_ABI_TAG = 37u,
    BOOT_STATE_CODEGEN_VERSION = 19u,
    BOOT_STATE_HEADER_BYTES = 36u,
    BOOT_STATE_SECTION_HEADER_BYTES = 16u,
    BOOT_STATE_MAX_BYTES = 64u * 1024u * 1024u,
    BOOT_STATE_CPU_WIRE_BYTES = 592u,
    BOOT_STATE_COMPRESS_MIN = 256u,
};

struct BootStateHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t integrity;
    uint32_t entry;
    uint32_t codegen_hash;
    uint32_t abi_tag;
    uint32_t codegen_version;
    uint32_t section_count;
    uint32_t layout_cookie;
};

struct BootStateSectionHeader {
    uint32_t id;
    uint32_t encoding;  // 0 raw, 1 zlib
    uint64_t length;
};

enum BootStateSectionId : uint32_t {
    BS_SEC_CPU = 1,
    BS_SEC_RAM = 2,
    BS_SEC_SCRATCHPAD = 3,
    BS_SEC_INTERRUPTS = 4,
    BS_SEC_TIMERS = 5,
    BS_SEC_CYCLES = 6,
    BS_SEC_GPU = 7,
    BS_SEC_VRAM = 8,
    BS_SEC_SPU = 9,
    BS_SEC_SPU_RAM = 10,
    BS_SEC_CDROM = 11,
    BS_SEC_DMA = 12,
    BS_SEC_SIO = 13,
    BS_SEC_DIRTY_BITMAP = 14,
    BS_SEC_MDEC = 15,
    BS_SEC_ICACHE = 16,
    BS_SEC_MOD_MEMORY = 17,
    BS_SEC_GAME_STARTED = 18,
    BS_SEC_CLOCK_SCALE = 19,
    BS_SEC_SPU_CD = 21,
    BS_SEC_MOD_SNAPSHOT = 22,
    BS_SEC_INTERP_CHECKPOINT = 23,
    BS_SEC_SCHEDULER = 24,
    BS_SEC_MEMORY_CONTROL = 26,
    BS_SEC_RASTER = 27,
    BS_SEC_SOURCE_GPU = 28,
    BS_SEC_SOURCE_TIMERS = 29,
    BS_SEC_SOURCE_DMA = 30,
    BS_SEC_INTERRUPT_TIMING = 31,
};

// Acceptance of the restored resume PC; non-zero accepts.
typedef int (*BootStateAcceptFn)(uint32_t pc);

// Saving. Each returns 1 on success and 0 on failure.
// Writes a fresh temporary beside path ("<path>.psxzorv-<pid>.tmp", never another writer's), flushes it to
// disk and renames it over path; a failure leaves path as it was
// and no temporary behind. A linked path is written at the end of its links, an existing file keeps
// its mode, and a write-protected one is refused.
int boot_state_save(const CPUState* cpu, uint32_t integrity, uint32_t entry, const char* path);
// The same file from a raw capture (boot_state_capture_raw), compressed here; safe on any thread
// while no other save runs there.
int boot_state_save_from_raw(const uint8_t* raw, size_t size, const char* path);
int boot_state_replace_file(const char* from, const char* to);
// Compressed, into a new buffer the caller frees; null and 0 on failure.
int boot_state_save_buffer(const CPUState* cpu, uint32_t integrity, uint32_t entry, uint8_t** bytes, size_t* size);
// Uncompressed, sized once for the whole state.
int boot_state_save_buffer_raw(const CPUState* cpu, uint32_t integrity, uint32_t entry, uint8_t** bytes,
                               size_t* size);
// Into a caller-held buffer reused from one capture to the next (both null/0 or both set).
int boot_state_capture_raw(const CPUState* cpu, uint32_t integrity, uint32_t entry, uint8_t** buffer,
                           size_t* capacity, size_t* size);

// Loading. Every section is checked before anything is applied; a refused state changes nothing.
// Header check only; the reasons are joined by commas into reason (when given).
int boot_state_check_buffer(const uint8_t* bytes, size_t size, uint32_t integrity, uint32_t entry, char* reason,
                            size_t reason_size);
int boot_state_load_buffer(const uint8_t* bytes, size_t size, uint32_t integrity, uint32_t entry, CPUState* cpu);
// The restored PC must also be accepted by `accept`.
int boot_state_load_buffer_checked(const uint8_t* bytes, size_t size, uint32_t integrity, uint32_t entry,
                                   CPUState* cpu, BootStateAcceptFn accept);
// For rollback copies: no acceptance, no observers.
int boot_state_load_buffer_quiet(const uint8_t* bytes, size_t size, uint32_t integrity, uint32_t entry,
                                 CPUState* cpu);
int boot_state_load_checked(const char* path, uint32_t integrity, uint32_t entry, CPUState* cpu,
                            BootStateAcceptFn accept);
int boot_state_load(const char* path, uint32_t integrity, uint32_t entry, CPUState* cpu);
// The PC stored in section 1, without loading anything.
int boot_state_peek_cpu_pc_buffer(const uint8_t* bytes, size_t size, uint32_t* pc);
int boot_state_peek_cpu_pc(const char* path, uint32_t* pc);
// Reads a whole container file (36 bytes..64 MiB) into a new buffer; 0 with a message otherwise.
int boot_state_read_file(const char* path, uint8_t** bytes, size_t* size);

// The CPU wire form of section 1: 1 and every field copied when size is 592 and the load rules hold.
int cpu_state_wire_read(const uint8_t* bytes, uint32_t size, CPUState* cpu);
void cpu_state_wire_write(const CPUState* cpu, uint8_t* out);

// The layout cookie this machine stamps into and expects from a container: the RAM size, the pad
// command model and the mod memory windows in use (the mod providers' cookie is folded in apart).
uint32_t boot_state_layout_cookie(void);
int boot_state_raster_section_active(void);

// VRAM mirror of raw captures. Tests reset the mirror through it.
void boot_state_vram_mirror_reset(void);

// Capture hook: saves the machine to path once, at the first trigger. Tests arm it through this.
void boot_state_set_capture(const char* path, uint32_t integrity, uint32_t entry);
void boot_state_trigger_capture(const CPUState* cpu);

}  // extern "C"
