// SPU event ring: key on, key off, block ends and interrupts, newest overwriting oldest.
#include "devices/spu/spu_debug.h"
#include "devices/spu/spu_internal.h"
#include "devices/spu/spu_state.h"
#include "runtime/clock/host_frame.h"
#include "runtime/memory/ring_memory.h"

static SpuEvent s_events[SPU_EVENT_RING_CAPACITY];

void spu_event_record(uint8_t kind, uint8_t v, uint32_t addr, uint16_t pitch, uint16_t adsr_lo,
                      uint16_t adsr_hi, uint16_t vol_l, uint16_t vol_r) {
    SpuEvent& e = s_events[g_spu.event_index & (SPU_EVENT_RING_CAPACITY - 1)];
    e = SpuEvent{};
    e.seq = g_spu.event_total;
    e.frame = static_cast<uint32_t>(psx_host_frame_count());
    e.kind = kind;
    e.v = v;
    e.pitch = pitch;
    e.addr = addr;
    e.adsr_lo = adsr_lo;
    e.adsr_hi = adsr_hi;
    e.vol_l = vol_l;
    e.vol_r = vol_r;
    g_spu.event_total += 1;
    g_spu.event_index += 1;
}

void spu_event_voice(uint8_t kind, int v, uint32_t addr) {
    const uint16_t* r = spu_voice_regs(v);
    spu_event_record(kind, static_cast<uint8_t>(v), addr, r[SPU_V_PITCH], r[SPU_V_ADSR_LO], r[SPU_V_ADSR_HI],
                     r[SPU_V_VOL_L], r[SPU_V_VOL_R]);
}

extern "C" void spu_event_reset(void) {
    if (g_spu.event_total != 0) ring_memory_wipe(s_events, sizeof s_events);
    g_spu.event_index = 0;
    g_spu.event_total = 0;
}

extern "C" uint64_t spu_event_total(void) { return g_spu.event_total; }

extern "C" uint32_t spu_event_get(SpuEvent* dest, uint32_t n) {
    if (dest == nullptr || n == 0) return 0;
    uint64_t m = n;
    if (g_spu.event_total < m) m = g_spu.event_total;
    if (m > SPU_EVENT_RING_CAPACITY) m = SPU_EVENT_RING_CAPACITY;
    const uint32_t start = (g_spu.event_index - static_cast<uint32_t>(m)) & (SPU_EVENT_RING_CAPACITY - 1);
    for (uint32_t i = 0; i < m; ++i) dest[i] = s_events[(start + i) & (SPU_EVENT_RING_CAPACITY - 1)];
    return static_cast<uint32_t>(m);
}
