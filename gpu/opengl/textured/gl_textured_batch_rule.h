// When the textured batch must be drawn before the next triangle joins it.
#pragma once

#include <cstdint>

constexpr int kTexBatchVertexCapacity = 8190;

// The state a textured batch takes from its first triangle.
struct TexBatchKey {
    int draw_class;
    int set_mask;
    int filter;
    int backdrop_gate;
    int depth_mode;
    int bloom_3d;
    int bank;  // selected texture bank, 0 none
    int live_clut;
    uint32_t replacement;  // GL texture of the replacement image, 0 none
    uint32_t window;       // mask x, mask y, offset x, offset y in 5-bit fields from bit 0
};

struct TexBatchRuleInputs {
    int stand_alone;       // the new triangle is drawn alone
    int check_mask;
    int window_batching;   // texture-window changes may share a batch
    int post_mask_wanted;  // the bloom-source mask is drawn
    int meets_earlier;     // the new triangle's box meets an earlier one's in the batch
};

enum { kTexBreakNone = -1, kTexBreakFull = 6, kTexBreakOverlap = 8 };

// Whether a batch of this class draws in two passes (opaque texels, then semi-transparent ones or
// the stencil marks of the STP texels), so that overlapping triangles would land out of order.
bool tex_batch_two_pass(int draw_class, int check_mask);

// The first reason (0..5, 7, 8) that ends a non-empty batch before `next` joins it, or kTexBreakNone.
int tex_batch_break_reason(const TexBatchKey& batch, const TexBatchKey& next, const TexBatchRuleInputs& in);
// True when three more vertices need a fresh batch (reason 6).
bool tex_batch_full(int vertex_count);
