// Precise geometry: checkpoints that put every shadow back after a replayed render pass.
#pragma once

extern "C" {

// Nested; only the outermost begin saves and the outermost rollback restores.
void pgxp_checkpoint_begin(void);
void pgxp_checkpoint_rollback(void);

}  // extern "C"
