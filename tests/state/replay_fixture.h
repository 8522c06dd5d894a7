// Replay files for tests of the menus that list and play them: recordings of made-up inputs and RAM.
#pragma once

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "state/replays/replay_file.h"

namespace statetest {

// Writes a replay of `frames` frames at 60 a second to `path`: neutral inputs, RAM of 0x11 bytes, a
// 16-byte anchor and the identity of a "SLUS-00001" run on "scph1001", with the title, start time
// and thumbnail (128 x 96 pixels, or null) given. The writer's error, or null.
inline const char* write_test_replay(const std::string& path, uint32_t frames, const char* title,
                                     time_t start_time = 0, const uint32_t* thumbnail = nullptr) {
    std::vector<uint8_t> ram(2u << 20, 0x11), entries(6 * size_t(frames), 0xFF), anchor(16, 0x42);
    InputRouteIdentity identity{};
    std::strcpy(identity.pin, std::string(40, 'c').c_str());
    std::strcpy(identity.serial, "SLUS-00001");
    std::strcpy(identity.bios, "scph1001");
    std::strcpy(identity.boot_mode, "lle");
    identity.digest_kind = 2;
    identity.present = 1;
    ReplayRecording r{};
    r.frames = frames;
    r.entries = entries.data();
    r.ram = ram.data();
    r.anchor = anchor.data();
    r.anchor_size = uint32_t(anchor.size());
    r.settings = "";
    r.identity = &identity;
    r.title = title;
    r.frame_rate = 60.0;
    r.start_time = start_time;
    r.thumbnail = thumbnail;
    return replay_file_write(path.c_str(), r);
}

}  // namespace statetest
