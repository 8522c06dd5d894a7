// Replay input entries: the per-frame input of a recording and its length limits.
#pragma once

#include <cstdint>

// Frames and input changes a recording may hold.
constexpr uint32_t kReplayMaxSteps = 65536;

// Stores `entry` (6 bytes: button word, stick bytes in file order) as entry `count` of an array
// of room for 1,000,000 entries that holds `count` entries with `*steps` input changes, and counts
// the change. 0, with nothing stored, once 1,000,000 entries are held or when the entry is a change
// and 65,536 changes are held; a repeat of the last entry is still taken at 65,536 changes.
int replay_entry_store(uint8_t* entries, uint32_t count, uint32_t* steps, const uint8_t entry[6]);
