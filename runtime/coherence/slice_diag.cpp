// Precise-slice diagnostics file: the slice counters and the last gate and exit, as JSON.
#include "runtime/coherence/slice_diag.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "runtime/coherence/precise_slice.h"
#include "runtime/interpreter/interp.h"

extern "C" void psx_slice_diag_write(const char* folder) {
    if (folder == nullptr) return;
    const std::string path = std::string(folder) + "/slice-diag.json";
    if (path.size() >= 4096) return;
    const std::string tmp = path + ".tmp";
    std::remove(tmp.c_str());
    FILE* f = std::fopen(tmp.c_str(), "wbx");
    if (f == nullptr) return;
    // This build runs no precise slices: slicing is off, and the gate probe and the block-facts
    // cache are never filled, so they read 0.
    std::fprintf(f,
                 "{\"schema\":\"psx-slice-diag-v2\",\"scope\":\"composed counters; legacy phase/deadline histograms "
                 "not collected\",\"precise_slice_enabled\":0,\"slices_fired\":%" PRIu64 ",\"slice_irqs\":%" PRIu64
                 ",\"interpreted_instructions\":%" PRIu64
                 ",\"last_gate\":{\"pc\":0,\"deadline\":0,\"bound\":0,\"cycle\":0},\"last_exit\":{\"pc\":%u,"
                 "\"reason\":%u,\"iterations\":%u},\"block_facts_cache\":{\"hits\":0,\"fills\":0,\"uncached\":0}}\n",
                 g_slice_fired, g_slice_irq_taken, g_dirty_ram_insns_run, g_slice_exit_pc, g_slice_exit_reason,
                 g_slice_exit_iter);
    const bool written = std::ferror(f) == 0;
    if (std::fclose(f) != 0 || !written || std::rename(tmp.c_str(), path.c_str()) != 0) std::remove(tmp.c_str());
}
