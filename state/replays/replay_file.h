// Replay files (.psxrpl): a PSXRTI3 route with 12-byte DualShock records and the replay tags
// (anchor or power-on start with cards, settings, product, state digests, thumbnail, name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "state/input_routes/input_route_v3.h"

extern "C" {

struct ReplayStateDigest {
    uint32_t frame;
    uint32_t core;
    uint32_t audio_video;
    uint32_t auxiliary;
    uint32_t extension;
};

// What the replay reader yields besides the route description.
struct ReplayFileInfo {
    int anchor_present;
    uint64_t anchor_offset;
    uint32_t anchor_length;
    uint32_t settings_length;
    char settings[4097];
    uint32_t digest_count;
    uint32_t digest_length;
    uint64_t digest_offset;  // of the digest payload's count word
    uint32_t thumbnail_width;
    uint32_t thumbnail_height;
    uint64_t thumbnail_offset;  // of the first pixel
    char name[97];
    int power_on;
    int cards_present;
    uint32_t card_mask;
    uint64_t cards_offset;  // of the first card image
    char product[1025];
};

constexpr uint32_t kReplayCardBytes = 131072;
constexpr uint32_t kReplayThumbWidth = 128;
constexpr uint32_t kReplayThumbHeight = 96;
constexpr uint32_t kReplayMaxFrames = 1000000;

// Writes the 8-byte entry head, the payload and zero padding to a multiple of 4; 1 when all was written.
int input_route_v3_put_entry(FILE* file, uint32_t tag, const void* payload, uint32_t length);
// Reads a replay from the file's current position. Null with both records filled, else the reason
// with both zeroed. `checkpoints` holds 256 entries, `steps` 65,536, `markers` 256.
const char* input_route_v3_read_ex(FILE* file, InputRouteV3Description* out, InputDualshockStep* steps,
                                   InputRouteMarker* markers, InputRouteCheckpoint* checkpoints,
                                   ReplayFileInfo* info);

}  // extern "C"

// One finished recording as the writer takes it. Entry i (from 0) is the input of frame i + 1:
// u16 button word, then the stick bytes in file order (s1, s0, s3, s2).
struct ReplayRecording {
    uint32_t frames;
    const uint8_t* entries;  // 6 bytes each, at least `frames`
    uint64_t cycle;          // guest cycle count after the last frame
    const uint8_t* ram;      // 2 MiB copy of guest RAM after the last frame
    const ReplayStateDigest* digests;
    uint32_t digest_count;
    const uint8_t* anchor;  // null for a power-on recording
    uint32_t anchor_size;
    int power_on;
    uint32_t card_mask;
    const uint8_t* cards;       // card 1 then card 2, 128 KiB each
    const char* product;        // power-on only
    const char* settings;
    const uint32_t* thumbnail;  // 128 x 96 pixels, or null
    const InputRouteIdentity* identity;
    const char* title;
    double frame_rate;
    time_t start_time;
};

// The replay's display name: title (or "Replay") and " · m:ss · YYYY-MM-DD HH:MM", cut to 96 bytes
// at a character boundary.
void replay_file_compose_name(const char* title, uint32_t frames, double frame_rate, time_t start, char out[97]);
// Writes the recording to a new file at `path` (never replacing one) and reads it back. Null on
// success, else the reason; a failure leaves no file at `path`.
const char* replay_file_write(const char* path, const ReplayRecording& recording);
// Replay-tag handling of the route reader: 1 for a replay tag.
bool replay_file_is_tag(uint32_t tag);
// Reads one replay tag's payload (stepping over the large ones) into `info`.
const char* replay_file_read_tag(FILE* file, uint32_t tag, uint32_t length, uint32_t frames, ReplayFileInfo* info);
// The replay rules once the whole route has been read.
const char* replay_file_rules(const InputRouteV3Description& d, const InputRouteCheckpoint* checkpoints,
                              const ReplayFileInfo& info);
