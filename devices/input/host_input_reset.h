// Host input back to its start state: bindings, mappings, player records, guard and sampling (tests).
#pragma once

// Tests reset host input through it.
void host_input_reset(void);
