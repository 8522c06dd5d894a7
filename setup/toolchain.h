// Toolchain readiness: the system tools, the Python choice and the portable toolchain.
#pragma once

#include <cstddef>
#include <string>

#include "launcher/model/launcher_records.h"

// cmake, python3 (or python), ninja, a C and a C++ compiler on PATH, each answering --version.
bool host_system_toolchain_ready();
// BRANNIX_PYTHON, PYTHON (regular files), then python3 or python on PATH.
bool find_python(std::string* out);
// The system C compiler compiles and links a probe program; else leaves the toolchain note.
bool host_system_compiler_ready();
// The portable cmake (and clang with lld, when present) answer and meet the minimum version.
bool host_portable_cmake_ready();
// Fills the host state's toolchain bin folder.
bool resolve_toolchain_bin();
// True when the manifest version meets the minimum ("1.0.14" style, leading "v" allowed).
bool toolchain_version_ok(const std::string& manifest, const std::string& minimum);
// The minimum version from BRANNIX_TOOLCHAIN_MIN_VERSION; "" when the requirement is off.
std::string toolchain_min_version();

// The launcher's toolchain slots (job thread).
// Without a project root false; else clears the toolchain note and runs the system probe.
int host_toolchain_is_ready(void);
// Reports the check, runs the system probe and explains a failure in `error`; mode and source unused.
int host_ensure_toolchain_with_progress(int mode, const char* source, char* error, size_t error_size,
                                        ZorvLauncherCProgressFn progress, void* job);
// Never offers an update: both texts are cleared.
int host_toolchain_update_available(char* current, size_t current_size, char* latest, size_t latest_size);
// The toolchain note, or null when there is none.
const char* host_toolchain_repair_note(void);
