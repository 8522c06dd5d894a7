// The DMA's side of the devices and services above the runtime: records their owners register.
// Every entry may be null: an absent device takes and gives nothing, an absent service is skipped.
#pragma once

#include <cstdint>

extern "C" {

// GPU (channel 2): queue space for DMA words and the linked-list bookkeeping of the GP0 intake
// and the widescreen layer. GP0 words, source keys and GPUREAD go through PsxGpuHooks.
struct PsxDmaGpuPort {
    int (*gpu_queue_has_space)(void);                    // absent: always room
    void (*gpu_set_gp0_linked_list_node)(uint32_t node, uint32_t count);  // count 0 advances the rank
    void (*gpu_ws_begin_linked_list)(void);
    void (*gpu_ws_end_linked_list)(void);
    void (*gpu_ws_prepass_linked_list)(uint32_t address);
    void (*gpu_ws_validate_linked_list_header)(uint32_t node, uint32_t header);
    void (*gpu_ws_validate_linked_list_node)(uint32_t node, uint32_t count);
    // Words the GP0 intake takes now, each passing the queue-space check (absent: one per check).
    uint32_t (*gpu_gp0_block_space)(void);
    // The port writes of count words, word i with source key sources[i].
    void (*gpu_write_gp0_block)(const uint32_t* words, const uint32_t* sources, uint32_t count);
    void (*gpu_ws_restore_linked_list_rank)(uint32_t rank);  // a restored walk's rank
    // The reference machines' questions: whether list data may come (1), must wait (0) or the GP0
    // state is outside their profile (negative); and the VRAM words a CPU-to-VRAM transfer expects.
    int (*gpu_dma_source_ll_ready)(void);
    uint32_t (*gpu_dma_vram_upload_words)(void);
};

// SPU (channel 4) and the audio trace ring (kind 8 RAM to SPU, 11 SPU to RAM).
struct PsxDmaSpuPort {
    void (*spu_dma_write)(uint32_t word);
    uint32_t (*spu_dma_read)(void);
    void (*audio_trace_event)(uint32_t kind, uint32_t value, uint32_t address);
};

// MDEC (channels 0 in and 1 out).
struct PsxDmaMdecPort {
    int (*mdec_dma_write_ready)(void);
    int (*mdec_dma_read_ready)(void);
    void (*mdec_dma_write_word)(uint32_t word);
    // Takes up to `count` little-endian words straight from RAM; returns the words taken.
    uint32_t (*mdec_dma_write_words)(const uint32_t* words, uint32_t count);
    uint32_t (*mdec_dma_read_word)(void);
    void (*mdec_debug_dma_in_start)(uint32_t address, uint32_t words);
    void (*mdec_debug_dma_in_end)(uint32_t address, uint32_t words);
    void (*mdec_debug_dma_out_start)(uint32_t address, uint32_t words);
    void (*mdec_debug_dma_out_end)(uint32_t address, uint32_t words);
};

// The MDEC's reference source, which the DMA reference machines of channels 0 and 1 follow: whether
// it is active, its clock advanced by a number of cycles, and its next output word with the word
// offset at which it goes. Unregistered, the source is off.
struct PsxDmaMdecSourcePort {
    int (*mdec_source_active)(void);
    void (*mdec_source_advance)(uint32_t cycles);
    uint32_t (*mdec_source_dma_read)(uint32_t* offset);
};

// Drive state copied into the DMA's CD-ROM history (diagnostics only).
struct PsxCdromDmaSnapshot {
    uint32_t fifo_position;
    uint32_t fifo_size;
    uint32_t data_pending;
    uint32_t last_lba;
    uint32_t mode;
};

// CD-ROM drive (channel 3, drive to RAM).
struct PsxDmaCdromPort {
    int (*cdrom_dma_ready)(void);                        // a data word can be read now
    uint32_t (*cdrom_dma_read)(void);
    uint32_t (*cdrom_dma_sector_word_count)(void);       // words of the loaded sector (BS 0)
    int (*cdrom_get_setloc_lba)(void);                   // last seek target, negative when none
    void (*cdrom_debug_snapshot)(PsxCdromDmaSnapshot* out);
    uint32_t (*cdrom_dma_read_padded)(void);             // a final partial word with zero high bytes
};

// Services of the frame loop, the mod runtime and code execution.
struct PsxDmaServiceHooks {
    // GPU timeline: kind 4 list start (address, 0), 5 list end (headers, words).
    void (*gpu_timeline_note)(uint32_t kind, uint32_t a, uint32_t b);
    // Non-zero while mod host output is being produced.
    int (*psx_mod_host_output_scope)(void);
    // The guest function being run (0 while unknown).
    uint32_t (*current_function)(void);
};

// Registration by each owner; the record is copied, null clears it. Survives dma_init.
void dma_register_gpu_port(const PsxDmaGpuPort* port);
void dma_register_spu_port(const PsxDmaSpuPort* port);
void dma_register_mdec_port(const PsxDmaMdecPort* port);
void dma_register_mdec_source_port(const PsxDmaMdecSourcePort* port);
void dma_register_cdrom_port(const PsxDmaCdromPort* port);
void dma_register_services(const PsxDmaServiceHooks* hooks);

// The registered records (all entries null when nothing is registered); never null.
const PsxDmaGpuPort* dma_gpu_port(void);
const PsxDmaSpuPort* dma_spu_port(void);
const PsxDmaMdecPort* dma_mdec_port(void);
const PsxDmaMdecSourcePort* dma_mdec_source_port(void);
const PsxDmaCdromPort* dma_cdrom_port(void);
const PsxDmaServiceHooks* dma_services(void);

}  // extern "C"
