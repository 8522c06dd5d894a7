// Instruction histogram of a route replay: configuration, the fetch count table and the selected
// sites, and the per-frame files written through the route observer.
#include "debug/commands/traces/instruction_histogram.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "debug/commands/traces/freeze_dumps.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/step_boundary.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/icache.h"
#include "runtime/trace/lockstep.h"
#include "state/input_routes/input_route_observer.h"

namespace {

constexpr uint32_t kSlots = 16384;
constexpr uint32_t kMaxSites = 16;
constexpr uint32_t kMaxSiteRows = 8192;
constexpr uint64_t kMaxFetchesPerFrame = 1000000;
constexpr uint32_t kExitFrame = 0xFFFFFFFF;

struct Slot {
    uint32_t pc, count;
    bool used;
    uint64_t first_sequence, first_cycle, effective_cycle;
    uint32_t cache_tag, cache_active;
};

struct SiteRow {
    uint32_t pc;
    uint64_t sequence, cycle, effective_cycle;
    uint32_t cache_tag, cache_active;
};

struct ContextRow {
    int precise, in_exception;
    uint32_t i_stat, i_mask, slice_block, slice_committed;
    uint64_t slices, takes;
};

struct Histogram {
    bool configured = false;
    uint32_t lo = 0, hi = 0;
    uint32_t sites[kMaxSites] = {};
    uint32_t site_count = 0;
    std::unique_ptr<Slot[]> slots;
    std::unique_ptr<SiteRow[]> site_rows;
    std::unique_ptr<ContextRow[]> context_rows;
    uint32_t rows = 0, site_drops = 0;
    uint32_t frame = 0;
    uint64_t sequence = 0, dropped = 0, start_cycle = 0;
    bool active = false;
    bool at_exit = false;
};

Histogram s_hist;
bool s_exit_registered = false;

bool read_range(const char* text, uint32_t* lo, uint32_t* hi) {
    char* end = nullptr;
    if (!std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    const unsigned long a = std::strtoul(text, &end, 10);
    if (*end != ',' || !std::isdigit(static_cast<unsigned char>(end[1]))) return false;
    const unsigned long b = std::strtoul(end + 1, &end, 10);
    if (*end != '\0' || a > b || b > 60000 || b - a > 7) return false;
    *lo = uint32_t(a);
    *hi = uint32_t(b);
    return true;
}

bool read_sites(const char* text, uint32_t* sites, uint32_t* count) {
    const char* p = text;
    *count = 0;
    while (true) {
        if (*count == kMaxSites) return false;
        for (int i = 0; i < 8; ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(p[i]))) return false;
        }
        if (std::isxdigit(static_cast<unsigned char>(p[8]))) return false;
        const uint32_t pc = uint32_t(std::strtoul(std::string(p, 8).c_str(), nullptr, 16));
        if (pc % 4 != 0) return false;
        for (uint32_t i = 0; i < *count; ++i) {
            if (sites[i] == pc) return false;
        }
        sites[(*count)++] = pc;
        p += 8;
        if (*p == '\0') return true;
        if (*p++ != ',') return false;
    }
}

FILE* open_frame_file(const char* pattern, const char* prefix, uint32_t frame) {
    char name[96];
    std::snprintf(name, sizeof name, pattern, prefix, frame);
    return input_route_observer_output(name);
}

// A file that could not be opened is skipped; one that fails to close ends the run.
void close_or_die(FILE* file, const char* message) {
    if (file != nullptr && std::fclose(file) != 0) {
        std::fprintf(stderr, "%s\n", message);
        std::fflush(nullptr);
        std::_Exit(4);
    }
}

void write_frame_files() {
    const char* prefix = s_hist.at_exit ? "partial-" : "";
    const uint32_t f = s_hist.frame;
    FILE* out = open_frame_file("%sinstructions-%06u.tsv", prefix, f);
    if (out != nullptr) {
        std::fprintf(out, "# retained=%llu dropped=%llu start_cycle=%llu end_cycle=%llu\npc\tcount\n",
                     (unsigned long long)s_hist.sequence, (unsigned long long)s_hist.dropped,
                     (unsigned long long)s_hist.start_cycle, (unsigned long long)psx_get_cycle_count());
        for (uint32_t i = 0; i < kSlots; ++i) {
            if (s_hist.slots[i].used) std::fprintf(out, "%08X\t%u\n", s_hist.slots[i].pc, s_hist.slots[i].count);
        }
    }
    close_or_die(out, "instruction histogram close failed");
    out = open_frame_file("%sinstruction-first-%06u.tsv", prefix, f);
    if (out != nullptr) {
        std::fputs("# first observed cache-fetch site per PC; not complete retired execution; effective clock includes "
                   "unpublished charges\npc\tfirst_sequence\tfirst_cycle\teffective_cycle\tcache_tag\tcache_active\n",
                   out);
        for (uint32_t i = 0; i < kSlots; ++i) {
            const Slot& s = s_hist.slots[i];
            if (!s.used) continue;
            std::fprintf(out, "%08X\t%llu\t%llu\t%llu\t%08X\t%d\n", s.pc, (unsigned long long)s.first_sequence,
                         (unsigned long long)s.first_cycle, (unsigned long long)s.effective_cycle, s.cache_tag,
                         int(s.cache_active));
        }
    }
    close_or_die(out, "histogram first-site close failed");
    if (s_hist.site_count > 0) {
        out = open_frame_file("%sinstruction-sites-%06u.tsv", prefix, f);
        if (out != nullptr) {
            std::fprintf(out,
                         "# selected cache-fetch sites; retained=%u dropped=%u; cycles before fetch; effective clock "
                         "includes unpublished charges\npc\tsequence\tcycle\teffective_cycle\tcache_tag\tcache_active\n",
                         s_hist.rows, s_hist.site_drops);
            for (uint32_t i = 0; i < s_hist.rows; ++i) {
                const SiteRow& r = s_hist.site_rows[i];
                std::fprintf(out, "%08X\t%llu\t%llu\t%llu\t%08X\t%d\n", r.pc, (unsigned long long)r.sequence,
                             (unsigned long long)r.cycle, (unsigned long long)r.effective_cycle, r.cache_tag,
                             int(r.cache_active));
            }
        }
        close_or_die(out, "instruction sites close failed");
        out = open_frame_file("%sinstruction-context-%06u.tsv", prefix, f);
        if (out != nullptr) {
            std::fputs("# passive context at selected pre-fetch sites; same sequence as instruction-sites; no device "
                       "service\npc\tsequence\tprecise\tin_exception\ti_stat\ti_mask\tslice_block\tslice_committed\t"
                       "slices\ttakes\n",
                       out);
            for (uint32_t i = 0; i < s_hist.rows; ++i) {
                const SiteRow& r = s_hist.site_rows[i];
                const ContextRow& c = s_hist.context_rows[i];
                std::fprintf(out, "%08X\t%llu\t%d\t%d\t%08X\t%08X\t%08X\t%08X\t%llu\t%llu\n", r.pc,
                             (unsigned long long)r.sequence, c.precise, c.in_exception, c.i_stat, c.i_mask,
                             c.slice_block, c.slice_committed, (unsigned long long)c.slices,
                             (unsigned long long)c.takes);
            }
        }
        close_or_die(out, "instruction context close failed");
    }
    out = open_frame_file("%sdma-at-%06u.json", prefix, f);
    debug_server_freeze_dump_dma_trace_json(out, 128);
    close_or_die(out, "histogram DMA context close failed");
    out = open_frame_file("%ssio-at-%06u.json", prefix, f);
    if (out != nullptr) std::fputs("[]", out);
    close_or_die(out, "histogram SIO context close failed");
}

void start_frame(uint32_t frame) {
    std::memset(s_hist.slots.get(), 0, kSlots * sizeof(Slot));
    s_hist.frame = frame;
    s_hist.sequence = 0;
    s_hist.dropped = 0;
    s_hist.rows = 0;
    s_hist.site_drops = 0;
    s_hist.start_cycle = psx_get_cycle_count();
    s_hist.active = true;
    g_input_instruction_histogram_active = 1;
}

}  // namespace

extern "C" int input_instruction_histogram_configure(void) {
    const char* range = env_switch_text("PSX_INPUT_HISTOGRAM_RANGE");
    const char* sites = env_switch_text("PSX_INPUT_HISTOGRAM_SITES");
    if (range == nullptr) return sites == nullptr ? 1 : 0;
    uint32_t lo = 0, hi = 0;
    if (!read_range(range, &lo, &hi)) return 0;
    uint32_t site_list[kMaxSites];
    uint32_t site_count = 0;
    if (sites != nullptr && !read_sites(sites, site_list, &site_count)) return 0;
    if (!s_exit_registered) {
        if (std::atexit(input_instruction_histogram_exit) != 0) return 0;
        s_exit_registered = true;
    }
    s_hist.lo = lo;
    s_hist.hi = hi;
    std::memcpy(s_hist.sites, site_list, sizeof(uint32_t) * site_count);
    s_hist.site_count = site_count;
    s_hist.slots = std::make_unique<Slot[]>(kSlots);
    s_hist.site_rows = std::make_unique<SiteRow[]>(kMaxSiteRows);
    s_hist.context_rows = std::make_unique<ContextRow[]>(kMaxSiteRows);
    s_hist.configured = true;
    g_input_instruction_histogram_callback = input_instruction_histogram_record;
    if (lo == 0) start_frame(0);
    return 1;
}

extern "C" void input_instruction_histogram_record(uint32_t pc) {
    if (!s_hist.active || g_ls_replay_active != 0) return;
    if (s_hist.sequence >= kMaxFetchesPerFrame) {
        ++s_hist.dropped;
        return;
    }
    const uint64_t cycle = psx_get_cycle_count();
    const uint32_t tag = g_psx_icache_tv[(pc >> 2) & 0x3FF];
    const uint32_t cache_active = uint32_t(g_psx_icache_active);
    for (uint32_t i = 0; i < s_hist.site_count; ++i) {
        if (s_hist.sites[i] != pc) continue;
        if (s_hist.rows == kMaxSiteRows) {
            ++s_hist.site_drops;
            break;
        }
        s_hist.site_rows[s_hist.rows] = SiteRow{pc, s_hist.sequence, cycle, cycle, tag, cache_active};
        s_hist.context_rows[s_hist.rows] = ContextRow{0, psx_get_in_exception(), i_stat, i_mask, 0, 0, 0, 0};
        ++s_hist.rows;
        break;
    }
    uint32_t index = uint32_t((uint64_t(pc >> 2) * 14769) % kSlots);
    for (uint32_t probe = 0; probe < kSlots; ++probe, index = (index + 1) % kSlots) {
        Slot& slot = s_hist.slots[index];
        if (slot.used && slot.pc != pc) continue;
        if (!slot.used) slot = Slot{pc, 0, true, s_hist.sequence, cycle, cycle, tag, cache_active};
        ++slot.count;
        ++s_hist.sequence;
        return;
    }
    ++s_hist.dropped;
}

extern "C" void input_instruction_histogram_boundary(uint32_t frame) {
    if (!s_hist.configured) return;
    if (s_hist.active) {
        write_frame_files();
        s_hist.active = false;
        g_input_instruction_histogram_active = 0;
    }
    if (frame >= s_hist.lo && frame <= s_hist.hi) start_frame(frame);
}

extern "C" void input_instruction_histogram_exit(void) {
    if (!s_hist.active) return;
    s_hist.at_exit = true;
    input_instruction_histogram_boundary(kExitFrame);
}

void input_instruction_histogram_reset(void) {
    s_hist = Histogram{};
    g_input_instruction_histogram_callback = nullptr;
    g_input_instruction_histogram_active = 0;
}
