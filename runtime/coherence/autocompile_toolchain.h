// Whether a compiler for code units is on the search path.
#pragma once

extern "C" {

// 1 when tcc, gcc, clang or cc is an executable file in a PATH folder; looked up once.
int autocompile_toolchain_available(void);
// Tests only: the next call looks the search path up again.
void autocompile_toolchain_reset_for_test(void);

}  // extern "C"
