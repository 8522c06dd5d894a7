// Installing a mod package fetched from a lobby host: only a package whose bytes match the
// digest the host's plan names is handed to the mod provider, since a package runs its code here.
#pragma once

#include <cstddef>

struct LauncherModel;
struct ZorvLauncherCNetplayCallbacks;

// The table's slot that hands over a package it fetched from the host: (user data, archive path
// buffer, its size, digest buffer, its size) -> non-zero when a fetched package waits, each handed
// over once; the digest is the one the host's plan names (64 hexadecimal digits).
enum { NP_SLOT_FETCHED_MOD_TAKE = 47 };

// Installs `archive` through the model's mod provider when its SHA-256 equals `expected_sha256`
// (64 hexadecimal digits, either case). 1 installed; 0 refused or failed, with the reason in
// `error` (when given).
int lobby_install_fetched_mod(const LauncherModel* model, const char* archive, const char* expected_sha256,
                              char* error, size_t error_size);
// Takes every package the table has fetched and installs those that match their digest; the last
// refusal lands in the model's mod status. The number installed.
int lobby_install_fetched_mods(LauncherModel* model, const ZorvLauncherCNetplayCallbacks* table);
