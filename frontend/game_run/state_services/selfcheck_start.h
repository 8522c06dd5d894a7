// The determinism self-check at start-up: its safe-point poll, per-frame step, present-time load,
// the present deferral of its windows and the input chain's questions.
#pragma once

struct FrameLoopServices;
struct InputHostHooks;

void selfcheck_register_runtime(void);
// Once the check was started and is on: during its windows the vertical blank's present waits for
// the end of the next interrupt check, where snapshots and loads are safe; a restore drops it.
// When netplay switches the check off for good, the deferral is withdrawn.
void selfcheck_register_present_deferral(void);
void selfcheck_fill_services(FrameLoopServices* services);
void selfcheck_fill_input_hooks(InputHostHooks* hooks);
