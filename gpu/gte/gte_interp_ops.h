// Registration of the GTE with the interpreter; start-up calls it once.
#pragma once

extern "C" {

void gte_register_interpreter_ops(void);

}  // extern "C"
