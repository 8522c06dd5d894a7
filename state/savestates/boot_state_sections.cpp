// The container's section table and the sections the container itself lays out.
#include "state/savestates/boot_state_sections.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "devices/cdrom/cdrom_snapshot.h"
#include "devices/mdec/mdec_snapshot.h"
#include "devices/sio/sio_snapshot.h"
#include "devices/spu/spu.h"
#include "devices/spu/spu_snapshot.h"
#include "gpu/backend.h"
#include "gpu/gpu_snapshot.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/source_gpu.h"
#include "gpu/source_model/source_gpu_model.h"
#include "gpu/vram.h"
#include "runtime/bios/kernel_bless.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/clock_scale.h"
#include "runtime/clock/scheduler.h"
#include "runtime/clock/raster_clock.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/timers_source.h"
#include "runtime/clock/timers_source_snapshot.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/dma/dma_snapshot.h"
#include "runtime/dma/dma_source.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exceptions/interrupts_snapshot.h"
#include "runtime/interpreter/interp_checkpoint.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mmio.h"
#include "runtime/memory/mod_memory.h"
#include "runtime/pst_writer.h"
#include "runtime/trace/fntrace.h"
#include "state/savestates/boot_state.h"
#include "state/savestates/boot_state_vram.h"
#include "state/savestates/mod_snapshot_hooks.h"

namespace {

constexpr uint32_t kScratchpadBytes = 1024;
constexpr uint32_t kTimerBytes = 48;
constexpr uint32_t kClockScaleBytes = 12;
// Deadlines are the cycle count plus a delay in 64 bits: a count from here up would overflow them
// (about 8,600 years of guest time).
constexpr uint64_t kCycleCountLimit = 1ull << 63;

template <uint32_t N>
uint32_t fixed_bytes() {
    return N;
}
template <uint32_t N>
int fixed_shape(uint32_t size) {
    return size == N;
}

// 1 CPU state.
int cpu_write(uint8_t* out, uint32_t, const CPUState* cpu, int) {
    cpu_state_wire_write(cpu, out);
    return 1;
}
int cpu_validate(const uint8_t* data, uint32_t size, const BootStateLoadView*) {
    CPUState scratch;
    std::memset(&scratch, 0, sizeof scratch);
    return cpu_state_wire_read(data, size, &scratch);
}
void cpu_apply(const uint8_t* data, uint32_t size, BootStateApplyContext* c) {
    cpu_state_wire_read(data, size, c->cpu);
    gte_precision_timeline_invalidate();
}

// 2 main RAM.
uint32_t ram_bytes() { return memory_get_ram_bytes(); }
int ram_write(uint8_t* out, uint32_t size, const CPUState*, int) {
    std::memcpy(out, memory_get_ram_ptr(), size);
    return 1;
}
int ram_shape(uint32_t size) { return size == memory_get_ram_bytes(); }
void ram_apply(const uint8_t* data, uint32_t size, BootStateApplyContext*) {
    std::memcpy(memory_get_ram_ptr(), data, size);
    memory_note_ram_rewritten();
    psx_kernel_bless_note_range(0, size);
}

// 24 high-level scheduler: its check reads the guest's thread table in the state's own RAM.
int scheduler_write(uint8_t* out, uint32_t size, const CPUState*, int) {
    psx_scheduler_snapshot_write(out, size);
    return 1;
}
int scheduler_validate(const uint8_t* data, uint32_t size, const BootStateLoadView* view) {
    return psx_scheduler_snapshot_validate(data, size, view->data[BS_SEC_RAM]);
}
void scheduler_apply(const uint8_t* data, uint32_t size, BootStateApplyContext* c) {
    psx_scheduler_snapshot_read(data, size, c->cpu);
}

// 26 memory control registers.
int memctl_write(uint8_t* out, uint32_t, const CPUState*, int) {
    memory_control_snapshot_write(out);
    return 1;
}
int memctl_shape(uint32_t size) { return size == memory_control_snapshot_bytes(); }
void memctl_apply(const uint8_t* data, uint32_t size, BootStateApplyContext*) {
    memory_control_snapshot_read(data, size);
}

// 3 scratchpad.
int spad_write(uint8_t* out, uint32_t size, const CPUState*, int) {
    std::memcpy(out, memory_get_scratchpad_ptr(), size);
    return 1;
}
void spad_apply(const uint8_t* data, uint32_t size, BootStateApplyContext*) {
    std::memcpy(memory_get_scratchpad_ptr(), data, size);
}

// 4 interrupt controller: I_STAT, I_MASK, cycles since the vertical blank (absent in the 8-byte form).
int irq_write(uint8_t* out, uint32_t, const CPUState*, int) {
    pst_store_u32(out, i_stat);
    pst_store_u32(out + 4, i_mask);
    pst_store_u32(out + 8, interrupts_get_cycles_since_vblank());
    return 1;
}
int irq_shape(uint32_t size) { return size == 12 || size == 8; }
void irq_apply(const uint8_t* data, uint32_t size, BootStateApplyContext* c) {
    i_stat = pst_load_u32(data);
    i_mask = pst_load_u32(data + 4);
    c->cycles_since_vblank = size == 12 ? pst_load_u32(data + 8) : 0;
}

// 5 root counters, in the order timers_get_snapshot yields them.
int timers_write(uint8_t* out, uint32_t, const CPUState*, int) {
    uint16_t counts[3], targets[3];
    uint32_t modes[3], first[3], second[3];
    timers_get_snapshot(counts, modes, targets, first, second);
    for (int i = 0; i < 3; ++i) {
        pst_store_u16(out + 2 * i, counts[i]);
        pst_store_u32(out + 6 + 4 * i, modes[i]);
        pst_store_u16(out + 18 + 2 * i, targets[i]);
        pst_store_u32(out + 24 + 4 * i, first[i]);
        pst_store_u32(out + 36 + 4 * i, second[i]);
    }
    return 1;
}
void timers_apply(const uint8_t* data, uint32_t, BootStateApplyContext*) {
    uint16_t counts[3], targets[3];
    uint32_t modes[3], first[3], second[3];
    for (int i = 0; i < 3; ++i) {
        counts[i] = pst_load_u16(data + 2 * i);
        modes[i] = pst_load_u32(data + 6 + 4 * i);
        targets[i] = pst_load_u16(data + 18 + 2 * i);
        first[i] = pst_load_u32(data + 24 + 4 * i);
        second[i] = pst_load_u32(data + 36 + 4 * i);
    }
    timers_set_snapshot(counts, modes, targets, first, second);
}

// 6 guest cycle count (the save flushed the open batch first).
int cycles_write(uint8_t* out, uint32_t, const CPUState*, int) {
    pst_store_u64(out, psx_get_cycle_count());
    return 1;
}
int cycles_validate(const uint8_t* data, uint32_t, const BootStateLoadView*) {
    return pst_load_u64(data) < kCycleCountLimit;
}
void cycles_apply(const uint8_t* data, uint32_t, BootStateApplyContext*) {
    psx_cycle_count = pst_load_u64(data);
    g_psx_cyc_batch = 0;
    g_psx_gcs_frac = 0;
}

// A device section of the four-operation convention: size, write, validate, read.
#define DEVICE_SECTION_OPS(prefix)                                                                   \
    uint32_t prefix##_bytes_op() { return prefix##_snapshot_bytes(); }                               \
    int prefix##_write_op(uint8_t* out, uint32_t, const CPUState*, int) {                            \
        prefix##_snapshot_write(out);                                                                \
        return 1;                                                                                    \
    }                                                                                                \
    int prefix##_validate_op(const uint8_t* data, uint32_t size, const BootStateLoadView*) {         \
        return prefix##_snapshot_validate(data, size);                                               \
    }                                                                                                \
    void prefix##_apply_op(const uint8_t* data, uint32_t size, BootStateApplyContext*) {             \
        prefix##_snapshot_read(data, size);                                                          \
    }

int any_size(uint32_t) { return 1; }

// 7 GPU, 12 DMA.
DEVICE_SECTION_OPS(gpu)
DEVICE_SECTION_OPS(dma)
int gpu_shape(uint32_t size) { return size == gpu_snapshot_bytes(); }
int dma_shape(uint32_t size) { return size == dma_snapshot_bytes(); }

// 11 CD-ROM drive: older layouts are read too, so any size goes to its own check. Its deadlines
// count from the restored cycle (section 6 is applied first).
DEVICE_SECTION_OPS(cdrom)
void cdrom_apply_resync(const uint8_t* data, uint32_t size, BootStateApplyContext* c) {
    cdrom_apply_op(data, size, c);
    cdrom_resync_deadlines_after_restore();
}

// 9 SPU registers, voices and globals; 21 its CD-audio ring; 15 MDEC; 13 serial port.
DEVICE_SECTION_OPS(spu)
DEVICE_SECTION_OPS(spu_cd)
DEVICE_SECTION_OPS(mdec)
DEVICE_SECTION_OPS(sio)
int spu_shape(uint32_t size) { return spu_snapshot_len_ok(size); }
int spu_cd_shape(uint32_t size) { return size >= 4 && size % 4 == 0; }
int sio_shape(uint32_t size) { return sio_snapshot_shape_ok(size); }

// 31 interrupt timing. Its reader checks the fields as it applies them, so the check applies the
// candidate and then puts the running record back: nothing changes either way.
int timing_write(uint8_t* out, uint32_t, const CPUState*, int) { return interrupts_timing_wire_write(out) != nullptr; }
int timing_validate(const uint8_t* data, uint32_t size, const BootStateLoadView* view) {
    if (!interrupts_timing_wire_fits_cycle(data, size, pst_load_u64(view->data[BS_SEC_CYCLES]))) return 0;
    uint8_t running[INTERRUPTS_TIMING_WIRE_BYTES];
    interrupts_timing_wire_write(running);
    if (interrupts_timing_wire_read(data, size) == nullptr) return 0;
    interrupts_timing_wire_read(running, sizeof running);
    return 1;
}
void timing_apply(const uint8_t* data, uint32_t size, BootStateApplyContext*) { interrupts_timing_wire_read(data, size); }

// 27 raster clocks: the interrupt clock's record, then the reference GPU model's CPU-facing and
// draw rasters. The model's half is only checked and applied while the model runs: with the
// raster clock alone it holds the model's unused zero records.
constexpr uint32_t kRasterRecordBytes = 80;
constexpr uint32_t kRasterSectionBytes = 240;
int raster_write(uint8_t* out, uint32_t, const CPUState*, int) {
    interrupts_raster_wire_write(out);
    source_gpu_raster_wire_write(out + kRasterRecordBytes);
    return 1;
}
int raster_validate(const uint8_t* data, uint32_t, const BootStateLoadView*) {
    RasterState record;
    if (!input_route_raster_record_read(data, &record)) return 0;
    if (!source_gpu_runtime_active()) return 1;
    return input_route_raster_record_read(data + kRasterRecordBytes, &record) &&
           input_route_raster_record_read(data + 2 * kRasterRecordBytes, &record);
}
void raster_apply(const uint8_t* data, uint32_t, BootStateApplyContext*) {
    interrupts_raster_wire_read(data, kRasterRecordBytes);
    if (source_gpu_runtime_active()) source_gpu_raster_wire_read(data + kRasterRecordBytes, 2 * kRasterRecordBytes);
}

// 28 reference GPU service state; its CPU-facing raster (section 27) stands at its service cycle.
constexpr uint32_t kServiceBytes = 384;
int service_write(uint8_t* out, uint32_t, const CPUState*, int) {
    source_gpu_service_wire_write(out);
    return 1;
}
int service_validate(const uint8_t* data, uint32_t size, const BootStateLoadView* view) {
    SourceGpuService service;
    RasterState raster;
    const uint8_t* rasters = view->data[BS_SEC_RASTER];
    if (!source_gpu_service_parse(data, size, &service) || rasters == nullptr) return 0;
    if (!input_route_raster_record_read(rasters + kRasterRecordBytes, &raster)) return 0;
    return raster.cycle == service.service_cycle;
}
void service_apply(const uint8_t* data, uint32_t size, BootStateApplyContext*) {
    source_gpu_service_wire_read(data, size);
    source_gpu_runtime_rederive_returns();
}

// 29 reference root counters. Their reader checks the fields as it applies them, so the check
// applies the candidate and then puts the running record back.
int timers_source_write(uint8_t* out, uint32_t, const CPUState*, int) { return timers_source_wire_write(out) != nullptr; }
int timers_source_validate(const uint8_t* data, uint32_t size, const BootStateLoadView*) {
    uint8_t running[TIMERS_SOURCE_WIRE_BYTES];
    timers_source_wire_write(running);
    if (timers_source_wire_read(data, size) == nullptr) return 0;
    timers_source_wire_read(running, sizeof running);
    return 1;
}
void timers_source_apply(const uint8_t* data, uint32_t size, BootStateApplyContext*) {
    timers_source_wire_read(data, size);
}

// 30 reference DMA machines, in the wire form's size.
uint32_t dma_source_bytes() { return dma_src_wire_bytes(); }
int dma_source_shape(uint32_t size) { return size == dma_src_wire_bytes(); }
int dma_source_write(uint8_t* out, uint32_t, const CPUState*, int) { return dma_src_wire_write(out) != nullptr; }
int dma_source_validate(const uint8_t* data, uint32_t, const BootStateLoadView*) { return dma_src_wire_valid(data); }
void dma_source_apply(const uint8_t* data, uint32_t size, BootStateApplyContext*) { dma_src_wire_read(data, size); }

// 8 VRAM.
int vram_write(uint8_t* out, uint32_t, const CPUState*, int raw_in_place) {
    return boot_state_vram_capture(out, raw_in_place);
}
void vram_apply(const uint8_t* data, uint32_t, BootStateApplyContext*) { boot_state_vram_restore(data); }

// 10 SPU RAM.
uint32_t spuram_bytes() { return spu_get_ram_bytes(); }
int spuram_write(uint8_t* out, uint32_t size, const CPUState*, int) {
    std::memcpy(out, spu_get_ram_ptr(), size);
    return 1;
}
int spuram_shape(uint32_t size) { return size == spu_get_ram_bytes(); }
void spuram_apply(const uint8_t* data, uint32_t size, BootStateApplyContext*) {
    std::memcpy(spu_get_ram_ptr(), data, size);
}

// 16 instruction cache.
uint32_t icache_bytes() { return psx_icache_snapshot_bytes(); }
int icache_write(uint8_t* out, uint32_t, const CPUState*, int) {
    psx_icache_snapshot_write(out);
    return 1;
}
int icache_shape(uint32_t size) {
    return size == PSX_ICACHE_SNAPSHOT_TAGS_BYTES || size == PSX_ICACHE_SNAPSHOT_BYTES;
}
int icache_validate(const uint8_t* data, uint32_t size, const BootStateLoadView*) {
    return psx_icache_snapshot_validate(data, size);
}
void icache_apply(const uint8_t* data, uint32_t size, BootStateApplyContext*) { psx_icache_snapshot_read(data, size); }

// 14 dirty-RAM bitmap: the coherence's page bitmap words.
uint32_t dirty_bytes() { return 4 * dirty_ram_get_bitmap_word_count(); }
int dirty_write(uint8_t* out, uint32_t size, const CPUState*, int) {
    for (uint32_t i = 0; i < size / 4; ++i) pst_store_u32(out + 4 * i, dirty_ram_get_bitmap_word(i));
    return 1;
}
int dirty_shape(uint32_t size) { return size % 4 == 0; }
void dirty_apply(const uint8_t* data, uint32_t size, BootStateApplyContext*) {
    const uint32_t count = std::min(size / 4, dirty_ram_get_bitmap_word_count());
    std::vector<uint32_t> words(count);
    for (uint32_t i = 0; i < count; ++i) words[i] = pst_load_u32(data + 4 * i);
    dirty_ram_set_bitmap_words(words.data(), count);
}

// 17 mod memory, present while a mod window is in use.
int mod_memory_present() { return psx_mod_memory_snapshot_bytes() != 0; }
int mod_memory_write(uint8_t* out, uint32_t, const CPUState*, int) {
    psx_mod_memory_snapshot_write(out);
    return 1;
}
int mod_memory_validate(const uint8_t* data, uint32_t size, const BootStateLoadView*) {
    return psx_mod_memory_snapshot_validate(data, size);
}
int mod_memory_prepare(const uint8_t*, uint32_t) { return psx_mod_memory_snapshot_prepare(); }
void mod_memory_apply(const uint8_t* data, uint32_t size, BootStateApplyContext*) {
    psx_mod_memory_snapshot_read(data, size);
}

// 18 game-started flag.
int started_write(uint8_t* out, uint32_t, const CPUState*, int) {
    pst_store_u32(out, fntrace_is_game_started() ? 1u : 0u);
    return 1;
}
int started_validate(const uint8_t* data, uint32_t, const BootStateLoadView*) {
    return data[0] <= 1 && data[1] == 0 && data[2] == 0 && data[3] == 0;
}
void started_apply(const uint8_t* data, uint32_t, BootStateApplyContext* c) { c->game_started = data[0]; }

// 19 guest clock scale, present exactly when the configured scale is not 1.
int clock_scale_present() { return psx_guest_cycle_scale_config() != 1; }
int clock_scale_write(uint8_t* out, uint32_t, const CPUState*, int) {
    uint32_t record[3];
    psx_guest_cycle_scale_snapshot(record);
    for (int i = 0; i < 3; ++i) pst_store_u32(out + 4 * i, record[i]);
    return 1;
}
void clock_scale_apply(const uint8_t* data, uint32_t, BootStateApplyContext*) {
    uint32_t record[3];
    for (int i = 0; i < 3; ++i) record[i] = pst_load_u32(data + 4 * i);
    psx_guest_cycle_scale_restore(record);
}

// 22 mod snapshot: the blob the save captured beforehand; read after everything else is restored.
int mod_snapshot_present() { return boot_state_staged_mod_snapshot(nullptr) != nullptr; }
uint32_t mod_snapshot_bytes() {
    size_t size = 0;
    boot_state_staged_mod_snapshot(&size);
    return uint32_t(size);
}
int mod_snapshot_write(uint8_t* out, uint32_t size, const CPUState*, int) {
    size_t staged = 0;
    const uint8_t* blob = boot_state_staged_mod_snapshot(&staged);
    if (blob == nullptr || staged != size) return 0;
    std::memcpy(out, blob, size);
    return 1;
}
int mod_snapshot_shape(uint32_t size) { return size > 3; }
int mod_snapshot_validate(const uint8_t* data, uint32_t size, const BootStateLoadView*) {
    return state_mod_snapshot_validate(data, size);
}
void mod_snapshot_apply(const uint8_t*, uint32_t, BootStateApplyContext*) {}

// 23 interpreter checkpoint: where interpreted code stood inside an interrupt check, if it did.
int checkpoint_write(uint8_t* out, uint32_t size, const CPUState*, int) {
    dirty_ram_checkpoint_write(out, size);
    return 1;
}
int checkpoint_validate(const uint8_t* data, uint32_t size, const BootStateLoadView*) {
    return dirty_ram_checkpoint_validate(data, size);
}
void checkpoint_apply(const uint8_t* data, uint32_t size, BootStateApplyContext*) {
    dirty_ram_checkpoint_read(data, size);
}

const BootStateSection kSections[] = {
    {BS_SEC_CPU, nullptr, fixed_bytes<BOOT_STATE_CPU_WIRE_BYTES>, cpu_write, fixed_shape<BOOT_STATE_CPU_WIRE_BYTES>,
     cpu_validate, nullptr, cpu_apply},
    {BS_SEC_RAM, nullptr, ram_bytes, ram_write, ram_shape, nullptr, nullptr, ram_apply},
    {BS_SEC_INTERP_CHECKPOINT, nullptr, fixed_bytes<kDirtyRamCheckpointBytes>, checkpoint_write,
     fixed_shape<kDirtyRamCheckpointBytes>, checkpoint_validate, nullptr, checkpoint_apply},
    {BS_SEC_SCHEDULER, nullptr, fixed_bytes<PSX_SCHEDULER_SNAPSHOT_BYTES>, scheduler_write,
     fixed_shape<PSX_SCHEDULER_SNAPSHOT_BYTES>, scheduler_validate, nullptr, scheduler_apply},
    {BS_SEC_MEMORY_CONTROL, nullptr, memory_control_snapshot_bytes, memctl_write, memctl_shape, nullptr, nullptr, memctl_apply},
    {BS_SEC_SCRATCHPAD, nullptr, fixed_bytes<kScratchpadBytes>, spad_write, fixed_shape<kScratchpadBytes>, nullptr, nullptr, spad_apply},
    {BS_SEC_MOD_MEMORY, mod_memory_present, psx_mod_memory_snapshot_bytes, mod_memory_write, any_size,
     mod_memory_validate, mod_memory_prepare, mod_memory_apply},
    {BS_SEC_INTERRUPTS, nullptr, fixed_bytes<12>, irq_write, irq_shape, nullptr, nullptr, irq_apply},
    {BS_SEC_TIMERS, nullptr, fixed_bytes<kTimerBytes>, timers_write, fixed_shape<kTimerBytes>, nullptr, nullptr, timers_apply},
    {BS_SEC_CYCLES, nullptr, fixed_bytes<8>, cycles_write, fixed_shape<8>, cycles_validate, nullptr, cycles_apply},
    {BS_SEC_GPU, nullptr, gpu_bytes_op, gpu_write_op, gpu_shape, gpu_validate_op, nullptr, gpu_apply_op},
    {BS_SEC_VRAM, nullptr, fixed_bytes<GPU_VRAM_BYTES>, vram_write, fixed_shape<GPU_VRAM_BYTES>, nullptr, nullptr, vram_apply},
    {BS_SEC_SPU, nullptr, spu_bytes_op, spu_write_op, spu_shape, spu_validate_op, nullptr, spu_apply_op},
    {BS_SEC_SPU_RAM, nullptr, spuram_bytes, spuram_write, spuram_shape, nullptr, nullptr, spuram_apply},
    {BS_SEC_CDROM, nullptr, cdrom_bytes_op, cdrom_write_op, any_size, cdrom_validate_op, nullptr, cdrom_apply_resync},
    {BS_SEC_DMA, nullptr, dma_bytes_op, dma_write_op, dma_shape, dma_validate_op, nullptr, dma_apply_op},
    {BS_SEC_SIO, nullptr, sio_bytes_op, sio_write_op, sio_shape, sio_validate_op, nullptr, sio_apply_op},
    {BS_SEC_MDEC, nullptr, mdec_bytes_op, mdec_write_op, any_size, mdec_validate_op, mdec_snapshot_prepare,
     mdec_apply_op},
    {BS_SEC_ICACHE, nullptr, icache_bytes, icache_write, icache_shape, icache_validate, nullptr, icache_apply},
    {BS_SEC_DIRTY_BITMAP, nullptr, dirty_bytes, dirty_write, dirty_shape, nullptr, nullptr, dirty_apply},
    {BS_SEC_GAME_STARTED, nullptr, fixed_bytes<4>, started_write, fixed_shape<4>, started_validate, nullptr, started_apply},
    {BS_SEC_SPU_CD, nullptr, spu_cd_bytes_op, spu_cd_write_op, spu_cd_shape, spu_cd_validate_op, nullptr,
     spu_cd_apply_op},
    {BS_SEC_CLOCK_SCALE, clock_scale_present, fixed_bytes<kClockScaleBytes>, clock_scale_write,
     fixed_shape<kClockScaleBytes>, nullptr, nullptr, clock_scale_apply},
    {BS_SEC_RASTER, boot_state_raster_section_active, fixed_bytes<kRasterSectionBytes>, raster_write,
     fixed_shape<kRasterSectionBytes>, raster_validate, nullptr, raster_apply},
    {BS_SEC_SOURCE_GPU, source_gpu_runtime_active, fixed_bytes<kServiceBytes>, service_write, fixed_shape<kServiceBytes>,
     service_validate, nullptr, service_apply},
    {BS_SEC_SOURCE_TIMERS, timers_source_active, fixed_bytes<TIMERS_SOURCE_WIRE_BYTES>, timers_source_write,
     fixed_shape<TIMERS_SOURCE_WIRE_BYTES>, timers_source_validate, nullptr, timers_source_apply},
    {BS_SEC_SOURCE_DMA, dma_src_active, dma_source_bytes, dma_source_write, dma_source_shape, dma_source_validate,
     nullptr, dma_source_apply},
    {BS_SEC_INTERRUPT_TIMING, nullptr, fixed_bytes<INTERRUPTS_TIMING_WIRE_BYTES>, timing_write,
     fixed_shape<INTERRUPTS_TIMING_WIRE_BYTES>, timing_validate, nullptr, timing_apply},
    {BS_SEC_MOD_SNAPSHOT, mod_snapshot_present, mod_snapshot_bytes, mod_snapshot_write, mod_snapshot_shape,
     mod_snapshot_validate, nullptr, mod_snapshot_apply},
};

const uint32_t kApplyOrder[] = {1, 23, 2, 24, 18, 26, 3, 17, 4, 5, 6, 19, 7, 8, 9, 21,
                                10, 11, 12, 13, 15, 16, 14, 27, 28, 29, 30, 31};

}  // namespace

const BootStateSection* boot_state_sections(uint32_t* count) {
    *count = uint32_t(sizeof kSections / sizeof kSections[0]);
    return kSections;
}

const BootStateSection* boot_state_section_by_id(uint32_t id) {
    for (const BootStateSection& s : kSections) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

const uint32_t* boot_state_apply_order(uint32_t* count) {
    *count = uint32_t(sizeof kApplyOrder / sizeof kApplyOrder[0]);
    return kApplyOrder;
}
