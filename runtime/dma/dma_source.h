// DMA reference timing models: seven machines that move words against a cycle credit on
// 128-cycle edges of the guest clock, halt the CPU during block transfers and impose a CPU read
// wait during GPU request-mode uploads.
#pragma once

#include <cstdint>

extern "C" {

// One reference machine; the field names are also its perturbation names.
struct DmaSourceMachine {
    uint8_t running;
    uint8_t halts_cpu;
    uint8_t stage;     // a block (otc: the table, ll: a node) is in progress
    uint8_t held;      // the last step found the device not ready
    uint32_t cursor;   // 24-bit address of the next word
    uint32_t words_left;
    uint32_t blk_words;
    uint32_t blk_pos;
    uint32_t node_count;
    uint32_t link;     // request mode: start address of the current block
    int32_t credit;    // cycles the machine may still spend; negative = debt
    uint64_t served_until;
};

enum : uint32_t {
    DSM_OTC = 0,
    DSM_UPLOAD = 1,
    DSM_LL = 2,
    DSM_CD = 3,
    DSM_SPU = 4,
    DSM_MDEC_IN = 5,
    DSM_MDEC_OUT = 6,
    DSM_COUNT = 7,
    DMA_SRC_WIRE_BYTES = 296,
    DMA_SRC_MACHINE_BYTES = 40,
};

// Reads PSX_GPU_DMA_MODEL, PSX_CD_DMA_MODEL and PSX_INPUT_ROUTE_DMA_MODEL (dma_init); a value that is
// set and not valid, or set without PSX_INPUT_ROUTE_FILE, ends the process with status 2. Zeroes
// every machine and serves them from the current cycle.
void dma_source_configure(void);
// Model flags: bits 0-1 GPU model, 2 CD model, 3 OTC model, 4 GPU model set, 5 reference GPU runtime.
uint32_t dma_source_model_flags(void);
// 1 when a reference model is active (any of the three switches in force).
int dma_src_active(void);

// 1 while a reference DMA machine holds the CPU (a block transfer halts it).
int dma_cpu_source_halted(void);
// 1 while any reference DMA machine runs a transfer.
int dma_source_transfer_active(void);
// Bit = channel of each running machine.
uint32_t dma_source_transfer_active_mask(void);
// The running flags of the upload, ll and spu machines; any pointer may be null.
void dma_source_dma_live(int* upload, int* ll, int* spu);
// Copies the live CPU read wait into the published one; returns x.
uint32_t dma_cpu_read_wait_boundary(uint32_t x);

// The 296-byte wire form: the seven machines, both waits and the MDEC clock. The reader accepts
// exactly 296 bytes holding values the machines could have produced, else changes nothing.
uint32_t dma_src_wire_bytes(void);
uint8_t* dma_src_wire_write(uint8_t* buffer);
int dma_src_wire_read(const uint8_t* data, uint32_t size);
// The reader's checks alone: 1 when 296 bytes at `data` would be accepted.
int dma_src_wire_valid(const uint8_t* data);
// Inverts bit 0 of one field ("otc.credit", "wait.live", "mdec.clock" ...); 1 when named.
int dma_src_perturb(const char* name);
// The machine check of restores, against the saved MDEC clock.
int dsm_machine_valid(const DmaSourceMachine* m, uint64_t clock);

// The reference GPU runtime's side: its DMA-write service point while it is on (null: off).
void dma_source_set_reference_gpu(void (*dma_write)(void));
// Serves the edges up to t, then t itself when it is past every machine's service; returns 1 while
// the reference GPU runtime is on. The _exact form serves t alone.
int dma_source_gpu_service_at(uint64_t t);
int dma_source_gpu_service_at_exact(uint64_t t);
// The MDEC reference source's service point: t alone, as the _exact form above.
int dma_source_mdec_service_at_exact(uint64_t t);

// The register file's side (dma.cpp), while a reference model is active.
// Serves the machines up to now before a register write; returns 1 when this call took the guard.
int dma_source_before_write(void);
// After the write: re-evaluates the halts and drops the guard taken before it.
void dma_source_after_write(int took_guard);
// The machine that starts for channel n, by CHCR's sync mode before the write; -1 for none.
int dsm_kick_machine(uint32_t n, uint32_t chcr_before);
// 1 when the channel's machine is running (channel 2: upload or ll).
int dma_source_channel_running(uint32_t n);
// A CHCR write that clears bit 24 while the channel's machine runs: stops it without completion.
void dma_source_stop_channel(uint32_t n);
// Starts machine `machine` on its channel (the channel start hands it over).
void dma_source_kick(int machine);
// Edge service up to the current cycle (dma_advance); cycles to the next 128-cycle edge while a
// machine runs, else 0xFFFFFFFF.
void dsm_service_edges(uint64_t now);
uint32_t dma_source_cycles_to_edge(void);

}  // extern "C"
