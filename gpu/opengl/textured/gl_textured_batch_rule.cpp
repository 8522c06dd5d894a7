// Break rules of the textured batch, checked in their fixed order.
#include "gpu/opengl/textured/gl_textured_batch_rule.h"

int tex_batch_break_reason(const TexBatchKey& batch, const TexBatchKey& next, const TexBatchRuleInputs& in) {
    if (batch.bank != next.bank || batch.live_clut != next.live_clut || batch.replacement != next.replacement ||
        in.stand_alone)
        return 0;
    if (batch.draw_class != next.draw_class) return 1;
    if (batch.set_mask != next.set_mask) return 2;
    if (in.check_mask && batch.filter != next.filter) return 3;
    if (batch.backdrop_gate != next.backdrop_gate) return 4;
    if (batch.window != next.window && !(in.window_batching && !in.check_mask)) return 5;
    if (batch.depth_mode != next.depth_mode || (in.post_mask_wanted && batch.bloom_3d != next.bloom_3d)) return 7;
    // Each pixel keeps the console's order only when overlapping triangles draw in separate batches.
    if (in.meets_earlier && tex_batch_two_pass(next.draw_class, in.check_mask)) return kTexBreakOverlap;
    return kTexBreakNone;
}

bool tex_batch_two_pass(int draw_class, int check_mask) {
    return draw_class < 0 ? check_mask != 0 : (draw_class != 4 || check_mask != 0);
}

bool tex_batch_full(int vertex_count) { return vertex_count >= kTexBatchVertexCapacity - 2; }
