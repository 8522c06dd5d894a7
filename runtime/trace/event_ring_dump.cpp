// The event ring's dumps: a JSON array of the held records (stream or file) and a JSON tail.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "runtime/fresh_file.h"

#include "runtime/trace/event_ring.h"

namespace {

const char* kind_name(uint16_t kind) {
    static const char* const kNames[] = {"NONE",     "IRQ_DELIVER", "IRQ_GATE", "ISTAT_RAISE", "ISTAT_CHANGE", "DMA_KICK",
                                         "DMA_DONE", "MODE",        "DMA_SCHED", "ENQ",        "DEQ"};
    return kind <= 10 ? kNames[kind] : "NONE";
}

const char* mode_name(uint8_t mode) {
    switch (mode) {
    case 1: return "STATIC";
    case 2: return "NATIVE_OVERLAY";
    case 3: return "INTERP";
    default: return "UNKNOWN";
    }
}

// One record's text, at most 511 characters.
int format_entry(char* out, size_t size, const EventRingEntry& e) {
    return std::snprintf(out, size,
                         "{\"seq\":%" PRIu64 ",\"cycle\":%" PRIu64 ",\"kind\":\"%s\",\"mode\":\"%s\",\"pc\":\"0x%08X\",\"func\":\"0x%08X\","
                         "\"ovl\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"detail\":%u,\"aux\":\"0x%08X\"}",
                         e.seq, e.cycle, kind_name(e.kind), mode_name(e.mode), e.pc, e.func, e.ovl, e.istat, e.imask,
                         unsigned(e.detail), e.aux);
}

}  // namespace

extern "C" int event_ring_dump_stream(FILE* out) {
    if (out == nullptr) return -1;
    uint64_t total = 0;
    const EventRingEntry* ring = event_ring_entries(&total);
    const uint64_t oldest = total > EVENT_RING_SIZE ? total - EVENT_RING_SIZE : 0;
    int written = 0;
    std::fputc('[', out);
    char entry[512];
    for (uint64_t seq = oldest; seq < total; ++seq) {
        format_entry(entry, sizeof entry, ring[seq % EVENT_RING_SIZE]);
        std::fprintf(out, "%s%s", seq == oldest ? "" : ",\n", entry);
        ++written;
    }
    std::fputs("]\n", out);
    return std::ferror(out) != 0 ? -1 : written;
}

extern "C" int event_ring_dump_file(const char* path) {
    const char* target = path != nullptr ? path : "event_ring.json";
    std::string temporary;
    FILE* out = fresh_file_open(target, &temporary);
    if (out == nullptr) return -1;
    const int written = event_ring_dump_stream(out);
    return fresh_file_commit(out, temporary, target) == 1 ? written : -1;
}

extern "C" int event_ring_dump_json(char* buffer, int size, int n) {
    if (buffer == nullptr || size <= 0) return 0;
    uint64_t total = 0;
    const EventRingEntry* ring = event_ring_entries(&total);
    uint64_t count = n <= 0 ? 256 : uint64_t(n);
    if (count > EVENT_RING_SIZE) count = EVENT_RING_SIZE;
    if (count > total) count = total;
    int length = std::snprintf(buffer, size_t(size), "{\"total\":%" PRIu64 ",\"events\":[", total);
    char entry[512];
    for (uint64_t seq = total - count; seq < total && length < size - 600; ++seq) {
        format_entry(entry, sizeof entry, ring[seq % EVENT_RING_SIZE]);
        length += std::snprintf(buffer + length, size_t(size - length), "%s%s", seq == total - count ? "" : ",", entry);
    }
    if (length < size) length += std::snprintf(buffer + length, size_t(size - length), "]}");
    return length;
}
