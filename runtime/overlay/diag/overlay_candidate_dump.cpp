// The candidate lists of the overlay loader as JSON: every candidate, or those entered at one
// address, with the live CRC of their ranges and their page generations; the lazy records entered
// at one address.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/coherence/overlay_loader.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_manifest.h"
#include "runtime/overlay/overlay_registry.h"
#include "runtime/text_append.h"

namespace {

struct Live {
    uint32_t crc;
    int match;
    uint32_t gen;
};

Live live_of(const OverlayCandidate& c) {
    Live live{};
    const bool in_ram = overlay_ranges_live_crc(c.range_start, c.range_len, c.range_count, &live.crc);
    live.match = in_ram && live.crc == c.expected_crc ? 1 : 0;
    live.gen = overlay_ranges_pagegen_sum(c.range_start, c.range_len, c.range_count);
    return live;
}

}  // namespace

extern "C" int overlay_loader_dump_candidates(char* buffer, int size) {
    int used = text_append(buffer, size_t(std::max(size, 0)), 0, "[");
    const int count = overlay_registry_candidate_count();
    bool first = true;
    for (int i = 0; i < count && used < size - 160; ++i) {
        const OverlayCandidate& c = *overlay_registry_candidate(i);
        const Live live = live_of(c);
        used = text_append(buffer, size_t(std::max(size, 0)), used,
                      "%s{\"addr\":\"0x%08X\",\"state\":%d,\"nranges\":%d,\"crc\":\"0x%08X\",\"live\":\"0x%08X\",\"match\":%d,"
                      "\"val_gen\":%u,\"gen\":%u,\"dll\":%d,\"diff_passes\":%u}",
                      first ? "" : ",", c.entry, c.state, c.range_count, c.expected_crc, live.crc, live.match,
                      c.validated_gen, live.gen, c.owner, c.diff_passes);
        first = false;
    }
    return text_append(buffer, size_t(std::max(size, 0)), used, "]");
}

extern "C" int overlay_loader_dump_candidates_at(uint32_t pc, char* buffer, int size) {
    const uint32_t entry = pc & 0x1FFFFFFFu;
    int used = text_append(buffer, size_t(std::max(size, 0)), 0, "[");
    const int count = overlay_registry_candidate_count();
    bool first = true;
    for (int i = 0; i < count && used < size - 180; ++i) {
        const OverlayCandidate& c = *overlay_registry_candidate(i);
        if (c.entry != entry) continue;
        const Live live = live_of(c);
        used = text_append(buffer, size_t(std::max(size, 0)), used,
                      "%s{\"index\":%d,\"addr\":\"0x%08X\",\"seg\":\"0x%08X\",\"state\":%d,\"nranges\":%d,\"crc\":\"0x%08X\","
                      "\"live\":\"0x%08X\",\"match\":%d,\"val_gen\":%u,\"gen\":%u,\"dll\":%d,\"diff_passes\":%u,"
                      "\"device_touch\":%d}",
                      first ? "" : ",", i, c.entry, c.segment, c.state, c.range_count, c.expected_crc, live.crc, live.match,
                      c.validated_gen, live.gen, c.owner, c.diff_passes, int(c.device_touch));
        first = false;
    }
    return text_append(buffer, size_t(std::max(size, 0)), used, "]");
}

extern "C" int overlay_loader_dump_lazy_at(uint32_t pc, char* buffer, int size) {
    const uint32_t phys = pc & 0x1FFFFFFFu;
    int used = text_append(buffer, size_t(std::max(size, 0)), 0, "{\"recovered_region\":\"0x%08X\",\"entries\":[", overlay_registry_region_base(phys));
    const int count = overlay_registry_lazy_records_at(pc, nullptr, 0);
    std::vector<OverlayLazyView> records(size_t(count > 0 ? count : 0));
    overlay_registry_lazy_records_at(pc, records.data(), count);
    bool first = true;
    for (const OverlayLazyView& r : records) {
        if (used >= size - 320) break;
        const OverlayManifestEntry& e = *r.entry;
        const OverlayCacheEntry* ce = overlay_cache_entry(r.cache_index);
        const char* slash = std::strrchr(ce->path, '/');
        uint32_t live = 0;
        const bool in_ram = overlay_ranges_live_crc(e.range_start, e.range_len, e.range_count, &live);
        int contains = 0;
        for (int k = 0; k < e.range_count; ++k) {
            if (phys - (e.range_start[k] & 0x1FFFFFFFu) < e.range_len[k]) contains = 1;
        }
        used = text_append(buffer, size_t(std::max(size, 0)), used,
                      "%s{\"li\":%d,\"ci\":%d,\"region\":\"0x%08X\",\"entry\":\"0x%08X\",\"file\":\"%s\",\"funcs\":%d,"
                      "\"indexed\":%d,\"loaded\":%d,\"crc\":\"0x%08X\",\"live\":\"0x%08X\",\"match\":%d,\"contains\":%d}",
                      first ? "" : ",", r.record, r.cache_index, ce->region, e.entry, slash != nullptr ? slash + 1 : ce->path,
                      ce->manifest_entries, ce->indexed_entries, overlay_registry_path_loaded(ce->path) ? 1 : 0,
                      e.expected_crc, in_ram ? live : 0u, in_ram && live == e.expected_crc ? 1 : 0, contains);
        first = false;
    }
    return text_append(buffer, size_t(std::max(size, 0)), used, "]}");
}
