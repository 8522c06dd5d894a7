// The determinism self-check at start-up: its safe-point poll, per-frame step, present-time load
// and the input chain's questions.
#pragma once

struct FrameLoopServices;
struct InputHostHooks;

void selfcheck_register_runtime(void);
void selfcheck_fill_services(FrameLoopServices* services);
void selfcheck_fill_input_hooks(InputHostHooks* hooks);
