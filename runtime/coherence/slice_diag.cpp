// Precise-slice diagnostics file: the slice counters and the last gate and exit, as JSON.
#include "runtime/coherence/slice_diag.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "runtime/coherence/precise_slice.h"
#include "runtime/coherence/slice_bound.h"
#include "runtime/interpreter/interp.h"
#include "runtime/path_trust.h"

extern "C" void psx_slice_diag_write(const char* folder) {
    if (folder == nullptr) return;
    const std::string path = std::string(folder) + "/slice-diag.json";
    if (path.size() >= 4096) return;
    const std::string tmp = path + ".tmp";
    std::remove(tmp.c_str());
    FILE* f = path_create_file(tmp.c_str(), "wbx");
    if (f == nullptr) return;
    uint32_t gate_pc = 0, gate_deadline = 0, gate_bound = 0;
    uint64_t gate_cycle = 0;
    psx_slice_last_gate(&gate_pc, &gate_deadline, &gate_bound, &gate_cycle);
    // The block-facts cache is not kept: its hits and fills read 0 and every count is uncached.
    std::fprintf(f,
                 "{\"schema\":\"psx-slice-diag-v2\",\"scope\":\"composed counters; legacy phase/deadline histograms "
                 "not collected\",\"precise_slice_enabled\":%d,\"slices_fired\":%" PRIu64 ",\"slice_irqs\":%" PRIu64
                 ",\"interpreted_instructions\":%" PRIu64 ",\"last_gate\":{\"pc\":%u,\"deadline\":%u,\"bound\":%u,"
                 "\"cycle\":%" PRIu64 "},\"last_exit\":{\"pc\":%u,\"reason\":%u,\"iterations\":%u},"
                 "\"block_facts_cache\":{\"hits\":0,\"fills\":0,\"uncached\":%" PRIu64 "}}\n",
                 g_psx_precise_slice ? 1 : 0, g_slice_fired, g_slice_irq_taken, g_dirty_ram_insns_run, gate_pc,
                 gate_deadline, gate_bound, gate_cycle, g_slice_exit_pc, g_slice_exit_reason, g_slice_exit_iter,
                 slice_bound_facts_uncached());
    const bool written = std::ferror(f) == 0;
    if (std::fclose(f) != 0 || !written || std::rename(tmp.c_str(), path.c_str()) != 0) std::remove(tmp.c_str());
}
