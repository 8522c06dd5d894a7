// Installing a mod package fetched from a lobby host: only a package whose bytes match the
// digest the host's plan names is handed to the mod provider, since a package runs its code here.
#pragma once

#include <cstddef>

struct LauncherModel;

// Installs `archive` through the model's mod provider when its SHA-256 equals `expected_sha256`
// (64 hexadecimal digits, either case). 1 installed; 0 refused or failed, with the reason in
// `error` (when given).
int lobby_install_fetched_mod(const LauncherModel* model, const char* archive, const char* expected_sha256,
                              char* error, size_t error_size);
