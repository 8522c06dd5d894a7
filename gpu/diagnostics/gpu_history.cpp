// Transfer histories and the shaded-quad capture: diagnostic records of CPU-VRAM transfers and shaded quads.
#include "gpu/diagnostics/gpu_history.h"

#include <cstring>

#include "gpu/gpu_host_hooks.h"
#include "runtime/cpu_state.h"
#include "runtime/memory/memory.h"

namespace {

constexpr uint32_t A0_CAPACITY = 128, C0_CAPACITY = 256, QUAD_CAPACITY = 32;
enum { REG_A0 = 4, REG_A1 = 5, REG_S1 = 17, REG_S2 = 18, REG_SP = 29, REG_RA = 31 };

struct UploadRecord {
    uint16_t x, y, w, h;
    uint32_t data[4];
    uint32_t count;
    uint32_t func;
    uint32_t sp, ra, s1, s2, a0, a1;
    uint32_t frame;
    uint32_t stack[10];
};

struct ReadRecord {
    uint16_t x, y, w, h;
    uint32_t func;
    uint32_t sp, s1;
    uint32_t data[4];
    uint32_t count;
    uint32_t frame;
};

UploadRecord a0_history[A0_CAPACITY];
uint32_t g_a0_count = 0;
int a0_open = -1;

ReadRecord c0_history_fwd[C0_CAPACITY];
uint64_t c0_total = 0;
int c0_open = -1;

GpuShadedQuadRecord quad_records[QUAD_CAPACITY];
uint32_t quad_count = 0;
bool quad_armed = false;

uint32_t reg(const CPUState* cpu, int r) { return cpu ? cpu->r[r] : 0; }

// A guest RAM word at sp + offset, or 0 when it lies beyond RAM.
uint32_t stack_word(uint32_t sp, uint32_t offset) {
    uint32_t base = sp & g_psx_ram_mask & 0x7FFFFF;
    if (!g_psx_ram || base + offset + 4 > g_psx_ram_size) return 0;
    uint32_t word;
    std::memcpy(&word, g_psx_ram + base + offset, 4);
    return word;
}

const ReadRecord* c0_record(uint32_t i) {
    uint32_t held = c0_total < C0_CAPACITY ? static_cast<uint32_t>(c0_total) : C0_CAPACITY;
    if (i >= held) return nullptr;
    uint32_t slot = c0_total <= C0_CAPACITY ? i : static_cast<uint32_t>((i + c0_total) % C0_CAPACITY);
    return &c0_history_fwd[slot];
}

}  // namespace

void gpu_history_upload_begin(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    if (g_a0_count >= A0_CAPACITY) {
        a0_open = -1;
        return;
    }
    const CPUState* cpu = gpu_debug_cpu();
    UploadRecord& r = a0_history[g_a0_count];
    r = UploadRecord{};
    r.x = static_cast<uint16_t>(x);
    r.y = static_cast<uint16_t>(y);
    r.w = static_cast<uint16_t>(w);
    r.h = static_cast<uint16_t>(h);
    r.func = gpu_current_function();
    r.frame = static_cast<uint32_t>(gpu_frame_count());
    r.sp = reg(cpu, REG_SP);
    r.ra = reg(cpu, REG_RA);
    r.s1 = reg(cpu, REG_S1);
    r.s2 = reg(cpu, REG_S2);
    r.a0 = reg(cpu, REG_A0);
    r.a1 = reg(cpu, REG_A1);
    if (cpu)
        for (uint32_t i = 0; i < 10; i++) r.stack[i] = stack_word(r.sp, 4 * i);
    a0_open = static_cast<int>(g_a0_count++);
}

void gpu_history_upload_word(uint32_t word) {
    if (a0_open < 0) return;
    UploadRecord& r = a0_history[a0_open];
    if (r.count < 4) r.data[r.count] = word;
    r.count++;
}

void gpu_history_upload_end(void) { a0_open = -1; }

void gpu_history_read_begin(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    const CPUState* cpu = gpu_debug_cpu();
    uint32_t slot = static_cast<uint32_t>(c0_total % C0_CAPACITY);
    ReadRecord& r = c0_history_fwd[slot];
    r = ReadRecord{};
    r.x = static_cast<uint16_t>(x);
    r.y = static_cast<uint16_t>(y);
    r.w = static_cast<uint16_t>(w);
    r.h = static_cast<uint16_t>(h);
    r.func = gpu_current_function();
    r.sp = reg(cpu, REG_SP);
    r.s1 = reg(cpu, REG_S1);
    r.frame = static_cast<uint32_t>(gpu_frame_count());
    c0_open = static_cast<int>(slot);
    c0_total++;
}

void gpu_history_read_word(uint32_t word, bool ended) {
    if (c0_open < 0) return;
    ReadRecord& r = c0_history_fwd[c0_open];
    if (r.count < 4) r.data[r.count] = word;
    r.count++;
    if (ended) c0_open = -1;
}

void gpu_shaded_quad_capture_note(const int32_t* x, const int32_t* y, const uint32_t* color) {
    if (!quad_armed || quad_count >= QUAD_CAPACITY) return;
    GpuShadedQuadRecord& r = quad_records[quad_count++];
    std::memcpy(r.x, x, sizeof r.x);
    std::memcpy(r.y, y, sizeof r.y);
    std::memcpy(r.color, color, sizeof r.color);
}

extern "C" uint32_t gpu_get_a0_count(void) { return g_a0_count; }

extern "C" int gpu_get_a0_history(uint32_t i, uint32_t* x, uint32_t* y, uint32_t* w, uint32_t* h, uint32_t* data0,
                                  uint32_t* data1, uint32_t* count) {
    if (i >= g_a0_count) return 0;
    const UploadRecord& r = a0_history[i];
    *x = r.x;
    *y = r.y;
    *w = r.w;
    *h = r.h;
    *data0 = r.data[0];
    *data1 = r.data[1];
    *count = r.count;
    return 1;
}

extern "C" int gpu_get_a0_extra(uint32_t i, uint32_t* func, uint32_t* sp, uint32_t* ra, uint32_t* s1, uint32_t* block) {
    if (i >= g_a0_count) return 0;
    const UploadRecord& r = a0_history[i];
    *func = r.func;
    *sp = r.sp;
    *ra = r.ra;
    *s1 = r.s1;
    std::memcpy(block, r.stack, sizeof r.stack);
    return 1;
}

extern "C" int gpu_get_a0_src(uint32_t i, uint32_t* s2, uint32_t* a0, uint32_t* a1, uint32_t* frame) {
    if (i >= g_a0_count) return 0;
    const UploadRecord& r = a0_history[i];
    *s2 = r.s2;
    *a0 = r.a0;
    *a1 = r.a1;
    *frame = r.frame;
    return 1;
}

extern "C" uint64_t gpu_get_c0_total(void) { return c0_total; }
extern "C" uint32_t gpu_get_c0_count(void) { return c0_total < C0_CAPACITY ? static_cast<uint32_t>(c0_total) : C0_CAPACITY; }

extern "C" int gpu_get_c0_history(uint32_t i, uint32_t* x, uint32_t* y, uint32_t* w, uint32_t* h, uint32_t* func,
                                  uint32_t* sp, uint32_t* s1, uint32_t* data0, uint32_t* data1, uint32_t* count) {
    const ReadRecord* r = c0_record(i);
    if (!r) return 0;
    *x = r->x;
    *y = r->y;
    *w = r->w;
    *h = r->h;
    *func = r->func;
    *sp = r->sp;
    *s1 = r->s1;
    *data0 = r->data[0];
    *data1 = r->data[1];
    *count = r->count;
    return 1;
}

extern "C" uint32_t gpu_get_c0_frame(uint32_t i) {
    const ReadRecord* r = c0_record(i);
    return r ? r->frame : 0;
}

extern "C" void gpu_arm_shaded_quad_capture(void) {
    quad_armed = true;
    quad_count = 0;
}

extern "C" uint32_t gpu_get_shaded_quad_capture(const GpuShadedQuadRecord** out) {
    quad_armed = false;
    *out = quad_records;
    return quad_count;
}

extern "C" void gpu_history_reset_for_test(void) {
    g_a0_count = 0;
    a0_open = -1;
    c0_total = 0;
    c0_open = -1;
    quad_count = 0;
    quad_armed = false;
}
