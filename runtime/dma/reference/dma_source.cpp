// DMA reference timing models: the otc, upload, ll, cd, spu and MDEC machines, their service on
// 128-cycle edges, the CPU halt and read wait, and their wire form.
#include "runtime/dma/dma_source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/device_service.h"
#include "runtime/dma/dma_context.h"
#include "runtime/dma/dma_internal.h"
#include "runtime/dma/dma_ports.h"
#include "runtime/dma/dma_read_wait.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/pst_writer.h"

enum : uint32_t {
    DSM_EDGE = 128,
    DSM_KICK_CREDIT = 64,
    DSM_CREDIT_LIMIT = 0x40000000u,
    DSM_DEBT_LIMIT = 2048,
    DSM_STOP_ALLOWANCE = 0x800,
    DSM_WAIT_LIMIT = 200,
    DSM_ADDRESS_ERROR_BIT = 0x800000u,
    DSM_EXIT_STATUS = 2,
};

static const uint32_t dsm_channel[DSM_COUNT] = {6, 2, 2, 3, 4, 0, 1};
static const char* const kMachineNames[DSM_COUNT] = {"otc", "upload", "ll", "cd", "spu", "mdec_in", "mdec_out"};
// Serving order: mdec_in, mdec_out, upload, ll, cd, spu, otc.
static const uint32_t kServeOrder[DSM_COUNT] = {DSM_MDEC_IN, DSM_MDEC_OUT, DSM_UPLOAD, DSM_LL, DSM_CD, DSM_SPU, DSM_OTC};

static DmaSourceMachine s_m[DSM_COUNT];
static uint32_t s_wait_live = 0;
static uint64_t s_mdec_clock = 0;
static uint32_t s_flags = 0;
static int s_guard = 0;
static void (*s_reference_gpu_dma_write)(void) = nullptr;

[[noreturn]] static void dsm_fail(const char* message) {
    std::fprintf(stderr, "[dma-model] %s\n", message);
    std::fflush(stderr);
    std::exit(DSM_EXIT_STATUS);
}

static uint64_t now_cycle(void) { return psx_get_cycle_count(); }
static uint32_t gpu_model(void) { return s_flags & 3u; }
static bool reference_gpu(void) { return s_reference_gpu_dma_write != nullptr; }
static bool bounded_model(void) { return gpu_model() >= 2; }
static uint32_t block_size(uint32_t bcr) { return (bcr & 0xFFFFu) != 0 ? bcr & 0xFFFFu : 0x10000u; }

static bool mdec_source(void) {
    int (*active)(void) = dma_mdec_source_port()->mdec_source_active;
    return active != nullptr && active() != 0;
}

static int gpu_ll_ready(void) {
    int (*ready)(void) = dma_gpu_port()->gpu_dma_source_ll_ready;
    return ready != nullptr ? ready() : 1;
}

// ---- Configuration. ----

static bool route_set(void) {
    const char* route = env_switch_text("PSX_INPUT_ROUTE_FILE");
    return route != nullptr && route[0] != '\0';
}

// 0 when unset or empty; the index of the value in `valid` (from 1); refuses anything else.
static uint32_t read_switch(const char* name, const char* const* valid, uint32_t count, const char* message) {
    const char* value = env_switch_text(name);
    if (value == nullptr || value[0] == '\0') return 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (std::strcmp(value, valid[i]) == 0) {
            if (!route_set()) break;
            return i + 1;
        }
    }
    dsm_fail(message);
}

extern "C" void dma_source_configure(void) {
    static const char* const gpu[] = {"octoshock-2.2.2-vram-upload", "octoshock-2.2.2-bounded-linked-list",
                                      "octoshock-2.2.2-bounded-quad"};
    static const char* const cd[] = {"octoshock-2.2.2"};
    static const char* const otc[] = {"octoshock-2.2.2-otc"};
    const uint32_t g = read_switch("PSX_GPU_DMA_MODEL", gpu, 3, "invalid source GPU model or missing route");
    const uint32_t c = read_switch("PSX_CD_DMA_MODEL", cd, 1, "invalid source CD model or missing route");
    const uint32_t o = read_switch("PSX_INPUT_ROUTE_DMA_MODEL", otc, 1, "invalid source OTC model or missing route");
    s_flags = g | (c != 0 ? 4u : 0u) | (o != 0 ? 8u : 0u) | (g != 0 ? 16u : 0u) | (reference_gpu() ? 32u : 0u);
    std::memset(s_m, 0, sizeof s_m);
    const uint64_t now = now_cycle();
    for (DmaSourceMachine& m : s_m) m.served_until = now;
    s_mdec_clock = now;
    s_wait_live = 0;
    g_dma_cpu_read_wait = 0;
    s_guard = 0;
}

extern "C" uint32_t dma_source_model_flags(void) { return s_flags; }
extern "C" int dma_src_active(void) { return (s_flags & 0xFu) != 0 || mdec_source() ? 1 : 0; }

// ---- Queries. ----

extern "C" int dma_cpu_source_halted(void) {
    for (const DmaSourceMachine& m : s_m)
        if (m.halts_cpu) return 1;
    return 0;
}

extern "C" int dma_source_transfer_active(void) {
    for (const DmaSourceMachine& m : s_m)
        if (m.running) return 1;
    return 0;
}

extern "C" uint32_t dma_source_transfer_active_mask(void) {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < DSM_COUNT; ++i)
        if (s_m[i].running) mask |= 1u << dsm_channel[i];
    return mask;
}

extern "C" void dma_source_dma_live(int* upload, int* ll, int* spu) {
    if (upload != nullptr) *upload = s_m[DSM_UPLOAD].running;
    if (ll != nullptr) *ll = s_m[DSM_LL].running;
    if (spu != nullptr) *spu = s_m[DSM_SPU].running;
}

extern "C" uint32_t dma_cpu_read_wait_boundary(uint32_t x) {
    g_dma_cpu_read_wait = s_wait_live;
    return x;
}

// ---- Halts and the read wait. ----

static void dsm_eval_halt_stall(void) {
    bool halted = false;
    for (uint32_t i = 0; i < DSM_COUNT; ++i) {
        DmaSourceMachine& m = s_m[i];
        const uint32_t chcr = g_dma.ch[dsm_channel[i]].chcr;
        m.halts_cpu = i != DSM_LL && m.running && m.stage && m.words_left > 0 && (chcr & 0x700u) == 0 ? 1 : 0;
        halted = halted || m.halts_cpu;
    }
    uint32_t wait = 0;
    const DmaChannel& c2 = g_dma.ch[2];
    if (s_m[DSM_UPLOAD].running && !halted && (c2.chcr & 0x700u) == 0x200u) {
        const uint32_t bs = c2.bcr & 0xFFFFu;
        if (!((c2.chcr & DMA_CHCR_FROM_RAM) != 0 && gpu_ll_ready() == 0) && bs != 0)
            wait = bs - 1 < DSM_WAIT_LIMIT ? bs - 1 : DSM_WAIT_LIMIT;
    }
    s_wait_live = wait;
    // Under the reference GPU runtime the wait is published at instruction boundaries.
    if (!reference_gpu()) g_dma_cpu_read_wait = wait;
}

// ---- Ends of a transfer. ----

static void clear_machine(DmaSourceMachine& m) {
    m.words_left = 0;
    m.credit = 0;
    m.running = m.halts_cpu = m.stage = m.held = 0;
}

static void address_error(uint32_t i) {
    DmaSourceMachine& m = s_m[i];
    const uint32_t n = dsm_channel[i];
    clear_machine(m);
    if (i == DSM_CD) dma_timing_cancel(3);
    g_dma.ch[n].chcr &= ~(DMA_CHCR_BUSY | DMA_CHCR_TRIGGER);
    const bool was_on = dma_irq_output(g_dma.dicr);
    g_dma.dicr |= DMA_DICR_FORCE;
    if (!was_on) psx_irq_raise(PSX_IRQ_DMA, (g_dma.dicr >> 24) & 0x7Fu);
}

static void complete_machine(uint32_t i) {
    DmaSourceMachine& m = s_m[i];
    const uint32_t n = dsm_channel[i];
    const uint32_t cursor = m.cursor;
    clear_machine(m);
    if (i == DSM_CD && (g_dma.ch[3].chcr & DMA_CHCR_FROM_RAM) == 0) {
        const uint32_t madr = g_dma.ch[3].madr;
        dma_cdrom_finish(dma_ram_addr(cursor));
        g_dma.ch[3].madr = madr;
        return;
    }
    complete_transfer(n);
}

// ---- Words. ----

static void send_gp0(uint32_t a, uint32_t word) {
    const PsxGpuHooks* gpu = psx_devices_gpu();
    if (gpu->set_gp0_source != nullptr) gpu->set_gp0_source(a);
    if (gpu->write_gp0 != nullptr) gpu->write_gp0(word);
}

static int32_t word_cost(uint32_t i, uint32_t chcr) {
    if (i == DSM_SPU) return 48;
    if (i == DSM_CD) return (chcr & DMA_CHCR_FROM_RAM) != 0 ? 1 : 9;
    return (chcr & 0x100u) != 0 ? 8 : 1;
}

// Moves one word of a block machine; false after an address error.
static bool dsm_block_word(uint32_t i) {
    DmaSourceMachine& m = s_m[i];
    DmaChannel& c = g_dma.ch[dsm_channel[i]];
    const bool chopping = (c.chcr & 0x700u) == 0x100u;
    if (chopping) {
        m.cursor = c.madr & 0xFFFFFFu;
        if (block_size(c.bcr) != m.words_left) m.words_left = block_size(c.bcr);
    }
    if ((m.cursor & DSM_ADDRESS_ERROR_BIT) != 0) {
        address_error(i);
        return false;
    }
    const uint32_t a = dma_ram_addr(m.cursor);
    const bool from_ram = (c.chcr & DMA_CHCR_FROM_RAM) != 0;
    g_dma_cur_madr = a;
    if (i == DSM_UPLOAD) {
        if (from_ram) {
            send_gp0(a, psx_read_word(a));
        } else {
            uint32_t (*gpuread)(void) = psx_devices_gpu()->read_gpuread;
            psx_write_word(a, gpuread != nullptr ? gpuread() : 0);
        }
    } else if (i == DSM_CD) {
        if (from_ram) {
            psx_read_word(a);
        } else {
            uint32_t (*read)(void) = dma_cdrom_port()->cdrom_dma_read_padded;
            const uint32_t word = read != nullptr ? read() : 0;
            psx_write_word(a, word);
            dma_cdrom_history_add_word(word);
            dirty_ram_mark_executable_range(a, 4);
        }
    } else if (i == DSM_MDEC_IN) {
        if (from_ram) {
            const uint32_t word = psx_read_word(a);
            void (*write)(uint32_t) = dma_mdec_port()->mdec_dma_write_word;
            if (write != nullptr) write(word);
        } else {
            psx_write_word(a, 0);
        }
    } else if (i == DSM_MDEC_OUT) {
        if (from_ram) {
            psx_read_word(a);
        } else {
            uint32_t (*read)(uint32_t*) = dma_mdec_source_port()->mdec_source_dma_read;
            uint32_t offset = 0;
            const uint32_t word = read != nullptr ? read(&offset) : 0;
            const uint32_t at = dma_ram_addr(m.cursor + 4u * offset);
            g_dma_cur_madr = at;
            psx_write_word(at, word);
        }
    } else {
        const PsxDmaSpuPort* spu = dma_spu_port();
        if (from_ram) {
            const uint32_t word = psx_read_word(a);
            if (spu->spu_dma_write != nullptr) spu->spu_dma_write(word);
        } else {
            psx_write_word(a, spu->spu_dma_read != nullptr ? spu->spu_dma_read() : 0);
        }
    }
    m.cursor = ((c.chcr & DMA_CHCR_STEP_BACK) != 0 ? m.cursor - 4u : m.cursor + 4u) & 0xFFFFFFu;
    m.words_left -= 1;
    m.blk_pos += 1;
    if (i == DSM_CD) g_dma.cdrom.remaining = m.words_left;
    if (chopping) {
        c.madr = m.cursor;
        c.bcr = (c.bcr & 0xFFFF0000u) | (m.words_left & 0xFFFFu);
    }
    m.credit -= word_cost(i, c.chcr);
    return true;
}

static bool dsm_ready(uint32_t i) {
    if (i == DSM_UPLOAD && (g_dma.ch[2].chcr & DMA_CHCR_FROM_RAM) != 0) return gpu_ll_ready() != 0;
    if (i == DSM_MDEC_IN) {
        int (*ready)(void) = dma_mdec_port()->mdec_dma_write_ready;
        return ready == nullptr || ready() != 0;
    }
    if (i == DSM_MDEC_OUT) {
        int (*ready)(void) = dma_mdec_port()->mdec_dma_read_ready;
        return ready == nullptr || ready() != 0;
    }
    return true;
}

static void steps_block(uint32_t i) {
    DmaSourceMachine& m = s_m[i];
    DmaChannel& c = g_dma.ch[dsm_channel[i]];
    while (m.running && m.credit >= 1) {
        if (!m.stage) {
            if (!dsm_ready(i)) {
                m.held = 1;
                return;
            }
            m.stage = 1;
            m.held = 0;
            m.node_count += 1;
            m.blk_pos = 0;
            m.blk_words = m.words_left = block_size(c.bcr);
            if (dma_sync_mode(c.chcr) == 0) {
                m.cursor = c.madr & 0xFFFFFFu;
            } else {
                c.bcr -= 0x10000u;
                m.link = m.cursor = c.madr & 0xFFFFFFu;
                if (i == DSM_UPLOAD) {
                    // The first word of a request block goes at once, even into debt.
                    m.credit -= 7;
                    if (!dsm_block_word(i)) return;
                }
            }
        } else if (!dsm_block_word(i)) {
            return;
        }
        if (m.stage && m.words_left == 0) {
            if (dma_sync_mode(c.chcr) == 1) {
                c.madr = m.cursor;
                m.stage = 0;
                if ((c.bcr >> 16) != 0) continue;
            }
            complete_machine(i);
            return;
        }
    }
}

static void steps_otc(void) {
    DmaSourceMachine& m = s_m[DSM_OTC];
    DmaChannel& c = g_dma.ch[6];
    while (m.running && m.credit >= 1) {
        if (!m.stage) {
            if ((c.chcr & DMA_CHCR_TRIGGER) == 0) {
                m.held = 1;
                return;
            }
            m.stage = 1;
            m.held = 0;
            m.node_count += 1;
            m.blk_words = m.words_left = block_size(c.bcr);
            m.cursor = c.madr & 0xFFFFFFu;
        }
        if ((m.cursor & DSM_ADDRESS_ERROR_BIT) != 0) {
            address_error(DSM_OTC);
            return;
        }
        const uint32_t a = dma_ram_addr(m.cursor);
        g_dma_cur_madr = a;
        psx_write_word(a, m.words_left == 1 ? 0xFFFFFFu : (m.cursor - 4u) & 0x1FFFFFu);
        m.cursor = (m.cursor - 4u) & 0xFFFFFFu;
        m.credit -= 1;
        m.words_left -= 1;
        if (m.words_left == 0) {
            complete_machine(DSM_OTC);
            return;
        }
    }
}

// One word of the current node: read, checked against the bounded profile and sent to GP0.
static bool ll_word(void) {
    DmaSourceMachine& m = s_m[DSM_LL];
    if ((m.cursor & DSM_ADDRESS_ERROR_BIT) != 0) {
        address_error(DSM_LL);
        return false;
    }
    const uint32_t a = dma_ram_addr(m.cursor);
    g_dma_cur_madr = a;
    const uint32_t word = psx_read_word(a);
    const uint32_t top = word >> 24;
    if (!reference_gpu() && !(top <= 0x01 || (top >= 0xE1 && top <= 0xE6))) dsm_fail("source GPU linked list: command outside the bounded profile");
    send_gp0(a, word);
    m.cursor = (m.cursor + 4u) & 0xFFFFFFu;
    m.words_left -= 1;
    return true;
}

static void steps_ll(void) {
    DmaSourceMachine& m = s_m[DSM_LL];
    DmaChannel& c = g_dma.ch[2];
    while (m.running && m.credit >= 1) {
        if (!m.stage) {
            const int ready = gpu_ll_ready();
            if (ready < 0) dsm_fail("source GPU linked list: GPU state outside the profile");
            if (ready == 0) {
                m.held = 1;
                return;
            }
            m.held = 0;
            const uint32_t a = c.madr;
            if ((a & DSM_ADDRESS_ERROR_BIT) != 0) {
                address_error(DSM_LL);
                return;
            }
            const uint32_t header = psx_read_word(a & 0x1FFFFCu);
            c.madr = header & 0xFFFFFFu;
            const uint32_t n = header >> 24;
            void (*node)(uint32_t, uint32_t) = dma_gpu_port()->gpu_set_gp0_linked_list_node;
            if (node != nullptr) node(a & 0x1FFFFCu, n);
            m.cursor = (a + 4u) & 0xFFFFFFu;
            m.words_left = n;
            m.node_count += 1;
            m.credit -= n == 0 ? 10 : 15;
            m.stage = 1;
        } else if (m.words_left > 0) {
            if (!ll_word()) return;
            m.credit -= 1;
        }
        if (m.stage && m.words_left == 0) {
            m.stage = 0;
            if (c.madr == 0xFFFFFFu) {
                complete_machine(DSM_LL);
                return;
            }
        }
    }
}

static void dsm_take_steps(uint32_t i) {
    if (i == DSM_OTC) {
        steps_otc();
    } else if (i == DSM_LL) {
        steps_ll();
    } else {
        steps_block(i);
    }
}

// ---- Service. ----

// The MDEC source's clock up to t: 128 cycles a call while more remain, at most 4,096 such calls,
// then the rest in one.
static void advance_mdec_clock(uint64_t t) {
    void (*advance)(uint32_t) = dma_mdec_source_port()->mdec_source_advance;
    if (!mdec_source() || advance == nullptr) {
        if (s_mdec_clock < t) s_mdec_clock = t;
        return;
    }
    for (uint32_t calls = 0; s_mdec_clock < t;) {
        const uint64_t left = t - s_mdec_clock;
        uint64_t step = calls < 4096 && left > DSM_EDGE ? uint64_t(DSM_EDGE) : left;
        if (step > 0x7FFFFFFFu) step = 0x7FFFFFFFu;
        advance(static_cast<uint32_t>(step));
        s_mdec_clock += step;
        ++calls;
    }
}

static void dsm_serve_at(uint64_t t) {
    advance_mdec_clock(t);
    for (uint32_t i : kServeOrder) {
        DmaSourceMachine& m = s_m[i];
        if (m.served_until < t) {
            if (m.running) {
                const uint64_t gap = t - m.served_until < DSM_CREDIT_LIMIT ? t - m.served_until : uint64_t{DSM_CREDIT_LIMIT};
                const int64_t credit = static_cast<int64_t>(m.credit) + static_cast<int64_t>(gap);
                m.credit = static_cast<int32_t>(credit < DSM_CREDIT_LIMIT ? credit : decltype(credit){DSM_CREDIT_LIMIT});
            }
            m.served_until = t;
        }
        if (m.running) {
            dsm_take_steps(i);
            // Unspent credit is dropped; debt carries over.
            if (m.running && m.credit > 0) m.credit = 0;
        }
    }
    dsm_eval_halt_stall();
}

static uint64_t latest_served(void) {
    uint64_t latest = 0;
    for (const DmaSourceMachine& m : s_m)
        if (m.served_until > latest) latest = m.served_until;
    return latest;
}

extern "C" void dsm_service_edges(uint64_t now) {
    uint64_t horizon = (latest_served() & ~uint64_t(DSM_EDGE - 1)) + DSM_EDGE;
    if (now < horizon) return;
    if (!dma_source_transfer_active() && !mdec_source()) {
        const uint64_t edge = now & ~uint64_t(DSM_EDGE - 1);
        for (DmaSourceMachine& m : s_m) m.served_until = edge;
        if (s_mdec_clock < edge) s_mdec_clock = edge;
        dsm_eval_halt_stall();
        return;
    }
    for (; horizon <= now; horizon += DSM_EDGE) dsm_serve_at(horizon);
}

extern "C" uint32_t dma_source_cycles_to_edge(void) {
    if (!dma_source_transfer_active()) return DMA_NO_EVENT;
    const uint64_t edge = (latest_served() & ~uint64_t(DSM_EDGE - 1)) + DSM_EDGE;
    const uint64_t now = now_cycle();
    return edge > now ? static_cast<uint32_t>(edge - now) : 1u;
}

// Serves the machines up to `t`, or, where they are already past it, re-evaluates the halt stall.
static void serve_or_stall(uint64_t t) {
    if (t > latest_served())
        dsm_serve_at(t);
    else
        dsm_eval_halt_stall();
}

// Serves the edges up to now, then now itself when it is past every machine's service.
static void serve_to_now(void) {
    const uint64_t now = now_cycle();
    dsm_service_edges(now);
    serve_or_stall(now);
}

extern "C" int dma_source_before_write(void) {
    if (s_guard) return 0;
    s_guard = 1;
    if (reference_gpu()) {
        s_reference_gpu_dma_write();
    } else {
        serve_to_now();
    }
    return 1;
}

extern "C" void dma_source_set_reference_gpu(void (*dma_write)(void)) {
    s_reference_gpu_dma_write = dma_write;
    s_flags = (s_flags & ~32u) | (dma_write != nullptr ? 32u : 0u);
}

extern "C" int dma_source_gpu_service_at(uint64_t t) {
    ++g_dma_exec_depth;
    dsm_service_edges(t);
    serve_or_stall(t);
    --g_dma_exec_depth;
    return reference_gpu() ? 1 : 0;
}

extern "C" int dma_source_gpu_service_at_exact(uint64_t t) {
    ++g_dma_exec_depth;
    serve_or_stall(t);
    --g_dma_exec_depth;
    return reference_gpu() ? 1 : 0;
}

extern "C" int dma_source_mdec_service_at_exact(uint64_t t) { return dma_source_gpu_service_at_exact(t); }

extern "C" void dma_source_after_write(int took_guard) {
    if (!took_guard) return;
    dsm_eval_halt_stall();
    s_guard = 0;
}

// ---- Starts and stops. ----

extern "C" int dsm_kick_machine(uint32_t n, uint32_t chcr_before) {
    switch (n) {
    case 0: return mdec_source() ? static_cast<int>(DSM_MDEC_IN) : -1;
    case 1: return mdec_source() ? static_cast<int>(DSM_MDEC_OUT) : -1;
    case 2:
        if (dma_sync_mode(chcr_before) == 2) return bounded_model() ? static_cast<int>(DSM_LL) : -1;
        return gpu_model() != 0 ? static_cast<int>(DSM_UPLOAD) : -1;
    case 3: return (s_flags & 4u) != 0 ? static_cast<int>(DSM_CD) : -1;
    case 4: return (s_flags & 16u) != 0 ? static_cast<int>(DSM_SPU) : -1;
    case 6: return (s_flags & 8u) != 0 ? static_cast<int>(DSM_OTC) : -1;
    default: return -1;
    }
}

extern "C" int dma_source_channel_running(uint32_t n) {
    for (uint32_t i = 0; i < DSM_COUNT; ++i)
        if (dsm_channel[i] == n && s_m[i].running) return 1;
    return 0;
}

extern "C" void dma_source_stop_channel(uint32_t n) {
    for (uint32_t i = 0; i < DSM_COUNT; ++i) {
        DmaSourceMachine& m = s_m[i];
        if (dsm_channel[i] != n || !m.running) continue;
        if (i == DSM_LL && m.stage) {
            for (uint32_t k = 0; k < DSM_STOP_ALLOWANCE && m.words_left > 0; ++k) {
                if ((m.cursor & DSM_ADDRESS_ERROR_BIT) != 0 || !ll_word()) break;
            }
        } else if (i != DSM_OTC && m.stage) {
            m.credit = DSM_STOP_ALLOWANCE;
            while (m.words_left > 0 && m.credit >= 1 && (m.cursor & DSM_ADDRESS_ERROR_BIT) == 0) {
                if (!dsm_block_word(i)) break;
            }
        }
        if (i == DSM_CD) dma_timing_cancel(3);
        clear_machine(m);
    }
}

// Charges the guest clock to the next 128-cycle edge while a machine holds the CPU.
static void hold_cpu(void) {
    while (dma_cpu_source_halted()) {
        const uint64_t before = now_cycle();
        const uint32_t step = DSM_EDGE - static_cast<uint32_t>(before & (DSM_EDGE - 1));
        psx_advance_cycles(step);
        const uint64_t after = now_cycle();
        if (after == before) break;  // a clock that cannot move (a replay) cannot be waited on
        dsm_service_edges(after);
    }
}

extern "C" void dma_source_kick(int machine) {
    const uint32_t i = static_cast<uint32_t>(machine);
    const uint32_t n = dsm_channel[i];
    const DmaChannel& c = g_dma.ch[n];
    g_dma.initiator_pc[n] = g_debug_last_store_pc;
    ++g_dma_exec_depth;
    const uint32_t sync = dma_sync_mode(c.chcr);
    const bool from_ram = (c.chcr & DMA_CHCR_FROM_RAM) != 0;
    if (i == DSM_LL && !from_ram) dsm_fail("source GPU linked list: direction to RAM");
    if (i != DSM_OTC && i != DSM_LL && sync >= 2) dsm_fail("source DMA: SyncMode 2/3 outside channel 2");
    const uint32_t ba = (c.bcr >> 16) != 0 ? c.bcr >> 16 : 0x10000u;
    if (i == DSM_UPLOAD && sync == 1 && from_ram) {
        uint32_t (*expected)(void) = dma_gpu_port()->gpu_dma_vram_upload_words;
        const uint64_t words = static_cast<uint64_t>(block_size(c.bcr)) * ba;
        if (expected != nullptr && expected() < words)
            dsm_fail("source GPU upload: the GPU is not expecting this many VRAM words");
    }
    if (i == DSM_CD && !from_ram) start_async_cdrom_transfer(block_size(c.bcr));
    if (i == DSM_SPU) {
        void (*trace)(uint32_t, uint32_t, uint32_t) = dma_spu_port()->audio_trace_event;
        if (trace != nullptr) trace(from_ram ? 8 : 11, block_size(c.bcr) * (sync != 0 ? ba : 1u), c.madr & 0x1FFFFCu);
    }
    DmaSourceMachine& m = s_m[i];
    m = DmaSourceMachine{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, now_cycle()};
    m.running = 1;
    m.credit = DSM_KICK_CREDIT;
    dsm_take_steps(i);
    if (m.running && m.credit > 0) m.credit = 0;
    dsm_eval_halt_stall();
    if (m.halts_cpu && !reference_gpu()) hold_cpu();
    // A machine still running needs its edges: the device service names its deadline again.
    if (m.running) psx_next_service_cycle = 0;
    g_dma_cur_ch = -1;
    --g_dma_exec_depth;
}

// ---- Wire form, perturbation and the machine check. ----

extern "C" uint32_t dma_src_wire_bytes(void) { return DMA_SRC_WIRE_BYTES; }

static int pst_w_u32(PstWriter* w, uint32_t value) { return pst_w_i32(w, static_cast<int32_t>(value)); }
static int pst_r_u32(PstReader* r, uint32_t* value) { return pst_r_i32(r, reinterpret_cast<int32_t*>(value)); }

extern "C" uint8_t* dma_src_wire_write(uint8_t* buffer) {
    if (buffer == nullptr) return nullptr;
    PstWriter w{buffer, buffer + DMA_SRC_WIRE_BYTES, 0};
    for (const DmaSourceMachine& m : s_m) {
        for (uint8_t b : {m.running, m.halts_cpu, m.stage, m.held}) pst_w_u8(&w, b);
        for (uint32_t v : {m.cursor, m.words_left, m.blk_words, m.blk_pos, m.node_count, m.link}) pst_w_u32(&w, v);
        pst_w_i32(&w, m.credit);
        pst_w_u64(&w, m.served_until);
    }
    pst_w_u32(&w, s_wait_live);
    pst_w_u32(&w, g_dma_cpu_read_wait);
    pst_w_u64(&w, s_mdec_clock);
    return buffer;
}

extern "C" int dsm_machine_valid(const DmaSourceMachine* m, uint64_t clock) {
    if (m->running > 1 || m->halts_cpu > 1 || m->stage > 1 || m->held > 1) return 0;
    if (!m->running && (m->halts_cpu || m->stage)) return 0;
    if (m->cursor >= 0x1000000u || m->link >= 0x1000000u) return 0;
    if (m->words_left > 0x10000u || m->blk_words > 0x10000u) return 0;
    if (m->credit < -static_cast<int32_t>(DSM_DEBT_LIMIT) || m->credit > static_cast<int32_t>(DSM_CREDIT_LIMIT)) return 0;
    return m->served_until <= clock ? 1 : 0;
}

// Whether machine i can run under the models in force (the two MDEC machines while the MDEC's
// reference source is active).
static bool machine_configured(uint32_t i) {
    switch (i) {
    case DSM_OTC: return (s_flags & 8u) != 0;
    case DSM_UPLOAD: return gpu_model() != 0;
    case DSM_LL: return bounded_model();
    case DSM_CD: return (s_flags & 4u) != 0;
    case DSM_SPU: return (s_flags & 16u) != 0;
    default: return mdec_source();
    }
}

// Parses the 296 bytes and applies them only when every machine passes the machine check, runs
// only under its own model, and both waits are ones the halt evaluation can publish.
struct DmaSourceWire {
    DmaSourceMachine machines[DSM_COUNT];
    uint32_t live, published;
    uint64_t clock;
};

static bool wire_parse(const uint8_t* data, DmaSourceWire* out) {
    PstReader r{data, data + DMA_SRC_WIRE_BYTES};
    for (DmaSourceMachine& m : out->machines) {
        for (uint8_t* b : {&m.running, &m.halts_cpu, &m.stage, &m.held}) pst_r_u8(&r, b);
        for (uint32_t* v : {&m.cursor, &m.words_left, &m.blk_words, &m.blk_pos, &m.node_count, &m.link})
            pst_r_u32(&r, v);
        pst_r_i32(&r, &m.credit);
        pst_r_u64(&r, &m.served_until);
    }
    pst_r_u32(&r, &out->live);
    pst_r_u32(&r, &out->published);
    pst_r_u64(&r, &out->clock);
    if (out->live > DSM_WAIT_LIMIT || out->published > DSM_WAIT_LIMIT) return false;
    for (uint32_t i = 0; i < DSM_COUNT; ++i) {
        if (!dsm_machine_valid(&out->machines[i], out->clock)) return false;
        if (out->machines[i].running && !machine_configured(i)) return false;
    }
    return true;
}

extern "C" int dma_src_wire_valid(const uint8_t* data) {
    DmaSourceWire w;
    return data != nullptr && wire_parse(data, &w) ? 1 : 0;
}

extern "C" int dma_src_wire_read(const uint8_t* data, uint32_t size) {
    DmaSourceWire w;
    if (data == nullptr || size != DMA_SRC_WIRE_BYTES || !wire_parse(data, &w)) return 0;
    std::memcpy(s_m, w.machines, sizeof s_m);
    s_wait_live = w.live;
    g_dma_cpu_read_wait = w.published;
    s_mdec_clock = w.clock;
    return 1;
}

extern "C" int dma_src_perturb(const char* name) {
    if (name == nullptr) return 0;
    if (std::strcmp(name, "wait.live") == 0) {
        s_wait_live ^= 1u;
        return 1;
    }
    if (std::strcmp(name, "wait.published") == 0) {
        g_dma_cpu_read_wait ^= 1u;
        return 1;
    }
    if (std::strcmp(name, "mdec.clock") == 0) {
        s_mdec_clock ^= 1u;
        return 1;
    }
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr) return 0;
    const size_t length = static_cast<size_t>(dot - name);
    for (uint32_t i = 0; i < DSM_COUNT; ++i) {
        if (std::strlen(kMachineNames[i]) != length || std::strncmp(name, kMachineNames[i], length) != 0) continue;
        DmaSourceMachine& m = s_m[i];
        const char* field = dot + 1;
        uint8_t* bytes[] = {&m.running, &m.halts_cpu, &m.stage, &m.held};
        static const char* const byte_names[] = {"running", "halts_cpu", "stage", "held"};
        for (uint32_t k = 0; k < 4; ++k) {
            if (std::strcmp(field, byte_names[k]) == 0) {
                *bytes[k] ^= 1u;
                return 1;
            }
        }
        uint32_t* words[] = {&m.cursor, &m.words_left, &m.blk_words, &m.blk_pos, &m.node_count, &m.link};
        static const char* const word_names[] = {"cursor", "words_left", "blk_words", "blk_pos", "node_count", "link"};
        for (uint32_t k = 0; k < 6; ++k) {
            if (std::strcmp(field, word_names[k]) == 0) {
                *words[k] ^= 1u;
                return 1;
            }
        }
        if (std::strcmp(field, "credit") == 0) {
            m.credit ^= 1;
            return 1;
        }
        if (std::strcmp(field, "served_until") == 0) {
            m.served_until ^= 1u;
            return 1;
        }
        return 0;
    }
    return 0;
}
