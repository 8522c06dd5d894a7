// What the host-menu tests set up alike: a displayed picture for thumbnails and a slot replay file.
#pragma once

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "state/replays/replay_file.h"

namespace menutest {

// Shows a 320 x 240 display over a diagonal gradient.
inline void show_gradient_display() {
    std::vector<uint16_t> pixels(320 * 240);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            pixels[size_t(y) * 320 + x] = uint16_t((x / 10) | ((y / 8) << 5) | (((x + y) / 18) << 10));
        }
    }
    gr_vram_transfer_in(0, 0, 320, 240, pixels.data());
    gpu_write_gp1(0x08000001u);
    gpu_write_gp1(0x03000000u);
}

// Writes a replay of `frames` frames of "SLUS-00001" on "scph1001" to `path`; null when written,
// else the reason.
inline const char* write_replay(const std::string& path, uint32_t frames, const char* title, time_t start_time,
                                const uint32_t* thumbnail) {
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

}  // namespace menutest
