// Host input back to its start state: bindings, mappings, player records, guard and sampling (tests).
#pragma once

void host_input_reset(void);
