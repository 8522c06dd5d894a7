// The CPU return probe: per frame return the CPU's registers, HI/LO, load timing, the reference
// GPU model's clock, the DMA channels and (inside the boundary window) the MDEC snapshot.
#include <cinttypes>
#include <vector>

#include "devices/mdec/mdec_snapshot.h"
#include "frontend/game_run/source_probes/source_probes.h"
#include "gpu/source_model/source_gpu_model.h"
#include "runtime/dma/dma.h"

namespace {

struct ReturnFiles {
    FILE* cpu = nullptr;
    FILE* extended = nullptr;
    FILE* gpu_clock = nullptr;
    FILE* dma = nullptr;
    FILE* pipeline = nullptr;
    FILE* mdec = nullptr;
};

ReturnFiles s_files;
bool s_read = false;
bool s_on = false;
uint32_t s_maximum = 0;
uint32_t s_last_return = 0;

void write_register_header(FILE* f) {
    for (int i = 0; i < 32; ++i) std::fprintf(f, "\tr%d", i);
    std::fputc('\n', f);
}

void open_files(void) {
    s_files.cpu = probe_create("cpu-return.tsv");
    std::fputs("frame\tpc\tcycle\tsr\tcause\tepc", s_files.cpu);
    write_register_header(s_files.cpu);
    s_files.extended = probe_create("cpu-extended.tsv");
    std::fputs("frame\thi\tlo\n", s_files.extended);
    s_files.gpu_clock = probe_create("gpu-clock.tsv");
    std::fputs("frame\tservice_cycle\tgpu_due\tdma_due\tframe_request\traster_cycle\tfraction\tremaining\tline_phase\t"
               "scanline\tlines\tfield\tmode\tstart\tend\tblank\ty_start\ty_offset\treadout_y\treadout_field\tbudget\t"
               "phase\tqueued\tdisplay_mode\tdma_direction\n",
               s_files.gpu_clock);
    s_files.dma = probe_create("dma-boundary.tsv");
    std::fputs("frame\tcycle\tdpcr\tdicr\tchannel\tmadr\tbcr\tchcr\tactive\tremaining_words\tcycles_accum\n", s_files.dma);
    s_files.pipeline = probe_create("cpu-pipeline.tsv");
    std::fputs("frame\tread_fudge\tld_absorb\tld_which\tread_absorb_which\tread_absorb_hex\n", s_files.pipeline);
}

void write_mdec(uint32_t return_number) {
    if (s_files.mdec == nullptr) s_files.mdec = probe_create("mdec-boundary.bin");
    const uint32_t length = mdec_snapshot_bytes();
    std::vector<uint8_t> bytes(length);
    if (length != 0) mdec_snapshot_write(bytes.data());
    std::fwrite(&return_number, sizeof return_number, 1, s_files.mdec);
    std::fwrite(&length, sizeof length, 1, s_files.mdec);
    if (length != 0) std::fwrite(bytes.data(), 1, length, s_files.mdec);
    std::fflush(s_files.mdec);
}

void write_gpu_clock(uint32_t return_number) {
    const SourceGpuService& s = g_source_gpu.s;
    const RasterState& r = g_source_gpu.cpu_raster;
    std::fprintf(s_files.gpu_clock,
                 "%u\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%u\t%" PRIu64 "\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u"
                 "\t%d\t%u\t%u\t%u\t%u\n",
                 return_number, s.service_cycle, s.raster_deadline, s.command_deadline, s.boundary_pending, r.cycle,
                 r.fraction, r.ticks_left, r.phase, r.line, r.line_count, r.field, r.display_mode, r.vertical_start,
                 r.vertical_end, r.in_vblank, r.display_y, r.interlace_offset, r.display_line, r.alternation, s.budget,
                 s.phase, s.fifo_count, s.display_mode, s.dma_direction);
}

void write_dma(uint32_t return_number, uint64_t cycle) {
    DmaDebugState d = {};
    dma_debug_get_state(&d);
    for (uint32_t ch = 0; ch < 7; ++ch) {
        const DmaDebugChannel& c = d.channels[ch];
        std::fprintf(s_files.dma, "%u\t%" PRIu64 "\t%08X\t%08X\t%u\t%08X\t%08X\t%08X\t%u\t%u\t%u\n", return_number, cycle,
                     d.dpcr, d.dicr, ch, c.madr, c.bcr, c.chcr, c.busy, c.remaining, 0u);
    }
}

void write_cpu(const CPUState* cpu, uint32_t pc, uint64_t cycle, uint32_t return_number) {
    std::fprintf(s_files.cpu, "%u\t%08X\t%" PRIu64 "\t%08X\t%08X\t%08X", return_number, pc, cycle, cpu->cop0[12],
                 cpu->cop0[13], cpu->cop0[14]);
    for (uint32_t i = 0; i < 32; ++i) {
        // An armed delayed load shows the value it brings.
        const bool loaded = cpu->interp_delayed_reg == i && i != 0 && cpu->interp_delayed_pending != 0;
        std::fprintf(s_files.cpu, "\t%08X", loaded ? cpu->interp_delayed_value : cpu->r[i]);
    }
    std::fputc('\n', s_files.cpu);
}

void write_pipeline(const CPUState* cpu, uint32_t return_number) {
    std::fprintf(s_files.pipeline, "%u\t%u\t%u\t%u\t%u\t", return_number, cpu->read_fudge, cpu->ld_absorb, cpu->ld_which,
                 cpu->read_absorb_which);
    for (uint8_t countdown : cpu->read_absorb) std::fprintf(s_files.pipeline, "%02X", countdown);
    std::fputc('\n', s_files.pipeline);
}

}  // namespace

void return_probe_rows(CPUState* cpu, uint32_t pc, uint64_t cycle, uint32_t return_number) {
    if (!s_read) {
        s_read = true;
        s_on = probe_switch_on("PSX_SOURCE_CPU_RETURN_PROBE");
    }
    if (!s_on) return;
    if (s_maximum == 0) s_maximum = probe_maximum("PSX_SOURCE_CPU_MAX_FRAMES");
    s_last_return = return_number;
    source_device_history_probe(return_number);
    if (return_number > s_maximum) probe_stop("PSX_SOURCE_CPU_MAX_FRAMES reached");
    if (s_files.cpu == nullptr) open_files();
    std::fprintf(s_files.extended, "%u\t%08X\t%08X\n", return_number, cpu->hi, cpu->lo);
    write_pipeline(cpu, return_number);
    if (probe_window_contains(cycle)) write_mdec(return_number);
    write_dma(return_number, cycle);
    write_gpu_clock(return_number);
    write_cpu(cpu, pc, cycle, return_number);
    for (FILE* f : {s_files.extended, s_files.pipeline, s_files.dma, s_files.gpu_clock, s_files.cpu}) std::fflush(f);
}

uint32_t return_probe_last_return(void) { return s_last_return; }

void return_probe_reset_for_test(void) {
    s_last_return = 0;
    for (FILE* f : {s_files.cpu, s_files.extended, s_files.gpu_clock, s_files.dma, s_files.pipeline, s_files.mdec})
        if (f != nullptr) std::fclose(f);
    s_files = ReturnFiles{};
    s_read = s_on = false;
    s_maximum = 0;
}
