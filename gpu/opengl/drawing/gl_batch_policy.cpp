// Draw-batch policy: which textured primitives share a batch and which are drawn alone.
#include "gpu/opengl/drawing/gl_batch_policy.h"

extern "C" {

GlBatchPolicy gl_batch_policy_lle(int blend, int check_mask, int bank_batchable) {
    GlBatchPolicy p;
    if (blend < 0) p.draw_class = -1;
    else if (check_mask || blend == 2) p.draw_class = blend;
    else p.draw_class = 4;
    p.stand_alone = (!bank_batchable && blend >= 0) ? 1 : 0;
    return p;
}

// Subtractive blending and mask checking need the two-pass path; everything else shares the
// dual-source class. A semi-transparent primitive on a mod texture bank keeps that class but is
// drawn alone unless the mod runtime lets its bank's primitives share a batch.
GlBatchPolicy gl_batch_policy_hle(int blend, int check_mask, int bank_selected, int bank_batchable) {
    if (blend == 2 || check_mask || (bank_selected && blend >= 0))
        return gl_batch_policy_lle(blend, check_mask, bank_batchable);
    return GlBatchPolicy{4, 0};
}

GlBatchPolicy gl_batch_classify(int blend, int check_mask, int bank_selected, int bank_batchable) {
    return gl_batch_policy_hle(blend, check_mask, bank_selected, bank_batchable);
}

const char* gl_batch_policy_name(void) { return "HLE"; }

}  // extern "C"
