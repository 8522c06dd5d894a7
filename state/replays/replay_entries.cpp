// Replay input entries: the per-frame input of a recording and its length limits.
#include "state/replays/replay_entries.h"

#include <cstring>

#include "state/replays/replay_file.h"

int replay_entry_store(uint8_t* entries, uint32_t count, uint32_t* steps, const uint8_t entry[6]) {
    const bool change = count == 0 || std::memcmp(entry, entries + size_t(count - 1) * 6, 6) != 0;
    if (count >= kReplayMaxFrames || (change && *steps == kReplayMaxSteps)) return 0;
    *steps += change ? 1 : 0;
    std::memcpy(entries + size_t(count) * 6, entry, 6);
    return 1;
}
