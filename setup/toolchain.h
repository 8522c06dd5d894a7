// Toolchain readiness: the system tools, the Python choice and the portable toolchain.
#pragma once

#include <string>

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
