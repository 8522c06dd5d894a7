// Device service: the registered entry points of the devices above the runtime, polled and
// advanced in one fixed order.
#pragma once

#include <cstdint>

extern "C" {

// Every poll answers the cycles to the device's next event: 0 when due, 0xFFFFFFFF when none.
// Polls that take a mask count only events whose interrupt line is set in it.
// A null entry means the device (or that part of it) is absent.
// A register's poll questions, for the poll skip: `poll_steady` answers for how many cycles from the
// devices' time loads of the register, the last of which answered `answer`, keep answering it and
// change nothing but counts that `polls_skipped` brings forward (0xFFFFFFFF: until the next device
// event, which ends it in any case; 0: not promised); `polls_skipped` counts loads that the skip ran
// ahead as made.

struct PsxCdromHooks {
    uint32_t (*read)(uint32_t address);                 // 0x1F801800..3, low byte used
    void (*write)(uint32_t address, uint32_t value);
    uint32_t (*cycles_to_irq)(uint32_t mask);
    void (*advance)(uint32_t cycles);                    // after the count has been raised
    int (*load_in_progress)(void);                       // 1 while a data read is running
    // The ports (byte loads, 0x1F801800..3); `cycles_apart`: the loads' distance, one pass of the loop.
    uint32_t (*poll_steady)(uint32_t address, uint32_t answer, uint32_t cycles_apart);
    void (*polls_skipped)(uint32_t address, uint64_t loads, uint32_t cycles_apart);
};

struct PsxSioHooks {
    uint32_t (*read)(uint32_t address);                 // 0x1F801040..0x1F80105F
    void (*write)(uint32_t address, uint32_t value);
    uint32_t (*cycles_to_irq)(uint32_t mask);
    void (*advance)(uint32_t cycles);
    void (*tick)(uint32_t cycles);                       // called with 0 before every I_STAT read
    void (*card_handoff_on_imask)(uint32_t old_mask, uint32_t new_mask);
    int (*card_protocol_active)(void);
    uint32_t (*get_seq)(void);
    int (*istat_read_inert)(void);                       // 1 while the tick of an I_STAT read changes nothing
    // The port's registers (width 1, 2 or 4); *loads: the most loads the skip may stand for.
    uint32_t (*poll_steady)(uint32_t address, uint32_t width, uint32_t answer, uint64_t* loads);
    void (*polls_skipped)(uint64_t loads);
};

struct PsxSpuHooks {
    uint16_t (*read)(uint32_t address);                 // 0x1F801C00..0x1F801FFF
    void (*write)(uint32_t address, uint32_t value);
    uint16_t (*ctrl_read)(void);
};

struct PsxMdecHooks {
    uint32_t (*read)(uint32_t address);                 // 0x1F801820 or 0x1F801824
    void (*write)(uint32_t address, uint32_t value);
};

struct PsxDmaHooks {
    uint32_t (*read)(uint32_t address);                 // 0x1F801080..0x1F8010FF, word aligned
    void (*write)(uint32_t address, uint32_t value);
    void (*write_masked)(uint32_t address, uint32_t value, uint32_t mask);
    uint32_t (*cycles_to_internal_event)(void);
    uint32_t (*cycles_to_irq)(uint32_t mask);
    uint32_t (*cycles_to_deliverable_irq)(uint32_t mask);
    int (*advance)(uint32_t cycles);
};

struct PsxGpuHooks {
    uint32_t (*read_gpustat)(void);
    uint32_t (*read_gpuread)(void);
    void (*write_gp1)(uint32_t value);
    void (*write_gp0)(uint32_t value);
    void (*set_gp0_source)(uint32_t key);
    void (*vblank_tick)(void);
    uint32_t (*queue_cycles_to_event)(void);
    void (*queue_service)(void);                         // drains the queue up to the present
    uint32_t (*source_runtime_cycles_to_event)(void);    // timed reference GPU model
    void (*source_runtime_advance)(void);
    int (*video_standard_is_pal)(void);
    int (*display_is_interlaced)(void);
    uint32_t (*source_runtime_cycles_to_slice_deadline)(void);  // when the model needs the CPU to stop
    int (*gpuread_moves_only_cursor)(void);  // the next GPUREAD load changes nothing but the read-back cursor
    uint32_t (*gpustat_poll_steady)(uint32_t answer);  // word loads of GPUSTAT
    void (*gpustat_polls_skipped)(uint64_t loads);
};

// Registration, done by each device's initialisation. The record is copied; null unregisters.
void psx_devices_register_cdrom(const PsxCdromHooks* hooks);
void psx_devices_register_sio(const PsxSioHooks* hooks);
void psx_devices_register_spu(const PsxSpuHooks* hooks);
void psx_devices_register_mdec(const PsxMdecHooks* hooks);
void psx_devices_register_dma(const PsxDmaHooks* hooks);
void psx_devices_register_gpu(const PsxGpuHooks* hooks);

// The registered records (all entries null for an absent device); never null.
const PsxCdromHooks* psx_devices_cdrom(void);
const PsxSioHooks* psx_devices_sio(void);
const PsxSpuHooks* psx_devices_spu(void);
const PsxMdecHooks* psx_devices_mdec(void);
const PsxDmaHooks* psx_devices_dma(void);
const PsxGpuHooks* psx_devices_gpu(void);

// Unsigned minimum of the eight polls in their fixed order (vertical blank, root counters,
// CD-ROM, reference GPU model, GPU queue, DMA internal, serial port, SPU sample events).
uint32_t psx_devices_poll_min(void);
// Advances every device by n cycles in the fixed order; the count is already raised by n.
void psx_devices_advance_all(uint32_t cycles);

}  // extern "C"
