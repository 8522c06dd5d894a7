// The build's fixed identity texts.
#include "frontend/startup/build_identity.h"

#ifndef PSXZORV_BUILD_IDENTITY
#error "PSXZORV_BUILD_IDENTITY must be defined by the build"
#endif

extern "C" const char* psx_execution_kind(void) { return "ENHANCED"; }

extern "C" const char* psx_build_identity(void) { return PSXZORV_BUILD_IDENTITY; }
