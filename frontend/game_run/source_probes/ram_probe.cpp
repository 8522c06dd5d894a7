// The RAM page probe: per frame return an FNV-1a hash of each 4 KiB page of the first 2 MiB, and
// the whole 2 MiB at the listed returns.
#include <cinttypes>
#include <string>

#include "frontend/game_run/source_probes/source_probes.h"
#include "runtime/env_switch.h"
#include "runtime/memory/memory.h"
#include "runtime/path_trust.h"

namespace {

constexpr uint32_t kPageBytes = 4096;
constexpr uint32_t kRamBytes = 2097152;

FILE* s_pages = nullptr;
bool s_read = false;
bool s_on = false;
uint32_t s_maximum = 0;
uint32_t s_snapshots[64];
uint32_t s_snapshot_count = 0;

void read_switches(void) {
    s_read = true;
    s_on = probe_switch_on("PSX_SOURCE_RAM_PAGE_PROBE");
    if (!s_on) return;
    s_maximum = probe_maximum("PSX_SOURCE_RAM_MAX_FRAMES");
    if (!probe_parse_snapshots(env_switch_text("PSX_SOURCE_RAM_SNAPSHOT_FRAMES"), s_maximum, s_snapshots, &s_snapshot_count))
        probe_stop("invalid PSX_SOURCE_RAM_SNAPSHOT_FRAMES");
}

void open_pages(void) {
    s_pages = probe_create("ram-pages.tsv");
    std::fputs("# psx-ram-pages-v1 page_bytes=4096 ram_bytes=2097152 hash=fnv1a64\nframe\tcycle", s_pages);
    for (uint32_t page = 0; page < kRamBytes; page += kPageBytes) std::fprintf(s_pages, "\t%06X", page);
    std::fputc('\n', s_pages);
}

bool listed(uint32_t return_number) {
    for (uint32_t i = 0; i < s_snapshot_count; ++i)
        if (s_snapshots[i] == return_number) return true;
    return false;
}

void dump_ram(uint32_t return_number) {
    char path[4200];
    std::snprintf(path, sizeof path, "%s/ram-frame-%06u.bin", probe_capture_dir(), return_number);
    FILE* f = path_create_file(path, "wb");
    const bool written = f != nullptr && std::fwrite(g_psx_ram, 1, kRamBytes, f) == kRamBytes;
    const bool closed = f != nullptr && std::fclose(f) == 0;
    if (!written || !closed) probe_stop((std::string("cannot write ") + path).c_str());
}

}  // namespace

uint64_t probe_fnv1a64(const uint8_t* data, size_t size) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001B3ull;
    return hash;
}

void ram_probe_rows(uint32_t return_number, uint64_t cycle) {
    if (!s_read) read_switches();
    if (!s_on) return;
    if (return_number > s_maximum) probe_stop("PSX_SOURCE_RAM_MAX_FRAMES reached");
    if (g_psx_ram == nullptr) probe_stop("no RAM to hash");
    if (probe_capture_dir() == nullptr) probe_stop("PSX_INPUT_ROUTE_CAPTURE_DIR is not set");
    if (s_pages == nullptr) open_pages();
    std::fprintf(s_pages, "%u\t%" PRIu64, return_number, cycle);
    for (uint32_t page = 0; page < kRamBytes; page += kPageBytes)
        std::fprintf(s_pages, "\t%016" PRIX64, probe_fnv1a64(g_psx_ram + page, kPageBytes));
    std::fputc('\n', s_pages);
    if (std::fflush(s_pages) != 0) probe_stop("cannot write ram-pages.tsv");
    if (listed(return_number)) dump_ram(return_number);
}

void ram_probe_reset_for_test(void) {
    if (s_pages != nullptr) std::fclose(s_pages);
    s_pages = nullptr;
    s_read = s_on = false;
    s_maximum = s_snapshot_count = 0;
}
