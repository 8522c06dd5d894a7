// Services of the areas above host input, registered by start-up.
#include "devices/input/input_host_hooks.h"

namespace {
InputHostHooks s_hooks = {};
}  // namespace

void input_set_host_hooks(const InputHostHooks* hooks) { s_hooks = hooks ? *hooks : InputHostHooks{}; }

const InputHostHooks& input_host_hooks(void) { return s_hooks; }
