// What the front end and plugins hand the mod runtime about discs: a plugin's disc-request
// provider, the front end's mounted-disc resolver and its progress heartbeat.
#pragma once

#include <string>

extern "C" {

typedef int (*PsxModDiscRequestFn)(int* disc);
typedef const char* (*PsxModMountedDiscPathFn)(void);
typedef int (*PsxModMountedDiscNumberFn)(void);
typedef void (*PsxModProgressFn)(void);

// Plugin interface: null removes the provider at any time; a provider is kept only when set from
// the activation callback of a plugin of the usable plan, outside netplay.
void psx_mod_set_disc_request_provider(PsxModDiscRequestFn fn);
// Asked once per frame: *disc is zeroed, then the provider may name a disc (non-zero result).
// 0 without a provider, an active plan, a started game, or during netplay.
int mod_runtime_disc_request(int* disc);

// The front end's pair for the disc mounted now (nulls remove it).
void mod_runtime_set_mounted_disc_resolver(PsxModMountedDiscPathFn path, PsxModMountedDiscNumberFn number);
// Plugin interface: the 1-based roster number of the mounted disc, 0 when unknown.
int psx_mod_mounted_disc(void);

// The heartbeat called during long disc-file reads (null removes it).
void mod_runtime_set_progress_hook(PsxModProgressFn fn);

}  // extern "C"

namespace PSXZorvV4 {

// Forgets the provider and the plugin that set it.
void forget_disc_request_provider();
// Removes the resolver pair.
void forget_mounted_disc_resolver();
// The image of the disc mounted now as the plan presents it (the derived image for the committed
// disc); empty when none.
std::string mounted_disc_path();
// The heartbeat for long reads, or null.
PsxModProgressFn progress_hook();

}  // namespace PSXZorvV4
