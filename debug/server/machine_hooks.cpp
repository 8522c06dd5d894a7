// The registered front-end hooks of the card, audio and movie commands.
#include "debug/server/machine_hooks.h"

namespace {

DebugMachineHooks s_hooks;

}  // namespace

void debug_set_machine_hooks(const DebugMachineHooks* hooks) { s_hooks = hooks != nullptr ? *hooks : DebugMachineHooks{}; }

const DebugMachineHooks& debug_machine_hooks() { return s_hooks; }
