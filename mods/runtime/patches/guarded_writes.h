// The committed plan's guarded writes into the main executable in guest RAM.
#pragma once

#include <cstdint>

extern "C" {

// Every dispatch of guest code; at the main executable's first entry the writes are decided.
void mod_runtime_on_dispatch(uint32_t address);
// After a whole machine state was loaded: writes again and the plugins' savestate callbacks.
void mod_runtime_on_savestate_loaded(void);

}  // extern "C"

namespace PSXZorvV4 {

// Lets guest dispatches reach mod_runtime_on_dispatch while the writes wait for their decision.
void arm_main_writes(bool armed);
// Says on standard error why the committed plan's writes wait when the game's entry, which decides
// them, is unknown.
void note_main_writes_waiting();

}  // namespace PSXZorvV4
