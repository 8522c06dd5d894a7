// Reference-model drawing: the model's drawing state (draw area, offset, draw mode, texture window,
// field) with the core's texture page and dither, handed to the software renderer's source path.
#include "gpu/gp0/gp0_source_draw.h"

#include "gpu/backend.h"
#include "gpu/gp0/gp0_internal.h"
#include "gpu/gpu_state.h"
#include "gpu/software/source/sw_source.h"
#include "gpu/source_gpu.h"
#include "runtime/exceptions/fatal.h"
#include "runtime/pst_writer.h"

namespace {

int32_t sext11(uint32_t v) { return static_cast<int32_t>(v << 21) >> 21; }

// The model's drawing registers as its register copy gives them.
struct ModelRegisters {
    int32_t area_x1, area_y1, area_x2, area_y2;
    int32_t offset_x, offset_y;
    uint32_t draw_mode, tex_window, display_mode, field_parity;
};

// Byte offsets of the drawing registers in the model's service wire.
enum : uint32_t {
    kWireArea = 68,  // x1, y1, x2, y2, then the offset x and y
    kWireDrawMode = 92,
    kWireTexWindow = 96,
    kWireDisplayMode = 104,
    kWireFieldParity = 116,
};

ModelRegisters model_registers() {
    uint8_t block[SOURCE_GPU_COPY_BLOCK_BYTES];
    source_gpu_runtime_copy(nullptr, block);
    const auto at = [&block](uint32_t wire_offset) { return pst_load_u32(block + wire_offset - SOURCE_GPU_COPY_BLOCK_START); };
    ModelRegisters r;
    r.area_x1 = static_cast<int32_t>(at(kWireArea));
    r.area_y1 = static_cast<int32_t>(at(kWireArea + 4));
    r.area_x2 = static_cast<int32_t>(at(kWireArea + 8));
    r.area_y2 = static_cast<int32_t>(at(kWireArea + 12));
    r.offset_x = static_cast<int32_t>(at(kWireArea + 16));
    r.offset_y = static_cast<int32_t>(at(kWireArea + 20));
    r.draw_mode = at(kWireDrawMode);
    r.tex_window = at(kWireTexWindow);
    r.display_mode = at(kWireDisplayMode);
    r.field_parity = at(kWireFieldParity);
    return r;
}

// Lines of the field on show are left undrawn in 480-line interlace unless drawing to the
// displayed area is allowed.
int field_skipped(const ModelRegisters& s) { return (s.display_mode & 0x24u) == 0x24u && (s.draw_mode & 0x400u) == 0; }

}  // namespace

uint32_t gpu_source_draw_triangle(const uint32_t* words, int half) {
    const ModelRegisters s = model_registers();
    const uint32_t op = words[0] >> 24;
    const bool shaded = (op & 0x10u) != 0, textured = (op & 0x04u) != 0;
    // Vertex k: its colour (shaded) at k * stride, its position after it, its texture word next.
    const int stride = 1 + (textured ? 1 : 0) + (shaded ? 1 : 0);
    if (textured && half == 0) {
        const uint32_t attribute = words[shaded ? 5 : 4] >> 16;
        gr_source_texture_control(5, attribute);
        gpu_apply_texpage_attribute(attribute);
    }
    const int first = half == 0 ? 0 : 1;
    int32_t xs[3], ys[3];
    uint32_t colours[3];
    SwSourceTexture tex{};
    for (int i = 0; i < 3; ++i) {
        const int vertex = first + i;
        const uint32_t position = words[vertex * stride + 1];
        xs[i] = sext11(position & 0xFFFFu) + s.offset_x;
        ys[i] = sext11(position >> 16) + s.offset_y;
        colours[i] = (shaded ? words[vertex * stride] : words[0]) & 0xFFFFFFu;
        if (textured) tex.uv[i] = words[vertex * stride + 2] & 0xFFFFu;
    }
    if (textured) {
        tex.page = gpu_texpage_bits() & 0x1FFu;
        tex.window = g_gpu.texture_window_value;
        tex.clut = static_cast<uint16_t>(words[2] >> 16);
        tex.raw = (op & 0x01u) != 0 ? 1u : 0u;
        tex.load_clut = half == 0 ? 1u : 0u;
    }
    gr_set_semi_transparency((op & 0x02u) != 0 ? 1 : 0, static_cast<int>(g_gpu.semi_transparency));
    uint32_t result = 0;
    if (!gr_draw_source_triangle(xs, ys, colours, shaded ? 1 : 0, static_cast<int>(g_gpu.dither_enabled),
                                 field_skipped(s), s.field_parity, textured ? &tex : nullptr, &result)) {
        psx_fatal_halt("Source GPU triangle requires native software rendering without geometry enhancement");
    }
    return result;
}

uint32_t gpu_source_draw_block(const uint32_t* words) {
    const ModelRegisters s = model_registers();
    const uint32_t op = words[0] >> 24;
    SwSourceBlock block{};
    block.words = words;
    block.draw_mode = s.draw_mode;
    block.window = s.tex_window;
    block.x = sext11(words[1] & 0xFFFFu) + s.offset_x;
    block.y = sext11(words[1] >> 16) + s.offset_y;
    block.interlace = static_cast<uint32_t>(field_skipped(s));
    block.x1 = s.area_x1;
    block.y1 = s.area_y1;
    block.x2 = s.area_x2;
    block.y2 = s.area_y2;
    block.field = s.field_parity;
    if (op == 0x80) gr_source_texture_control(2, 0);
    gr_set_semi_transparency((words[0] >> 25) & 1, static_cast<int>(g_gpu.semi_transparency));
    uint32_t result = 0;
    if (!gr_draw_source_block(&block, &result)) {
        psx_fatal_halt("Source GPU block requires native software rendering without enhancement");
    }
    return result;
}
