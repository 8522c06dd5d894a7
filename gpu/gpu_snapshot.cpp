// GPU savestate section: the register image "GPR1", the queue tail "GSQ1" while the timed queue is
// on, the reference model's snapshot and the raster block at the end.
#include "gpu/gpu_snapshot.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "gpu/backend.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_state.h"
#include "gpu/software/source/sw_source.h"
#include "gpu/source_gpu.h"
#include "gpu/widescreen/ws_services.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/exceptions/interrupts_snapshot.h"

enum : uint32_t {
    HOLD_TICK_BIT = 0x100,
    HOLD_MARKER_BIT = 0x200,  // set by every writer that knows the tick bit
    HOLD_VALUE_MASK = 0x3,
    QUEUE_REFERENCE_FLAG = 0x20,
    QUEUE_RANK_LIMIT = 0x10000,
    QUEUE_CREDIT_LIMIT = 256,
    GP0_COLLECTING = 1,
    GP0_UPLOAD = 2,
};

// ---- The register image. ----

namespace {

enum class Kind : uint8_t { Field, CommandBuffer, HoldWord, Tag };

struct ImageField {
    Kind kind;
    uint16_t member;  // offset in GpuState
    uint8_t width;    // bytes in the image and in GpuState
    bool is_signed;
    int64_t lo, hi;   // accepted range
};

constexpr int64_t ANY_LO = INT32_MIN;
constexpr int64_t ANY_HI = UINT32_MAX;

#define GPR1_FIELD(name, lo, hi)                                                                          \
    ImageField {                                                                                          \
        Kind::Field, offsetof(GpuState, name), sizeof(GpuState::name), std::is_signed_v<decltype(GpuState::name)>, \
            lo, hi                                                                                        \
    }

// The image in its order; offsets follow from the widths (the tag lands at 288).
constexpr ImageField kImage[] = {
    GPR1_FIELD(texpage_x, 0, 15),
    GPR1_FIELD(texpage_y, 0, 1),
    GPR1_FIELD(semi_transparency, 0, 3),
    GPR1_FIELD(texpage_colors, 0, 3),
    GPR1_FIELD(dither_enabled, 0, 1),
    GPR1_FIELD(draw_to_display, 0, 1),
    GPR1_FIELD(texture_disable, 0, 1),
    GPR1_FIELD(texture_window_value, 0, 0xFFFFF),
    GPR1_FIELD(set_mask_bit, 0, 1),
    GPR1_FIELD(check_mask_bit, 0, 1),
    GPR1_FIELD(interlace_field, 0, 1),
    GPR1_FIELD(reverse_flag, 0, 1),
    GPR1_FIELD(draw_area_left, 0, 1023),
    GPR1_FIELD(draw_area_top, 0, 1023),
    GPR1_FIELD(draw_area_right, 0, 1023),
    GPR1_FIELD(draw_area_bottom, 0, 1023),
    GPR1_FIELD(draw_offset_x, -1024, 1023),
    GPR1_FIELD(draw_offset_y, -1024, 1023),
    GPR1_FIELD(hres1, 0, 3),
    GPR1_FIELD(hres2, 0, 1),
    GPR1_FIELD(vres, 0, 1),
    GPR1_FIELD(video_mode, 0, 1),
    GPR1_FIELD(display_depth, 0, 1),
    GPR1_FIELD(vertical_interlace, 0, 1),
    GPR1_FIELD(display_disabled, 0, 1),
    GPR1_FIELD(irq1_flag, 0, 1),
    GPR1_FIELD(dma_direction, 0, 3),
    GPR1_FIELD(lcf, 0, 1),
    GPR1_FIELD(display_area_x, 0, 1023),
    GPR1_FIELD(display_area_y, 0, 511),
    GPR1_FIELD(h_display_x1, 0, 4095),
    GPR1_FIELD(h_display_x2, 0, 4095),
    GPR1_FIELD(v_display_y1, 0, 1023),
    GPR1_FIELD(v_display_y2, 0, 1023),
    GPR1_FIELD(gpuread_latch, ANY_LO, ANY_HI),
    GPR1_FIELD(gp0_state, 0, 4),
    ImageField{Kind::CommandBuffer, offsetof(GpuState, gp0_cmd_buf), 4, false, ANY_LO, ANY_HI},
    GPR1_FIELD(gp0_words_collected, 0, 16),
    GPR1_FIELD(gp0_words_needed, 0, 16),
    GPR1_FIELD(gp0_next_source_addr, ANY_LO, ANY_HI),
    GPR1_FIELD(gp0_cmd_source_addr, ANY_LO, ANY_HI),
    GPR1_FIELD(polyline_color, ANY_LO, ANY_HI),
    GPR1_FIELD(polyline_prev_x, -2048, 2047),
    GPR1_FIELD(polyline_prev_y, -2048, 2047),
    GPR1_FIELD(polyline_prev_c, ANY_LO, ANY_HI),
    GPR1_FIELD(polyline_semi_trans, 0, 1),
    GPR1_FIELD(polyline_has_prev, 0, 3),
    GPR1_FIELD(vram_write_x, 0, 1023),
    GPR1_FIELD(vram_write_y, 0, 511),
    GPR1_FIELD(vram_write_w, 0, 1024),
    GPR1_FIELD(vram_write_h, 0, 512),
    GPR1_FIELD(vram_write_col, ANY_LO, ANY_HI),
    GPR1_FIELD(vram_write_row, ANY_LO, ANY_HI),
    GPR1_FIELD(vram_write_remaining, 0, 0x40000),
    GPR1_FIELD(vram_read_active, 0, 1),
    GPR1_FIELD(vram_read_x, 0, 1023),
    GPR1_FIELD(vram_read_y, 0, 511),
    GPR1_FIELD(vram_read_w, 0, 1024),
    GPR1_FIELD(vram_read_h, 0, 512),
    GPR1_FIELD(vram_read_col, ANY_LO, ANY_HI),
    GPR1_FIELD(vram_read_row, ANY_LO, ANY_HI),
    GPR1_FIELD(depth24_span, 0, 1024),
    ImageField{Kind::HoldWord, 0, 4, false, 0, 0},
    GPR1_FIELD(prev_display_height, 0, 1023),
    ImageField{Kind::Tag, 0, 4, false, 0, 0},
    GPR1_FIELD(gpuread_data_last, ANY_LO, ANY_HI),
};

#undef GPR1_FIELD

constexpr uint32_t image_bytes() {
    uint32_t n = 0;
    for (const ImageField& f : kImage) n += f.kind == Kind::CommandBuffer ? 64 : f.width;
    return n;
}
static_assert(image_bytes() == GPU_SNAP_IMAGE_BYTES, "GPR1 image is 296 bytes");

// A member's value, sign- or zero-extended.
int64_t member_value(const GpuState& g, const ImageField& f) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&g) + f.member;
    if (f.width == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return f.is_signed ? int64_t(int16_t(v)) : int64_t(v);
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return f.is_signed ? int64_t(int32_t(v)) : int64_t(v);
}

void set_member(GpuState* g, const ImageField& f, uint32_t raw) {
    uint8_t* p = reinterpret_cast<uint8_t*>(g) + f.member;
    if (f.width == 2) {
        const uint16_t v = static_cast<uint16_t>(raw);
        std::memcpy(p, &v, 2);
    } else {
        std::memcpy(p, &raw, 4);
    }
}

uint32_t hold_word(const GpuState& g) {
    return (g.present_hold & 0xFFu) | HOLD_MARKER_BIT | (g.hold_tick ? HOLD_TICK_BIT : 0u);
}

// A hold word without the marker bit comes from a writer that knew no tick bit: the tick is then
// derived from the hold bits.
void decode_hold_word(GpuState* g, uint32_t word) {
    g->present_hold = word & 0xFFu;
    g->hold_tick = (word & HOLD_MARKER_BIT) != 0 ? (word & HOLD_TICK_BIT) != 0 : (word & 0x1FFu) != 0;
}

// Every field in its range and the intake's counters consistent with its state, so that no later
// GP0 word or GPUREAD can index past the command buffer or the transfer rectangle.
bool image_in_range(const GpuState& g, uint32_t hold, bool marker_required) {
    for (const ImageField& f : kImage) {
        if (f.kind != Kind::Field) continue;
        const int64_t v = member_value(g, f);
        if (v < f.lo || v > f.hi) return false;
    }
    if ((hold & ~(HOLD_VALUE_MASK | HOLD_TICK_BIT | HOLD_MARKER_BIT)) != 0) return false;
    if (marker_required && (hold & HOLD_MARKER_BIT) == 0) return false;
    if (g.gp0_state == GP0_COLLECTING &&
        (g.gp0_words_collected < 1 || g.gp0_words_needed < 2 || g.gp0_words_needed <= g.gp0_words_collected))
        return false;
    if (g.gp0_state == GP0_UPLOAD &&
        (g.vram_write_w == 0 || g.vram_write_h == 0 || g.vram_write_col >= g.vram_write_w ||
         g.vram_write_row >= g.vram_write_h || g.vram_write_remaining == 0))
        return false;
    if (g.vram_read_active &&
        (g.vram_read_w == 0 || g.vram_read_h == 0 || g.vram_read_col >= g.vram_read_w || g.vram_read_row >= g.vram_read_h))
        return false;
    return true;
}

// Reads the image into a copy of the GPU state; false when it ends early or is not tagged.
bool image_parse(PstReader* r, GpuState* g, uint32_t* hold) {
    for (const ImageField& f : kImage) {
        int32_t word = 0;
        int16_t half = 0;
        switch (f.kind) {
        case Kind::CommandBuffer:
            for (uint32_t& w : g->gp0_cmd_buf) {
                if (!pst_r_i32(r, &word)) return false;
                w = static_cast<uint32_t>(word);
            }
            break;
        case Kind::HoldWord:
            if (!pst_r_i32(r, &word)) return false;
            *hold = static_cast<uint32_t>(word);
            decode_hold_word(g, *hold);
            break;
        case Kind::Tag:
            if (!pst_r_i32(r, &word) || static_cast<uint32_t>(word) != GPU_SNAP_IMAGE_TAG) return false;
            break;
        case Kind::Field:
            if (f.width == 2) {
                if (!pst_r_i16(r, &half)) return false;
                set_member(g, f, static_cast<uint16_t>(half));
            } else {
                if (!pst_r_i32(r, &word)) return false;
                set_member(g, f, static_cast<uint32_t>(word));
            }
            break;
        }
    }
    return true;
}

}  // namespace

extern "C" int gpu_snap_emit(PstWriter* w) {
    for (const ImageField& f : kImage) {
        int ok = 1;
        switch (f.kind) {
        case Kind::CommandBuffer:
            for (uint32_t word : g_gpu.gp0_cmd_buf) ok = ok && pst_w_i32(w, static_cast<int32_t>(word));
            break;
        case Kind::HoldWord: ok = pst_w_i32(w, static_cast<int32_t>(hold_word(g_gpu))); break;
        case Kind::Tag: ok = pst_w_i32(w, GPU_SNAP_IMAGE_TAG); break;
        case Kind::Field: {
            const uint32_t v = static_cast<uint32_t>(member_value(g_gpu, f));
            ok = f.width == 2 ? pst_w_i16(w, static_cast<int16_t>(v)) : pst_w_i32(w, static_cast<int32_t>(v));
            break;
        }
        }
        if (!ok) return 0;
    }
    return 1;
}

extern "C" int gpu_snap_parse(PstReader* r) {
    if (r == nullptr) return 0;
    PstReader cursor = *r;
    GpuState g = g_gpu;
    uint32_t hold = 0;
    if (!image_parse(&cursor, &g, &hold) || !image_in_range(g, hold, false)) return 0;
    g_gpu = g;
    *r = cursor;
    return 1;
}

extern "C" void gpu_snapshot_mask_present_helpers(uint8_t* image, uint32_t size) {
    if (image != nullptr && size >= GPU_SNAP_IMAGE_BYTES) std::memset(image + 276, 0, 12);
}

// ---- The tail: queue, reference model, raster block. ----

static bool queue_on(void) { return g_gpu.queue.dma_model != 0; }

static uint32_t queue_model_word(void) {
    return g_gpu.queue.dma_model | (source_gpu_runtime_active() ? QUEUE_REFERENCE_FLAG : 0u);
}

// The source drawing path's texture record rides behind the reference model's snapshot.
static uint32_t texture_record_bytes(void) { return source_gpu_runtime_active() ? sw_source_texture_snapshot_bytes() : 0; }

static uint32_t tail_bytes(void) {
    uint32_t n = interrupts_source_snapshot_bytes();
    if (queue_on()) n += GPU_SNAP_QUEUE_BYTES + source_gpu_runtime_snapshot_bytes() + texture_record_bytes();
    return n;
}

static void queue_emit(PstWriter* w) {
    const GpuCommandQueue& q = g_gpu.queue;
    pst_w_i32(w, GPU_SNAP_QUEUE_TAG);
    pst_w_i32(w, static_cast<int32_t>(queue_model_word()));
    for (uint32_t v : q.words) pst_w_i32(w, static_cast<int32_t>(v));
    for (uint32_t v : q.sources) pst_w_i32(w, static_cast<int32_t>(v));
    for (uint32_t v : q.ranks) pst_w_i32(w, static_cast<int32_t>(v));
    pst_w_i32(w, static_cast<int32_t>(q.count));
    pst_w_i32(w, q.credit);
    pst_w_u64(w, q.clock);
    pst_w_i32(w, static_cast<int32_t>(q.throttle));
    pst_w_i32(w, q.throttle_level);
    pst_w_i32(w, q.second_cost);
    pst_w_i32(w, static_cast<int32_t>(q.reserved[1]));
    pst_w_i32(w, static_cast<int32_t>(q.reserved[0]));
}

// The queue tail into `q` (the model word is checked, not stored); false when refused.
static bool queue_parse(const uint8_t* p, GpuCommandQueue* q) {
    PstReader r{p, p + GPU_SNAP_QUEUE_BYTES};
    int32_t tag = 0, model = 0, v = 0;
    pst_r_i32(&r, &tag);
    pst_r_i32(&r, &model);
    if (static_cast<uint32_t>(tag) != GPU_SNAP_QUEUE_TAG || static_cast<uint32_t>(model) != queue_model_word()) return false;
    for (uint32_t* array : {q->words, q->sources, q->ranks})
        for (int i = 0; i < 16; ++i) {
            pst_r_i32(&r, &v);
            array[i] = static_cast<uint32_t>(v);
        }
    pst_r_i32(&r, &v);
    q->count = static_cast<uint32_t>(v);
    pst_r_i32(&r, &q->credit);
    pst_r_u64(&r, &q->clock);
    pst_r_i32(&r, &v);
    q->throttle = static_cast<uint32_t>(v);
    pst_r_i32(&r, &q->throttle_level);
    pst_r_i32(&r, &q->second_cost);
    pst_r_i32(&r, &v);
    q->reserved[1] = static_cast<uint32_t>(v);
    pst_r_i32(&r, &v);
    q->reserved[0] = static_cast<uint32_t>(v);
    for (uint32_t rank : q->ranks)
        if (rank >= QUEUE_RANK_LIMIT) return false;
    return q->count <= 16 && q->credit <= static_cast<int32_t>(QUEUE_CREDIT_LIMIT) && q->throttle <= 1 &&
           q->second_cost >= 0 && q->reserved[1] <= 2 && q->reserved[0] <= 1;
}

extern "C" int gpu_source_tail_read(const uint8_t* buffer, uint32_t size, int apply) {
    if (size != tail_bytes()) return 0;
    if (size == 0) return 1;
    if (buffer == nullptr) return 0;
    if (!queue_on()) return interrupts_source_snapshot_read(buffer, size, apply);
    const uint32_t raster_bytes = interrupts_source_snapshot_bytes();
    const uint8_t* raster = buffer + size - raster_bytes;
    const uint8_t* model = buffer + GPU_SNAP_QUEUE_BYTES;
    const uint32_t model_bytes = source_gpu_runtime_snapshot_bytes();
    const uint8_t* texture = model + model_bytes;
    const uint32_t texture_bytes = texture_record_bytes();
    GpuCommandQueue q = g_gpu.queue;
    if (!interrupts_source_snapshot_read(raster, raster_bytes, 0) || !queue_parse(buffer, &q) ||
        !source_gpu_runtime_snapshot_read(model, model_bytes, 0) ||
        (texture_bytes != 0 && !sw_source_texture_snapshot_read(texture, texture_bytes, 0)))
        return 0;
    if (!apply) return 1;
    interrupts_source_snapshot_read(raster, raster_bytes, 1);
    g_gpu.queue = q;
    source_gpu_runtime_snapshot_read(model, model_bytes, 1);
    if (texture_bytes != 0) sw_source_texture_snapshot_read(texture, texture_bytes, 1);
    return 1;
}

// ---- The section. ----

extern "C" uint32_t gpu_snapshot_bytes(void) {
    PstWriter size_pass{nullptr, nullptr, 0};
    gpu_snap_emit(&size_pass);
    return static_cast<uint32_t>(size_pass.count) + tail_bytes();
}

extern "C" void gpu_snapshot_write(uint8_t* buffer) {
    if (buffer == nullptr) return;
    const uint32_t size = gpu_snapshot_bytes();
    PstWriter w{buffer, buffer + size, 0};
    gpu_snap_emit(&w);
    if (queue_on()) {
        queue_emit(&w);
        source_gpu_runtime_snapshot_write(w.cur);
        if (texture_record_bytes() != 0) sw_source_texture_snapshot_write(w.cur + source_gpu_runtime_snapshot_bytes());
    }
    interrupts_source_snapshot_write(buffer + size - interrupts_source_snapshot_bytes());
}

extern "C" uint32_t gpu_cosim_snapshot_bytes(void) { return gpu_snapshot_bytes(); }
extern "C" void gpu_cosim_snapshot_write(uint8_t* buffer) { gpu_snapshot_write(buffer); }

extern "C" int gpu_snapshot_validate(const uint8_t* buffer, uint32_t size) {
    if (buffer == nullptr || size != gpu_snapshot_bytes() || size < GPU_SNAP_IMAGE_BYTES) return 0;
    if (!gpu_source_tail_read(buffer + GPU_SNAP_IMAGE_BYTES, size - GPU_SNAP_IMAGE_BYTES, 0)) return 0;
    PstReader r{buffer, buffer + GPU_SNAP_IMAGE_BYTES};
    GpuState g = g_gpu;
    uint32_t hold = 0;
    return image_parse(&r, &g, &hold) && image_in_range(g, hold, true) ? 1 : 0;
}

extern "C" int gpu_snapshot_read(const uint8_t* buffer, uint32_t size) {
    if (!gpu_snapshot_validate(buffer, size)) return 0;
    PstReader r{buffer, buffer + GPU_SNAP_IMAGE_BYTES};
    gpu_snap_parse(&r);
    gpu_source_tail_read(buffer + GPU_SNAP_IMAGE_BYTES, size - GPU_SNAP_IMAGE_BYTES, 1);
    const uint64_t now = psx_get_cycle_count();
    g_gpu.draw_credit = 0;
    g_gpu.busy_until = g_gpu.last_charge = now;
    psx_video_timing_set_pal(static_cast<int>(g_gpu.video_mode));
    gpu_ws()->reset_frame_state(gpu_frame_count() - 1000);
    gr_set_draw_area(g_gpu.draw_area_left, g_gpu.draw_area_top, g_gpu.draw_area_right, g_gpu.draw_area_bottom);
    gr_set_dither(static_cast<int>(g_gpu.dither_enabled));
    if (queue_on()) {
        gr_set_mask_bits(static_cast<int>(g_gpu.set_mask_bit), static_cast<int>(g_gpu.check_mask_bit));
        gr_set_texture_window(g_gpu.texture_window_value);
        gr_set_draw_offset(g_gpu.draw_offset_x, g_gpu.draw_offset_y);
        gr_set_semi_transparency(0, static_cast<int>(g_gpu.semi_transparency));
    }
    gr_vram_upload_set_open(g_gpu.gp0_state == GP0_UPLOAD ? 1 : 0);
    gpu_ws()->nw_sync_target();
    return 1;
}
