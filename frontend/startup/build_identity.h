// The build's fixed identity texts.
#pragma once

// Execution kind printed at start-up.
extern "C" const char* psx_execution_kind(void);

// The 64-hex-digit identity fixed when the program is built.
extern "C" const char* psx_build_identity(void);
