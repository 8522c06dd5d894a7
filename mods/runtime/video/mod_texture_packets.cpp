// Texture packet memory: the packet regions, the bank number of a packet and its precision block.
#include "mods/runtime/video/mod_texture_packets.h"

#include <bit>
#include <cmath>

#include "mods/runtime/guest_access.h"
#include "runtime/memory/mod_memory.h"

namespace {

constexpr uint32_t kMaxRegions = 16;
constexpr uint32_t kPacketBytes = 36;     // nine GP0 words
constexpr uint32_t kPrecisionBytes = 40;  // the block that may follow a packet
constexpr uint32_t kMinRegion = 40;
constexpr uint32_t kMinPrecisionRegion = 80;
constexpr uint32_t kPrecisionTag = 0x48545031;
constexpr float kMaxPosition = 2048.0f;

struct Region {
    uint32_t start;  // physical
    uint32_t length;
};

Region s_regions[kMaxRegions];
uint32_t s_region_count = 0;

// The first region of at least `min_length` bytes in which the packet's physical address lies at
// most length - span bytes in; null when none (also for KSEG2 addresses, which have no physical form).
const Region* region_holding(uint32_t packet, uint32_t min_length, uint32_t span) {
    if (packet >= 0xC0000000u) return nullptr;
    const uint32_t physical = packet & 0x1FFFFFFFu;
    for (uint32_t i = 0; i < s_region_count; ++i) {
        const Region& r = s_regions[i];
        if (r.length >= min_length && physical >= r.start && physical - r.start <= r.length - span) return &r;
    }
    return nullptr;
}

float read_float(uint32_t address) { return std::bit_cast<float>(psx_mod_read_word(address)); }

bool weight_ok(float w) { return std::isfinite(w) && w > 0.0f && w <= 1.0f; }
bool position_ok(float p) { return std::isfinite(p) && std::fabs(p) <= kMaxPosition; }

}  // namespace

void mod_texture_packets_clear(void) { s_region_count = 0; }

extern "C" {

uint32_t psx_mod_alloc_texture_packet_memory(uint32_t length, uint32_t alignment) {
    if (psx_mod_host_output_scope() || length < kMinRegion || s_region_count == kMaxRegions) return 0;
    const uint32_t address = psx_mod_gpu_dma_memory_alloc(length, alignment);
    if (address == 0) return 0;
    s_regions[s_region_count++] = Region{address & 0x1FFFFFFFu, length};
    return address;
}

uint32_t mod_texture_packet_bank(uint32_t packet, const uint32_t* words, uint32_t count) {
    if (words == nullptr || count != 9 || (words[0] >> 26) != 13) return 0;
    if (region_holding(packet, kMinRegion, kPacketBytes) == nullptr) return 0;
    // Bytes 15 and 27: the top bytes of the second and third colour words, which the GPU ignores.
    return (words[3] >> 24) | ((words[6] >> 24) << 8);
}

int mod_texture_packet_precision(uint32_t packet, float* weights, float* positions) {
    if (weights == nullptr || positions == nullptr) return 0;
    if (region_holding(packet, kMinPrecisionRegion, kPacketBytes + kPrecisionBytes) == nullptr) return 0;
    const uint32_t block = packet + kPacketBytes;
    if (psx_mod_read_word(block) != kPrecisionTag) return 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const float w = read_float(block + 4 + 4 * i);
        if (!weight_ok(w)) return 0;
        weights[i] = w;
    }
    for (uint32_t i = 0; i < 6; ++i) {
        const float p = read_float(block + 16 + 4 * i);
        if (!position_ok(p)) return 0;
        positions[i] = p;
    }
    return 1;
}

}  // extern "C"
