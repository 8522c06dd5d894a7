// The boundary survey of PSX_E_SURVEY: per frame return what the reference GPU model's queue, the
// DMA models, the interrupt slot, a deferred thread switch and the serial port's machines hold;
// reported on standard error at exit.
#include <cstdlib>

#include "devices/sio/sio_diag.h"
#include "devices/sio/sio_snapshot.h"
#include "frontend/game_run/source_probes/source_probes.h"
#include "gpu/source_model/source_gpu_model.h"
#include "runtime/dma/dma_source.h"
#include "runtime/exceptions/exception.h"

namespace {

struct Survey {
    unsigned long long boundaries, queue_nonzero, words_nonzero, words_total, budget_nonzero;
    unsigned long long upload, linked_list, spu, irq_slot, defer_switch, pad_ack, memcard;
};

Survey s_survey = {};
bool s_read = false;
bool s_on = false;

}  // namespace

void survey_count_return(void) {
    if (!s_read) {
        s_read = true;
        s_on = probe_switch_on("PSX_E_SURVEY");
        if (s_on) std::atexit(e_survey_report);
    }
    if (!s_on) return;
    const SourceGpuService& s = g_source_gpu.s;
    Survey& v = s_survey;
    ++v.boundaries;
    if (s.fifo_count != 0 || s.phase != SOURCE_PHASE_IDLE) ++v.queue_nonzero;
    if (s.fifo_count != 0) ++v.words_nonzero;
    v.words_total += s.fifo_count;
    if (s.budget != 0) ++v.budget_nonzero;
    int upload = 0, linked_list = 0, spu = 0;
    dma_source_dma_live(&upload, &linked_list, &spu);
    v.upload += upload != 0;
    v.linked_list += linked_list != 0;
    v.spu += spu != 0;
    v.irq_slot += interrupts_source_irq_slot_live() != 0;
    v.defer_switch += psx_defer_switch_pending() != 0;
    int pad_ack = 0, memcard = 0;
    sio_source_fsm_live(&pad_ack, &memcard);
    v.pad_ack += pad_ack != 0;
    v.memcard += memcard != 0;
}

void e_survey_report(void) {
    const Survey& v = s_survey;
    std::fprintf(stderr, "[e-survey] boundaries=%llu queue_nonzero=%llu words_nonzero=%llu words_total=%llu budget_nonzero=%llu\n",
                 v.boundaries, v.queue_nonzero, v.words_nonzero, v.words_total, v.budget_nonzero);
    std::fprintf(stderr, "[e-survey] source-dma live: upload=%llu ll=%llu spu=%llu (of %llu boundaries)\n", v.upload,
                 v.linked_list, v.spu, v.boundaries);
    std::fprintf(stderr, "[e-survey] IRQ_TIMING transient: source_irq_slot_nonzero=%llu s_defer_switch_nonzero=%llu (of %llu)\n",
                 v.irq_slot, v.defer_switch, v.boundaries);
    std::fprintf(stderr, "[e-survey] source-sio fsm live: pad_ack=%llu memcard=%llu (of %llu boundaries)\n", v.pad_ack,
                 v.memcard, v.boundaries);
    uint32_t sizes[5] = {};
    sio_source_survey_sizes(sizes);
    std::fprintf(stderr, "[e-survey] source-sio sizes: pads=%u memcard=%u fsm_pace=%u unemitted_scalars=%u mc_slots=%u\n",
                 sizes[0], sizes[1], sizes[2], sizes[3], sizes[4]);
}

void survey_reset_for_test(void) {
    s_survey = Survey{};
    s_read = s_on = false;
}
