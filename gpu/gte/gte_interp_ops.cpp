// Hands the GTE's register and command functions to the interpreter's COP2 words.
#include "gpu/gte/gte_interp_ops.h"

#include "gpu/gte/gte.h"
#include "runtime/interpreter/interp.h"

extern "C" void gte_register_interpreter_ops(void) {
    const InterpGteOps ops = {gte_execute, gte_read_data, gte_read_ctrl, gte_write_data, gte_write_ctrl, nullptr};
    interp_set_gte_ops(&ops);
}
