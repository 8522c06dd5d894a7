// The mod runtime's services to the interrupt check, the scheduler, the guest clock scale and the
// savestate container: its function-entry context and activity, its host-output scope and its
// snapshot blob.
#pragma once

void mod_state_register_runtime(void);
