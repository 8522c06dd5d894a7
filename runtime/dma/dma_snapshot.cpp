// DMA savestate section: the register file, the timed transfers, the linked-list walk and the
// delayed completions, all little-endian at fixed offsets.
#include "runtime/dma/dma_snapshot.h"

#include <initializer_list>

#include "runtime/dma/dma_internal.h"
#include "runtime/dma/dma_ports.h"
#include "runtime/dma/dma_source.h"
#include "runtime/memory/memory.h"
#include "runtime/pst_writer.h"

enum : uint32_t {
    DMA_DICR_STORED_BITS = 0x7FFF807Fu,  // flags, enables, master, force and the low bits
    WALK_COUNT_LIMIT = 255,              // the count is a header's top byte
    WALK_PHASES = 4,
};

// The part of the DMA state the section carries.
struct DmaSection {
    DmaChannel ch[7];
    uint32_t dpcr;
    uint32_t dicr;
    DmaAsyncTransfer transfers[4];  // MDEC in, MDEC out, CD-ROM, GPU block upload
    GpuLinkedListWalk walk;
    DmaDelayedCompletion delayed[7];
};

static DmaAsyncTransfer* live_transfers(uint32_t i) {
    DmaAsyncTransfer* const records[4] = {&g_dma.mdec_in, &g_dma.mdec_out, &g_dma.cdrom, &g_dma.gpu_upload};
    return records[i];
}

static int pst_w_u32(PstWriter* w, uint32_t value) { return pst_w_i32(w, static_cast<int32_t>(value)); }
static int pst_r_u32(PstReader* r, uint32_t* value) { return pst_r_i32(r, reinterpret_cast<int32_t*>(value)); }

static const uint32_t kModelTailMagic = 0x31424453u;  // "SDB1"

extern "C" uint32_t dma_snapshot_bytes(void) {
    return DMA_SNAPSHOT_BASE_BYTES + (dma_source_model_flags() != 0 ? uint32_t{DMA_SNAPSHOT_MODEL_TAIL_BYTES} : 0u);
}

// The model tail: its magic, the model flags and RAM size it was saved under, then the machines'
// wire form.
static void model_tail_write(uint8_t* tail) {
    pst_store_u32(tail, kModelTailMagic);
    pst_store_u32(tail + 4, dma_source_model_flags());
    pst_store_u32(tail + 8, g_psx_ram_size);
    dma_src_wire_write(tail + 12);
}

static bool model_tail_valid(const uint8_t* tail) {
    return pst_load_u32(tail) == kModelTailMagic && pst_load_u32(tail + 4) == dma_source_model_flags() &&
           pst_load_u32(tail + 8) == g_psx_ram_size && dma_src_wire_valid(tail + 12) != 0;
}

extern "C" void dma_snapshot_write(uint8_t* buffer) {
    if (buffer == nullptr) return;
    PstWriter w{buffer, buffer + DMA_SNAPSHOT_BASE_BYTES, 0};
    for (const DmaChannel& c : g_dma.ch) {
        pst_w_u32(&w, c.madr);
        pst_w_u32(&w, c.bcr);
        pst_w_u32(&w, c.chcr);
    }
    pst_w_u32(&w, g_dma.dpcr);
    pst_w_u32(&w, g_dma.dicr);
    for (uint32_t i = 0; i < 4; ++i) {
        const DmaAsyncTransfer& t = *live_transfers(i);
        pst_w_u8(&w, t.active);
        pst_w_u8(&w, t.started);
        pst_w_u32(&w, t.total);
        pst_w_u32(&w, t.remaining);
        pst_w_u32(&w, t.credit);
        pst_w_u32(&w, t.address);
    }
    const GpuLinkedListWalk& k = g_dma.walk;
    for (uint8_t b : {k.active, k.phase, k.deliver, k.error}) pst_w_u8(&w, b);
    for (uint32_t v : {k.start, k.node, k.next, k.count, k.index, k.wait, k.headers, k.limit, k.words, k.rank})
        pst_w_u32(&w, v);
    for (const DmaDelayedCompletion& d : g_dma.delayed) {
        pst_w_u8(&w, d.pending);
        pst_w_u32(&w, d.words);
        pst_w_u32(&w, d.cycles_left);
    }
    if (dma_source_model_flags() != 0) model_tail_write(buffer + DMA_SNAPSHOT_BASE_BYTES);
}

static void section_parse(const uint8_t* buffer, DmaSection* s) {
    PstReader r{buffer, buffer + DMA_SNAPSHOT_BASE_BYTES};
    for (DmaChannel& c : s->ch) {
        pst_r_u32(&r, &c.madr);
        pst_r_u32(&r, &c.bcr);
        pst_r_u32(&r, &c.chcr);
    }
    pst_r_u32(&r, &s->dpcr);
    pst_r_u32(&r, &s->dicr);
    for (DmaAsyncTransfer& t : s->transfers) {
        pst_r_u8(&r, &t.active);
        pst_r_u8(&r, &t.started);
        pst_r_u32(&r, &t.total);
        pst_r_u32(&r, &t.remaining);
        pst_r_u32(&r, &t.credit);
        pst_r_u32(&r, &t.address);
    }
    GpuLinkedListWalk& k = s->walk;
    for (uint8_t* b : {&k.active, &k.phase, &k.deliver, &k.error}) pst_r_u8(&r, b);
    for (uint32_t* v : {&k.start, &k.node, &k.next, &k.count, &k.index, &k.wait, &k.headers, &k.limit, &k.words, &k.rank})
        pst_r_u32(&r, v);
    for (DmaDelayedCompletion& d : s->delayed) {
        pst_r_u8(&r, &d.pending);
        pst_r_u32(&r, &d.words);
        pst_r_u32(&r, &d.cycles_left);
    }
}

static bool flag(uint8_t v) { return v <= 1; }

// Every field the engines index or branch on must be one they could have produced: a transfer's
// RAM offset inside RAM, a walk's word index within its node, flags 0 or 1.
static bool section_acceptable(const DmaSection& s) {
    if ((s.dicr & ~DMA_DICR_STORED_BITS) != 0) return false;
    for (const DmaAsyncTransfer& t : s.transfers) {
        if (!flag(t.active) || !flag(t.started) || t.remaining > t.total) return false;
        if (t.address != dma_ram_addr(t.address)) return false;
    }
    const GpuLinkedListWalk& k = s.walk;
    if (k.phase >= WALK_PHASES || k.index > k.count || k.count > WALK_COUNT_LIMIT) return false;
    if (!flag(k.active) || !flag(k.deliver) || !flag(k.error)) return false;
    if (k.wait > ((k.phase == 1 || k.phase == 3) ? 1u : 0u)) return false;
    for (const DmaDelayedCompletion& d : s.delayed)
        if (!flag(d.pending)) return false;
    // Under the models their machines replace the list walk (bounded models) and channel 4's
    // delayed completion (any GPU model).
    const uint32_t gpu_model = dma_source_model_flags() & 3u;
    if (gpu_model >= 2 && k.active) return false;
    if (gpu_model != 0 && s.delayed[4].pending) return false;
    return true;
}

extern "C" int dma_snapshot_validate(const uint8_t* buffer, uint32_t size) {
    if (buffer == nullptr || size != dma_snapshot_bytes()) return 0;
    DmaSection s{};
    section_parse(buffer, &s);
    if (!section_acceptable(s)) return 0;
    return size == DMA_SNAPSHOT_BASE_BYTES || model_tail_valid(buffer + DMA_SNAPSHOT_BASE_BYTES) ? 1 : 0;
}

extern "C" int dma_snapshot_read(const uint8_t* buffer, uint32_t size) {
    const bool walk_was_active = g_dma.walk.active != 0;
    if (!dma_snapshot_validate(buffer, size)) return 0;
    DmaSection s{};
    section_parse(buffer, &s);
    for (uint32_t n = 0; n < 7; ++n) g_dma.ch[n] = s.ch[n];
    g_dma.dpcr = s.dpcr;
    g_dma.dicr = s.dicr;
    for (uint32_t i = 0; i < 4; ++i) *live_transfers(i) = s.transfers[i];
    g_dma.walk = s.walk;
    for (uint32_t n = 0; n < 7; ++n) g_dma.delayed[n] = s.delayed[n];

    const PsxDmaGpuPort* port = dma_gpu_port();
    if (walk_was_active && port->gpu_ws_end_linked_list != nullptr) port->gpu_ws_end_linked_list();
    if (g_dma.walk.active) {
        if (port->gpu_ws_begin_linked_list != nullptr) port->gpu_ws_begin_linked_list();
        if (port->gpu_ws_prepass_linked_list != nullptr) port->gpu_ws_prepass_linked_list(g_dma.walk.start);
        if (port->gpu_ws_restore_linked_list_rank != nullptr) port->gpu_ws_restore_linked_list_rank(g_dma.walk.rank);
    }
    if (size > DMA_SNAPSHOT_BASE_BYTES) dma_src_wire_read(buffer + DMA_SNAPSHOT_BASE_BYTES + 12, DMA_SRC_WIRE_BYTES);
    return 1;
}
