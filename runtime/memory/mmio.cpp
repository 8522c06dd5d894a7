// Memory-mapped I/O dispatch (0x1F801000..0x1F803FFF) and the memory-control registers.
#include "runtime/memory/mmio.h"

#include "runtime/clock/clock.h"
#include "runtime/clock/clock_inline.h"
#include "runtime/clock/timers.h"
#include "runtime/device_service.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exec_state.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mmio_inline.h"

extern "C" {
uint64_t g_mmio_access_count = 0;
uint64_t g_shadow_mmio_hits = 0;
uint64_t g_io_openbus_reads = 0;
uint64_t g_io_openbus_writes = 0;
uint32_t g_mmio_last_load_address = 0;
uint32_t g_mmio_last_load_width = 0;
uint32_t g_mmio_last_load_answer = 0;
}

const PsxCdromHooks* const mmio_inline::cdrom_hooks = psx_devices_cdrom();

static uint32_t s_memctrl[16];
static uint32_t s_ram_size_reg = 0;
static PsxRenderPassReadFilter s_rp_filter = nullptr;
static PsxGp0SourceKeyHook s_gp0_key_hook = nullptr;

enum : uint32_t { GP0_PORT = 0x1F801810u, GPUSTAT_PORT = 0x1F801814u };

static inline bool in_range(uint32_t p, uint32_t lo, uint32_t hi) { return p >= lo && p <= hi; }

static inline uint32_t open_read(void) {
    ++g_io_openbus_reads;
    return 0;
}

static inline void open_write(void) { ++g_io_openbus_writes; }

static inline void mmio_count(void) {
    ++g_mmio_access_count;
    g_shadow_mmio_hits += static_cast<uint64_t>(static_cast<int64_t>(g_shadow_mmio_watch));
}

// Registers whose answer or effect depends on a device's time (GPU, MDEC, DMA, root counters,
// I_STAT, serial ports, SPU): their devices are brought to the present before every access. The
// GPU's come first: a VRAM read-back loads GPUREAD once a word.
static inline bool reaches_timed_device(uint32_t p) {
    return in_range(p, 0x1F801810u, 0x1F801827u) || in_range(p, 0x1F801080u, 0x1F80112Fu) ||
           in_range(p, 0x1F801070u, 0x1F801073u) || in_range(p, 0x1F801040u, 0x1F80105Fu) ||
           in_range(p, 0x1F801C00u, 0x1F801FFFu);
}

static inline bool is_cdrom(uint32_t p) { return in_range(p, 0x1F801800u, 0x1F80180Fu); }

// A GPUREAD load that changes nothing but the GPU's read-back cursor (no transfer open, or not its
// last word).
static inline bool gpuread_moves_only_cursor(uint32_t p, uint32_t width) {
    if (p != GP0_PORT || width != 4) return false;
    const PsxGpuHooks* gpu = psx_devices_gpu();
    return gpu->gpuread_moves_only_cursor != nullptr && gpu->gpuread_moves_only_cursor() != 0;
}

// Loads common to all widths: render-pass filter, device sync, counting. False = refused.
// The CD-ROM's registers change only at its events (status polling is the hot case), memory
// control, RAM_SIZE, I_MASK and the unanswered addresses at none, and a GPUREAD load that only
// moves the read-back cursor touches no timed state: those loads sync only when a device event is due.
static inline __attribute__((always_inline)) bool mmio_load_begin(uint32_t p, uint32_t width) {
    if (g_psx_render_pass_active != 0 && s_rp_filter != nullptr && s_rp_filter(p, width) == 0) return false;
    if (is_cdrom(p) || !reaches_timed_device(p) || gpuread_moves_only_cursor(p, width)) {
        clock_inline::mmio_sync_event_driven();
    } else {
        psx_devices_mmio_sync();
    }
    mmio_count();
    return true;
}

// A store reaches a device when its register is one of a timed device, the CD-ROM's or I_MASK
// (which decides whether a pending interrupt is taken).
static inline bool store_reaches_device(uint32_t p) {
    return is_cdrom(p) || in_range(p, 0x1F801074u, 0x1F801077u) || reaches_timed_device(p);
}

static inline void mmio_store_begin(uint32_t p) {
    if (store_reaches_device(p)) {
        psx_devices_mmio_sync();
    } else {
        clock_inline::mmio_sync_event_driven();
    }
    mmio_count();
}

// A store can create a device event (a counter mode, a DMA start): place the next service
// after it, or the event would be seen up to a whole service gap late.
static inline void mmio_store_end(uint32_t p) {
    if (g_psx_guest_time_frozen == 0 && store_reaches_device(p)) psx_devices_recompute_deadline();
}

static uint32_t sio_load(uint32_t p) {
    const PsxSioHooks* sio = psx_devices_sio();
    return sio->read != nullptr ? sio->read(p) : open_read();
}

static void sio_store(uint32_t p, uint32_t v) {
    const PsxSioHooks* sio = psx_devices_sio();
    if (sio->write != nullptr) {
        sio->write(p, v);
    } else {
        open_write();
    }
}

static uint32_t dma_load(uint32_t p) {
    const PsxDmaHooks* dma = psx_devices_dma();
    return dma->read != nullptr ? dma->read(p) : open_read();
}

static uint32_t cdrom_load(uint32_t p) {
    const PsxCdromHooks* cd = mmio_inline::cdrom_hooks;
    return cd->read != nullptr ? (cd->read(p & 0x1F801803u) & 0xFFu) : open_read();
}

static void cdrom_store(uint32_t p, uint32_t v) {
    const PsxCdromHooks* cd = mmio_inline::cdrom_hooks;
    if (cd->write != nullptr) {
        cd->write(p & 0x1F801803u, v);
    } else {
        open_write();
    }
}

static uint32_t mdec_load(uint32_t p) {
    const PsxMdecHooks* mdec = psx_devices_mdec();
    return mdec->read != nullptr ? mdec->read(p) : open_read();
}

static uint32_t spu_load(uint32_t p) {
    const PsxSpuHooks* spu = psx_devices_spu();
    return spu->read != nullptr ? spu->read(p) : open_read();
}

static void spu_store(uint32_t p, uint32_t v) {
    const PsxSpuHooks* spu = psx_devices_spu();
    if (spu->write != nullptr) {
        spu->write(p, v);
    } else {
        open_write();
    }
}

// MDEC registers are 32 bits wide: narrow stores merge into the current read value.
static void mdec_store_merged(uint32_t p, uint32_t v, uint32_t lane_mask, uint32_t shift) {
    const PsxMdecHooks* mdec = psx_devices_mdec();
    if (mdec->read == nullptr || mdec->write == nullptr) {
        open_write();
        return;
    }
    uint32_t a = p & 0x1F801824u;
    uint32_t m = mdec->read(a);
    mdec->write(a, (m & ~(lane_mask << shift)) | (v << shift));
}

static void gp0_store(uint32_t v) {
    const PsxGpuHooks* gpu = psx_devices_gpu();
    if (gpu->write_gp0 == nullptr) {
        open_write();
        return;
    }
    uint32_t key = s_gp0_key_hook != nullptr ? s_gp0_key_hook() : 0;
    if (gpu->set_gp0_source != nullptr) gpu->set_gp0_source(key != 0 ? key : GP0_PORT);
    gpu->write_gp0(v);
}

static uint32_t mmio_decode_read32(uint32_t p) {
    if (in_range(p, 0x1F801000u, 0x1F80103Fu)) return s_memctrl[(p & 0x3Cu) >> 2];
    if (in_range(p, 0x1F801040u, 0x1F80105Fu)) return sio_load(p);
    if (in_range(p, 0x1F801060u, 0x1F801063u)) return s_ram_size_reg;
    if (in_range(p, 0x1F801070u, 0x1F801073u)) return interrupt_read_stat();
    if (in_range(p, 0x1F801074u, 0x1F801077u)) return i_mask;
    if (in_range(p, 0x1F801080u, 0x1F8010FFu)) return dma_load(p);
    if (in_range(p, 0x1F801100u, 0x1F80112Fu)) return timers_read(p);
    if (in_range(p, 0x1F801800u, 0x1F80180Fu)) return cdrom_load(p);
    if (p == GP0_PORT) {
        const PsxGpuHooks* gpu = psx_devices_gpu();
        return gpu->read_gpuread != nullptr ? gpu->read_gpuread() : open_read();
    }
    if (p == GPUSTAT_PORT) {
        const PsxGpuHooks* gpu = psx_devices_gpu();
        return gpu->read_gpustat != nullptr ? gpu->read_gpustat() : open_read();
    }
    if (p == 0x1F801820u || p == 0x1F801824u) return mdec_load(p);
    if (in_range(p, 0x1F801C00u, 0x1F801FFFu)) return spu_load(p);
    if (in_range(p, 0x1F802000u, 0x1F802FFFu)) return 0;
    return open_read();
}

static uint32_t mmio_decode_read16(uint32_t p) {
    uint32_t s = (p & 2u) * 8u;
    if (in_range(p, 0x1F801000u, 0x1F80103Fu)) return s_memctrl[(p & 0x3Cu) >> 2] >> s;
    if (in_range(p, 0x1F801040u, 0x1F80105Fu)) return sio_load(p);
    if (in_range(p, 0x1F801060u, 0x1F801063u)) return s_ram_size_reg >> s;
    if (in_range(p, 0x1F801070u, 0x1F801073u)) return interrupt_read_stat() >> s;
    if (in_range(p, 0x1F801074u, 0x1F801077u)) return i_mask >> s;
    if (in_range(p, 0x1F801080u, 0x1F8010FFu)) return dma_load(p & 0x1F8010FCu) >> s;
    if (in_range(p, 0x1F801100u, 0x1F80112Fu)) return timers_read(p);
    if (in_range(p, 0x1F801820u, 0x1F801827u)) return mdec_load(p & 0x1F801824u) >> s;
    if (in_range(p, 0x1F801C00u, 0x1F801FFFu)) return spu_load(p);
    return open_read();
}

static uint32_t mmio_decode_read8(uint32_t p) {
    // First: CD-ROM status polling is the hot byte load.
    if (is_cdrom(p)) return cdrom_load(p);
    uint32_t s = (p & 3u) * 8u;
    if (in_range(p, 0x1F801000u, 0x1F80103Fu)) return s_memctrl[(p & 0x3Cu) >> 2] >> s;
    // The serial port answers a byte load with the low byte of its word, whatever the lane.
    if (in_range(p, 0x1F801040u, 0x1F80104Fu)) return sio_load(p & ~3u);
    if (in_range(p, 0x1F801060u, 0x1F801063u)) return s_ram_size_reg >> s;
    if (in_range(p, 0x1F801070u, 0x1F801073u)) return interrupt_read_stat() >> s;
    if (in_range(p, 0x1F801074u, 0x1F801077u)) return i_mask >> s;
    if (in_range(p, 0x1F801080u, 0x1F8010FFu)) return dma_load(p & 0x1F8010FCu) >> s;
    if (in_range(p, 0x1F801820u, 0x1F801827u)) return mdec_load(p & 0x1F801824u) >> s;
    if (in_range(p, 0x1F802000u, 0x1F802FFFu)) return 0;
    return open_read();
}

static inline uint32_t note_load(uint32_t address, uint32_t width, uint32_t answer) {
    g_mmio_last_load_address = address;
    g_mmio_last_load_width = width;
    g_mmio_last_load_answer = answer;
    return answer;
}

extern "C" uint32_t mmio_read32(uint32_t address) {
    if (!mmio_load_begin(address, 4)) return 0;
    return note_load(address, 4, mmio_decode_read32(address));
}

extern "C" uint32_t mmio_read16(uint32_t address) {
    if (!mmio_load_begin(address, 2)) return 0;
    return note_load(address, 2, mmio_decode_read16(address) & 0xFFFFu);
}

extern "C" uint32_t mmio_read8(uint32_t address) {
    if (!mmio_load_begin(address, 1)) return 0;
    return note_load(address, 1, mmio_decode_read8(address) & 0xFFu);
}

static inline void lane_merge(uint32_t* reg, uint32_t v, uint32_t lane_mask, uint32_t s) {
    *reg = (*reg & ~(lane_mask << s)) | (v << s);
}

extern "C" void mmio_write32(uint32_t p, uint32_t v) {
    mmio_store_begin(p);
    if (in_range(p, 0x1F801000u, 0x1F80103Fu)) {
        s_memctrl[(p & 0x3Cu) >> 2] = v;
    } else if (in_range(p, 0x1F801040u, 0x1F80105Fu)) {
        sio_store(p, v);
    } else if (in_range(p, 0x1F801060u, 0x1F801063u)) {
        s_ram_size_reg = v;
    } else if (in_range(p, 0x1F801070u, 0x1F801073u)) {
        interrupt_write_stat_masked(v, 0xFFFFFFFFu);
    } else if (in_range(p, 0x1F801074u, 0x1F801077u)) {
        interrupt_write_mask_masked(v, 0xFFFFFFFFu, 32);
    } else if (in_range(p, 0x1F801080u, 0x1F8010FFu)) {
        const PsxDmaHooks* dma = psx_devices_dma();
        if (dma->write != nullptr) {
            dma->write(p, v);
        } else {
            open_write();
        }
    } else if (in_range(p, 0x1F801100u, 0x1F80112Fu)) {
        timers_write(p, v);
    } else if (in_range(p, 0x1F801800u, 0x1F80180Fu)) {
        cdrom_store(p, v);
    } else if (p == GP0_PORT) {
        gp0_store(v);
    } else if (p == GPUSTAT_PORT) {
        const PsxGpuHooks* gpu = psx_devices_gpu();
        if (gpu->write_gp1 != nullptr) {
            gpu->write_gp1(v);
        } else {
            open_write();
        }
    } else if (p == 0x1F801820u || p == 0x1F801824u) {
        const PsxMdecHooks* mdec = psx_devices_mdec();
        if (mdec->write != nullptr) {
            mdec->write(p, v);
        } else {
            open_write();
        }
    } else if (in_range(p, 0x1F801C00u, 0x1F801FFFu)) {
        spu_store(p, v);
    } else if (!in_range(p, 0x1F802000u, 0x1F802FFFu)) {
        open_write();
    }
    mmio_store_end(p);
}

static void dma_store_masked(uint32_t p, uint32_t v, uint32_t lane_mask, uint32_t s) {
    const PsxDmaHooks* dma = psx_devices_dma();
    if (dma->write_masked != nullptr) {
        dma->write_masked(p & 0x1F8010FCu, v << s, lane_mask << s);
    } else {
        open_write();
    }
}

extern "C" void mmio_write16(uint32_t p, uint32_t value) {
    uint32_t v = value & 0xFFFFu;
    uint32_t s = (p & 2u) * 8u;
    mmio_store_begin(p);
    if (in_range(p, 0x1F801000u, 0x1F80103Fu)) {
        lane_merge(&s_memctrl[(p & 0x3Cu) >> 2], v, 0xFFFFu, s);
    } else if (in_range(p, 0x1F801040u, 0x1F80105Fu)) {
        sio_store(p, v);
    } else if (in_range(p, 0x1F801060u, 0x1F801063u)) {
        lane_merge(&s_ram_size_reg, v, 0xFFFFu, s);
    } else if (in_range(p, 0x1F801070u, 0x1F801073u)) {
        interrupt_write_stat_masked(v << s, 0xFFFFu << s);
    } else if (in_range(p, 0x1F801074u, 0x1F801077u)) {
        interrupt_write_mask_masked(v << s, 0xFFFFu << s, 16);
    } else if (in_range(p, 0x1F801080u, 0x1F8010FFu)) {
        dma_store_masked(p, v, 0xFFFFu, s);
    } else if (in_range(p, 0x1F801100u, 0x1F80112Fu)) {
        timers_write(p, v);
    } else if (in_range(p, 0x1F801820u, 0x1F801827u)) {
        mdec_store_merged(p, v, 0xFFFFu, s);
    } else if (in_range(p, 0x1F801C00u, 0x1F801FFFu)) {
        spu_store(p, v);
    } else {
        open_write();
    }
    mmio_store_end(p);
}

extern "C" void mmio_write8(uint32_t p, uint32_t value) {
    uint32_t v = value & 0xFFu;
    uint32_t s = (p & 3u) * 8u;
    mmio_store_begin(p);
    if (in_range(p, 0x1F801000u, 0x1F80103Fu)) {
        lane_merge(&s_memctrl[(p & 0x3Cu) >> 2], v, 0xFFu, s);
    } else if (in_range(p, 0x1F801040u, 0x1F80105Fu)) {
        sio_store(p & ~3u, v);
    } else if (in_range(p, 0x1F801060u, 0x1F801063u)) {
        lane_merge(&s_ram_size_reg, v, 0xFFu, s);
    } else if (in_range(p, 0x1F801070u, 0x1F801073u)) {
        interrupt_write_stat_masked(v << s, 0xFFu << s);
    } else if (in_range(p, 0x1F801074u, 0x1F801077u)) {
        interrupt_write_mask_masked(v << s, 0xFFu << s, 8);
    } else if (in_range(p, 0x1F801080u, 0x1F8010FFu)) {
        dma_store_masked(p, v, 0xFFu, s);
    } else if (in_range(p, 0x1F801100u, 0x1F80112Fu)) {
        // Root counter registers are 16 bits wide behind a 32-bit port: merge into the read value.
        uint32_t a = p & 0x1F80113Cu;
        uint32_t r = timers_read(a);
        lane_merge(&r, v, 0xFFu, s);
        timers_write(a, r);
    } else if (in_range(p, 0x1F801800u, 0x1F80180Fu)) {
        cdrom_store(p, v);
    } else if (in_range(p, 0x1F801820u, 0x1F801827u)) {
        mdec_store_merged(p, v, 0xFFu, s);
    } else if (!in_range(p, 0x1F802000u, 0x1F802FFFu)) {
        open_write();
    }
    mmio_store_end(p);
}

extern "C" void render_pass_mmio_write(uint32_t address, uint32_t value, uint32_t width) {
    if (width == 2) {
        mmio_write16(address, value & 0xFFFFu);
    } else if (width == 4) {
        mmio_write32(address, value);
    } else {
        mmio_write8(address, value & 0xFFu);
    }
}

extern "C" void memory_control_reset(void) {
    for (uint32_t& w : s_memctrl) w = 0;
    s_ram_size_reg = 0;
}

extern "C" void memory_control_get(uint32_t* record) {
    if (record == nullptr) return;
    for (int i = 0; i < 16; ++i) record[i] = s_memctrl[i];
    record[16] = s_ram_size_reg;
    record[17] = memory_get_cache_control();
}

extern "C" void memory_control_set(const uint32_t* record) {
    if (record == nullptr) return;
    for (int i = 0; i < 16; ++i) s_memctrl[i] = record[i];
    s_ram_size_reg = record[16];
    memory_set_cache_control(record[17]);
}

extern "C" uint32_t memory_control_snapshot_bytes(void) { return MEMORY_CONTROL_SNAPSHOT_BYTES; }

extern "C" void memory_control_snapshot_write(uint8_t* buffer) {
    if (buffer == nullptr) return;
    uint32_t record[MEMORY_CONTROL_WORDS];
    memory_control_get(record);
    for (int i = 0; i < MEMORY_CONTROL_WORDS; ++i) {
        for (int b = 0; b < 4; ++b) buffer[4 * i + b] = static_cast<uint8_t>(record[i] >> (8 * b));
    }
}

extern "C" int memory_control_snapshot_read(const uint8_t* buffer, uint32_t size) {
    if (buffer == nullptr || size != MEMORY_CONTROL_SNAPSHOT_BYTES) return 0;
    uint32_t record[MEMORY_CONTROL_WORDS];
    for (int i = 0; i < MEMORY_CONTROL_WORDS; ++i) {
        const uint8_t* w = buffer + 4 * i;
        record[i] = static_cast<uint32_t>(w[0]) | (static_cast<uint32_t>(w[1]) << 8) |
                    (static_cast<uint32_t>(w[2]) << 16) | (static_cast<uint32_t>(w[3]) << 24);
    }
    memory_control_set(record);
    return 1;
}

extern "C" void psx_mmio_set_render_pass_read_filter(PsxRenderPassReadFilter filter) { s_rp_filter = filter; }
extern "C" void psx_mmio_set_gp0_source_key_hook(PsxGp0SourceKeyHook hook) { s_gp0_key_hook = hook; }

extern "C" const PsxImaskTraceEntry* memory_get_imask_trace(int* next_index, int* total) {
    return interrupts_imask_trace(next_index, total);
}

extern "C" uint32_t memory_get_imask_bit7_set_count(void) { return interrupts_imask_bit7_set_count(); }
extern "C" uint32_t memory_get_imask_bit7_clear_count(void) { return interrupts_imask_bit7_clear_count(); }
