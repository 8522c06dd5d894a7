// The resident read-event ring: what plugins served from their packs, and its report text.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mods/runtime/plugin_activation.h"
#include "mods/runtime/resident_packs/resident_pack_model.h"
#include "runtime/clock/clock.h"

namespace PSXZorvV4 {

namespace {

constexpr uint32_t kSlots = 8192;

struct ResidentEvent {
    uint64_t seq;
    uint64_t frame;
    uint64_t cycle;
    char op[32];  // a copy of the caller's text: plugins may reuse their buffers
    int32_t file;
    uint32_t lba;
    uint32_t bytes;
    uint32_t served;
};

ResidentEvent s_ring[kSlots];
uint64_t s_total = 0;

}  // namespace

void resident_events_clear_for_tests() { s_total = 0; }

}  // namespace PSXZorvV4

using namespace PSXZorvV4;

extern "C" {

void psx_resident_record(const char* op, int32_t file, uint32_t lba, uint32_t bytes, int served) {
    const uint64_t seq = s_total++;
    ResidentEvent& event = s_ring[seq & (kSlots - 1)];
    event = {seq, mod_runtime_vblank_count(), psx_get_cycle_count(), {}, file, lba, bytes, served != 0 ? 1u : 0u};
    std::snprintf(event.op, sizeof event.op, "%s", op != nullptr && *op != '\0' ? op : "?");
}

int psx_resident_events_json(char* buffer, size_t size, uint64_t frame_lo, uint64_t frame_hi, uint32_t max_entries) {
    std::vector<const ResidentEvent*> kept;
    const uint64_t held = s_total < kSlots ? s_total : kSlots;
    for (uint64_t back = 1; back <= held && kept.size() < max_entries; ++back) {
        const ResidentEvent& event = s_ring[(s_total - back) & (kSlots - 1)];
        if (event.frame >= frame_lo && event.frame <= frame_hi) kept.push_back(&event);
    }
    char line[256];
    std::snprintf(line, sizeof line, "{\"total\":%llu,\"capacity\":%u,\"entries\":[", (unsigned long long)s_total,
                  kSlots);
    std::string out = line;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        const ResidentEvent& event = **it;
        if (it != kept.rbegin()) out += ',';
        std::snprintf(line, sizeof line, "{\"seq\":%llu,\"frame\":%llu,\"cycle\":%llu,\"op\":",
                      (unsigned long long)event.seq, (unsigned long long)event.frame,
                      (unsigned long long)event.cycle);
        out += line;
        resident_json_quote(out, event.op);
        std::snprintf(line, sizeof line, ",\"file\":%d,\"lba\":%u,\"bytes\":%u,\"served\":%u}", event.file, event.lba,
                      event.bytes, event.served);
        out += line;
    }
    out += "]}";
    return resident_json_copy(out, buffer, size);
}

}  // extern "C"
