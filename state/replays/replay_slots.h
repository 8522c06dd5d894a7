// Replay slots: twelve numbered replay files beside the savestate slots of the same game, disc,
// BIOS and mod set, and the operations on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "state/replays/replay_file.h"

extern "C" {

// The slot folder and the base name "replay_..." formed from savestate slot 0's file name.
int replay_host_slot_base(char* folder, size_t folder_size, char* base, size_t base_size);
// "<folder>/<base>_slotNN.psxrpl" for slot 0..11, numbered like the savestate slots.
int replay_session_slot_path(int slot, char* buffer, size_t size);
int replay_session_slot_exists(int slot);
// The first slot without a file; -1 when all twelve exist; 0 when no slot folder can be formed.
int replay_session_next_free_slot(void);
int replay_session_delete_slot(int slot);
// 1 when the slot file reads as a replay; `path` holds 1,024 bytes.
int read_slot_replay(int slot, ReplayFileInfo* info, char* path);
// 1 for a valid slot replay: its name (empty without one) and, given a 49,152-byte buffer and a
// 128 x 96 thumbnail, its pixels.
int replay_session_slot_info(int slot, char* name, size_t name_size, uint32_t* thumbnail);
// Rewrites the slot replay with a new name tag; the slot file is replaced only by a checked copy.
int replay_session_rename_slot(int slot, const char* name);
// The partial-copy path: the path without a trailing ".psxrpl", then ".partial.psxrpl".
int replay_session_partial_path(const char* path, char* buffer, size_t size);

// "<export folder>/replays": under the savestate root, else the slot folder, else ".".
int replay_host_export_dir(char* buffer, size_t size);
// Copies a slot replay into the export folder under a name formed from its replay name.
int replay_session_export_slot(int slot, char* path, size_t size);
// A new path "<folder>/<name>-boot-<UTC time>[-n].psxrpl" for a recording from power-on.
int replay_session_boot_path(const char* folder, const char* name, time_t when, char* path, size_t size);

}  // extern "C"
