// The mod runtime's services to the interrupt check and the savestate container: its function-entry
// context and activity, and its snapshot blob.
#pragma once

void mod_state_register_runtime(void);
