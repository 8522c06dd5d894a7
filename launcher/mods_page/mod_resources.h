// Mod resources: the files and folders a mod feature needs, picked through the launcher's pickers,
// verified by the mod provider or handed to the import job, and asked for in turn after a feature
// has been switched on.
#pragma once

#include <functional>

struct LauncherModel;
struct ZorvLauncherCModResource;

// The completion of one resource pick: the chosen path (null when cancelled) and whether the
// provider verified and stored it.
using ModResourceDone = std::function<void(const char* path, bool accepted)>;

// True when the resource's kind is exactly "directory" or "folder".
bool mod_resource_is_directory(const ZorvLauncherCModResource* resource);
// Runs a folder request through the launcher's picker; the completion gets the folder or null.
void ui_pick_folder(LauncherModel* model, const char* title, std::function<void(const char*)> completion);
// Starts the pick of one resource and returns at once; nothing happens (and `done` is never
// called) without a provider that can store resource paths.
void pick_mod_feature_resource(LauncherModel* model, const char* package_id, const char* feature_id,
                               const ZorvLauncherCModResource* resource, ModResourceDone done);
// Asks for the first required resource from `first` on that has no path; each verified pick asks
// for the next one, a cancelled pick ends the chain with a note in the mod status text.
void prompt_missing_mod_resources(LauncherModel* model, const char* package_id, const char* feature_id, int first = 0);
