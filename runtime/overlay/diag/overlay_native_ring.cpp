// The native call ring: entry, expected CRC, frame, sequence number and whether the call returned.
#include "runtime/overlay/diag/overlay_native_ring.h"

#include <cstdio>
#include <cstring>

#include "runtime/clock/host_frame.h"

namespace {

constexpr uint32_t kSlots = 16384;

struct NativeCall {
    uint32_t entry;
    uint32_t expected_crc;
    uint32_t frame;
    uint64_t seq;  // 0 = never written
    int32_t returned;
};

struct HotSlot {
    uint32_t entry;
    uint64_t calls;
};

NativeCall s_nring[kSlots];
HotSlot s_native_hot[256];
bool s_perf_diag = false;
uint32_t s_calls = 0;
uint64_t s_seq = 0;

}  // namespace

uint32_t overlay_native_ring_begin(uint32_t entry, uint32_t expected_crc) {
    const uint32_t slot = s_calls++ & (kSlots - 1);
    s_nring[slot] = {entry, expected_crc, uint32_t(psx_host_frame_count()), ++s_seq, 0};
    return slot;
}

void overlay_native_ring_returned(uint32_t slot) { s_nring[slot & (kSlots - 1)].returned = 1; }

void overlay_native_ring_reset(void) {
    std::memset(s_nring, 0, sizeof s_nring);
    std::memset(s_native_hot, 0, sizeof s_native_hot);
    s_calls = 0;
    s_seq = 0;
}

int overlay_native_ring_append(char* buffer, int size, int used) {
    for (uint32_t k = 0; k < kSlots; ++k) {
        if (used >= size - 140) break;
        const NativeCall& c = s_nring[(s_calls - 1 - k) & (kSlots - 1)];
        if (c.seq == 0) break;
        const int n = std::snprintf(buffer + used, size_t(size - used),
                                    "%s{\"addr\":\"0x%08X\",\"crc\":\"0x%08X\",\"frame\":%u,\"seq\":%llu,\"returned\":%d}",
                                    k == 0 ? "" : ",", unsigned(c.entry), unsigned(c.expected_crc), unsigned(c.frame),
                                    (unsigned long long)c.seq, int(c.returned));
        if (n < 0 || n >= size - used) break;
        used += n;
    }
    return used;
}

void overlay_native_perf_diag_set(bool on) { s_perf_diag = on; }

void overlay_native_hot_note(uint32_t entry) {
    if (!s_perf_diag) return;
    HotSlot& slot = s_native_hot[((entry >> 2) * 177u) & 0xFFu];
    if (slot.entry != entry) slot = {entry, 0};
    ++slot.calls;
}

extern "C" void overlay_loader_take_hot_native(uint32_t* entry, uint64_t* calls) {
    HotSlot best{0, 0};
    if (s_perf_diag) {
        for (HotSlot& slot : s_native_hot) {
            if (slot.calls > best.calls) best = slot;
            slot.calls = 0;
        }
    }
    if (entry != nullptr) *entry = best.entry;
    if (calls != nullptr) *calls = best.calls;
}
