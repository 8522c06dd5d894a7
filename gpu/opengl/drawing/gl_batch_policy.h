// Draw-batch policy of textured primitives: the batch key (draw class) and the stand-alone flag.
#pragma once

#include <cstdint>

extern "C" {

// draw_class: -1 opaque, 0..3 one console blend mode drawn in two passes, 4 the one-pass
// dual-source class shared by every blend mode. stand_alone: the primitive is drawn alone.
struct GlBatchPolicy {
    int32_t draw_class;
    int32_t stand_alone;
};

// bank_batchable: the mod runtime lets a primitive of the selected texture bank share a batch.
GlBatchPolicy gl_batch_policy_lle(int blend, int check_mask, int bank_batchable);
// bank_selected: the primitive is drawn on a mod texture bank; only then does bank_batchable count
// for a semi-transparent primitive.
GlBatchPolicy gl_batch_policy_hle(int blend, int check_mask, int bank_selected, int bank_batchable);
// The policy in use.
GlBatchPolicy gl_batch_classify(int blend, int check_mask, int bank_selected, int bank_batchable);
const char* gl_batch_policy_name(void);

}  // extern "C"
