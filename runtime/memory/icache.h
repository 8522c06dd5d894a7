// Instruction-cache model: tags, filled words, refill charges, isolated stores, shadow copies
// and the savestate section.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

enum { PSX_ICACHE_WORDS = 1024, PSX_ICACHE_SNAPSHOT_BYTES = 9216, PSX_ICACHE_SNAPSHOT_TAGS_BYTES = 4096 };

// Per cached word, indexed by (address >> 2) & 0x3FF: its address when valid; bit 1 set = not
// valid (the address part still names the line); 1 = never filled; 2 = invalidated by an
// isolated store.
extern uint32_t g_psx_icache_tv[1024];
extern uint32_t g_psx_icache_data[1024];  // the instruction word filled into each entry
extern uint8_t g_psx_icache_held[1024];   // 1 when the data word was copied from RAM
extern int g_psx_icache_active;
// Raised at every change of the tags: a reader that saw the same value saw the same tags.
extern uint64_t g_psx_icache_tag_serial;

// The PSX_ICACHE switch (on unless it starts with "0"), read once.
int psx_icache_enabled(void);
// Tests only: forgets the environment switches read so far; the next use reads them again.
void psx_icache_env_reset_for_test(void);
// All tags 1, data and held 0, active flag from the switch.
void psx_icache_reset(void);
void psx_icache_attach_ram(uint8_t* ram, uint32_t size);
// Refills data and held of every valid RAM entry from the attached RAM; clears the others' held.
void psx_icache_rederive_data(void);

// The fetch of the instruction at pc: step boundary, instruction histogram, then the tag check.
void psx_icache_fetch(CPUState* cpu, uint32_t pc);
// The same; the form handed to code units.
void psx_icache_fetch_fn(CPUState* cpu, uint32_t pc);
// The tag check: a miss refills the line (cached segments) and charges its cycles, unscaled.
void psx_icache_fetch_miss(CPUState* cpu, uint32_t pc);
// Without side effects, for slice planning: 1 when a fetch at pc would hit, 0 when it would miss,
// -1 while the tags do not follow fetches (model off, or a lockstep replay outside a shadow replay).
int psx_icache_probe(uint32_t pc);

// A store made while the cache is isolated (SR.IsC) with the given cache control word.
void psx_icache_isc_store(uint32_t cache_control, uint32_t address, uint32_t value);
// Invalidates the address's line when the control word has both 0x800 and 0x004 set.
void psx_icache_isolated_store(uint32_t address, uint32_t cache_control);

// Shadow copies for the overlay loader's shadow comparison; each returns 1 when it acted.
int psx_icache_shadow_record_begin(void);
int psx_icache_shadow_replay_begin(void);
int psx_icache_shadow_replay_end(void);
int psx_icache_shadow_abort(void);

// Savestate section: 1,024 tags, 1,024 data words (u32 little-endian), 1,024 held bytes.
uint32_t psx_icache_snapshot_bytes(void);
void psx_icache_snapshot_write(uint8_t* buffer);
// 1 for a 4,096-byte (tags only) section or a 9,216-byte section whose held bytes are 0 or 1.
int psx_icache_snapshot_validate(const uint8_t* buffer, uint32_t size);
// 1 restored; 0 for a null or invalid section (nothing changed). A tags-only section re-derives
// data and held from RAM.
int psx_icache_snapshot_read(const uint8_t* buffer, uint32_t size);

}  // extern "C"
