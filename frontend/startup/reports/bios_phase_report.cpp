// BIOS phase report: one line telling where interpreted dispatches fell before the game started.
#include "frontend/startup/reports/bios_phase_report.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/clock/host_frame.h"
#include "runtime/trace/fntrace.h"

namespace {

bool s_installed = false;
uint32_t s_lines = 0;

// Until the interpreter's per-address table is built, so the counted statistics are empty.
void print_line(const char* end_name, bool with_stats) {
    BiosPhaseStats stats;
    bios_phase_count_table(nullptr, 0, &stats);
    char line[384];
    if (bios_phase_format(line, sizeof line, end_name, psx_host_frame_count(), with_stats ? &stats : nullptr) < 0) return;
    ++s_lines;
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void bios_phase_on_game_entry(CPUState*, uint32_t) {
    if (s_lines == 0) print_line("game_entry", true);
}

void bios_phase_on_exit(void) {
    if (s_lines != 0) return;
    if (!fntrace_is_game_started()) {
        print_line("exit_no_game_entry", true);
    } else {
        print_line("latch_without_entry", false);
    }
}

}  // namespace

extern "C" int bios_phase_place(uint32_t address) {
    const uint32_t phys = address & 0x1FFFFFFFu;
    if (phys < 0x10000u) return 0;
    if (phys >= 0x30000u && phys <= 0x5AFFFu) return 1;
    if (phys >= 0x5B000u && phys <= 0x97FEFu) return 2;
    return 3;
}

extern "C" void bios_phase_count_table(const BiosPhaseEntry* table, size_t count, BiosPhaseStats* stats) {
    *stats = BiosPhaseStats{};
    if (table == nullptr) return;
    for (size_t i = 0; i < count; ++i) {
        if (table[i].pc == 0 || table[i].hits == 0) continue;
        const uint32_t phys = table[i].pc & 0x1FFFFFFFu;
        const int place = bios_phase_place(phys);
        stats->hits[place] += table[i].hits;
        if (stats->pcs[place]++ == 0) {
            stats->lowest[place] = stats->highest[place] = phys;
        } else {
            if (phys < stats->lowest[place]) stats->lowest[place] = phys;
            if (phys > stats->highest[place]) stats->highest[place] = phys;
        }
    }
}

extern "C" int bios_phase_format(char* buffer, size_t size, const char* end_name, uint64_t frame,
                                 const BiosPhaseStats* stats) {
    if (buffer == nullptr || size == 0) return -1;
    const char* end = end_name != nullptr ? end_name : "?";
    int n;
    if (stats == nullptr) {
        n = std::snprintf(buffer, size, "psxzorv: bios phase: end=%s frame=%llu", end,
                          static_cast<unsigned long long>(frame));
    } else {
        char rom[32] = "none";
        if (stats->pcs[1] != 0) {
            std::snprintf(rom, sizeof rom, "0x%08X-0x%08X", stats->lowest[1] + 0x1FBE8000u,
                          stats->highest[1] + 0x1FBE8000u);
        }
        const uint64_t total = stats->hits[0] + stats->hits[1] + stats->hits[2] + stats->hits[3];
        n = std::snprintf(buffer, size,
                          "psxzorv: bios phase: end=%s frame=%llu disp_interp=%llu kernel=%llu shell=%llu "
                          "shell_tail=%llu other=%llu shell_pcs=%u shell_rom=%s",
                          end, static_cast<unsigned long long>(frame), static_cast<unsigned long long>(total),
                          static_cast<unsigned long long>(stats->hits[0]), static_cast<unsigned long long>(stats->hits[1]),
                          static_cast<unsigned long long>(stats->hits[2]), static_cast<unsigned long long>(stats->hits[3]),
                          stats->pcs[1], rom);
    }
    if (n < 0 || static_cast<size_t>(n) >= size) {
        buffer[0] = 0;
        return -1;
    }
    return n;
}

extern "C" uint32_t bios_phase_report_lines(void) { return s_lines; }

extern "C" void bios_phase_report_install(void) {
    if (s_installed) return;
    s_installed = true;
    g_fntrace_game_entry_hook = bios_phase_on_game_entry;
    std::atexit(bios_phase_on_exit);
}
