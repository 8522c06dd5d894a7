// Memory-mapped I/O dispatch (0x1F801000..0x1F803FFF) and the memory-control registers.
#pragma once

#include <cstdint>

extern "C" {

extern uint64_t g_mmio_access_count;
extern uint64_t g_shadow_mmio_hits;
extern uint64_t g_io_openbus_reads;
extern uint64_t g_io_openbus_writes;
// The last device-register load: its physical address, width in bytes and answer (the poll skip
// tells the register a loop polls, and what it read, from them).
extern uint32_t g_mmio_last_load_address;
extern uint32_t g_mmio_last_load_width;
extern uint32_t g_mmio_last_load_answer;

// Called by the memory bus with the reduced physical address; loads are zero-extended.
uint32_t mmio_read32(uint32_t address);
uint32_t mmio_read16(uint32_t address);
uint32_t mmio_read8(uint32_t address);
void mmio_write32(uint32_t address, uint32_t value);
void mmio_write16(uint32_t address, uint32_t value);
void mmio_write8(uint32_t address, uint32_t value);

// The render-pass store's MMIO callback: width 2 or 4, anything else is a byte.
void render_pass_mmio_write(uint32_t address, uint32_t value, uint32_t width);

// Zeroes the 16 memory-control words and the RAM_SIZE register (memory_init).
void memory_control_reset(void);

enum { MEMORY_CONTROL_WORDS = 18, MEMORY_CONTROL_SNAPSHOT_BYTES = 72 };

// 18 words: the 16 memory-control words in address order, RAM_SIZE, cache control.
void memory_control_get(uint32_t* record);
void memory_control_set(const uint32_t* record);
uint32_t memory_control_snapshot_bytes(void);
void memory_control_snapshot_write(uint8_t* buffer);
// 1 restored; 0 for a null buffer or a size other than 72 (nothing changed).
int memory_control_snapshot_read(const uint8_t* buffer, uint32_t size);

// During a render pass, decides whether a device register may be read (1) or not (0).
typedef int (*PsxRenderPassReadFilter)(uint32_t address, uint32_t width);
void psx_mmio_set_render_pass_read_filter(PsxRenderPassReadFilter filter);
// Source key of the next port GP0 word; 0 (or no hook) means the port address 0x1F801810.
typedef uint32_t (*PsxGp0SourceKeyHook)(void);
void psx_mmio_set_gp0_source_key_hook(PsxGp0SourceKeyHook hook);

struct PsxImaskTraceEntry;
const PsxImaskTraceEntry* memory_get_imask_trace(int* next_index, int* total);
uint32_t memory_get_imask_bit7_set_count(void);
uint32_t memory_get_imask_bit7_clear_count(void);

}  // extern "C"
