// The exit trace psx_cps_exit_trace.json written when the guest leaves the scheduler.
#include "frontend/game_run/exit_trace.h"

#include <climits>
#include <cstdio>
#include <string>

#include "runtime/fresh_file.h"
#include "runtime/memory/memory.h"
#include "runtime/report_folder.h"
#include "runtime/trace/fntrace.h"

void write_exit_trace(CPUState* cpu) {
    char path[PATH_MAX];
    if (!report_folder_path("psx_cps_exit_trace.json", path, sizeof path)) return;
    std::string temporary;
    std::FILE* f = fresh_file_open(path, &temporary);
    if (f == nullptr) return;
    const unsigned long long seq = g_fntrace_seq;
    std::fprintf(f, "{\n  \"final_pc\": \"0x%08X\",\n  \"final_ra\": \"0x%08X\",\n  \"final_sp\": \"0x%08X\",\n"
                    "  \"fntrace_seq\": %llu,\n  \"tail\": [\n",
                 cpu->pc, cpu->r[31], cpu->r[29], seq);
    const unsigned long long count = seq < 128 ? seq : 128;
    for (unsigned long long n = seq - count; n < seq; ++n) {
        const FntraceEntryRecord& r = g_fntrace_ring[n & (FNTRACE_RING_SIZE - 1)];
        std::fprintf(f,
                     "    {\"seq\":%llu,\"frame\":%u,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
                     "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\"}%s\n",
                     n, r.frame, r.target, r.ra, r.sp, r.a0, r.a1, n + 1 < seq ? "," : "");
    }
    std::fputs("  ],\n  \"stack\": [\n", f);
    // Stack words are read without bus side effects, so writing the trace changes nothing.
    const uint32_t base = (cpu->r[29] & ~3u) - 64;
    for (uint32_t i = 0; i < 40; ++i) {
        const uint32_t address = base + 4 * i;
        std::fprintf(f, "    {\"addr\":\"0x%08X\",\"val\":\"0x%08X\"}%s\n", address, psx_peek_word_untraced(address),
                     i + 1 < 40 ? "," : "");
    }
    std::fputs("  ]\n}\n", f);
    fresh_file_commit(f, temporary, path);
}
