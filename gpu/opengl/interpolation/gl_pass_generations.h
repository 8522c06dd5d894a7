// Render-pass generations offered to frame interpolation: three records (two pass slots and one
// extra), the one chosen for the next source interval and the one active in the current interval.
#pragma once

#include <cstdint>

enum { kPassGenerations = 3, kPassGenerationPictures = 17 };

struct PassGeneration {
    int valid = 0;     // holds the pictures of a pass
    int consumed = 0;  // was activated for an interval
    uint32_t frames = 1;      // guest frames it spans
    uint64_t cycle = 0;       // guest cycle at which it was made
    uint64_t stamp = 0;       // order of making
    int flip_x = 0, flip_y = 0;   // display start of the flip it was made for
    uint32_t identity[3] = {};    // display key, width and height of that picture
    uint64_t start = 0, duration = 0;  // performance-counter ticks while active
    int flip_shown = 0;  // made after its flip was shown; else picture 0 waits for the real picture
    int picture_count = 0, picture_w = 0, picture_h = 0;
    int wide = 0;  // the pictures come from a wide surface
    uint32_t pictures[kPassGenerationPictures] = {};  // RGBA8 textures in phase order
    uint32_t phases[kPassGenerationPictures] = {};    // the phase number of each picture
};

// The flip a fresh capture shows.
struct PassGenerationFrame {
    uint64_t cycle;
    uint64_t vblank_cycles;
    int x, y;
    uint32_t identity[3];
};

struct PassGenerationCounts {
    uint64_t activated = 0, expired = 0;
};

// Forgets every generation: none valid, none selected or active (a history reset); the picture
// textures and their size stay for reuse.
void pass_generations_reset(void);
// The context is going: every generation is forgotten and its picture textures deleted.
void pass_generations_release_gl(void);
// The record a render pass fills, or null for an index outside 0..2.
PassGeneration* pass_generation_record(int index);
// A new guest frame: generations older than four times their frame count of vblank periods (or from
// the future) are dropped; of the rest, the oldest whose flip matches becomes the selected one.
// Without a match the active generation is deactivated (an expiry when it was active). The selected
// index, or -1.
int pass_generation_choose(const PassGenerationFrame& frame);
// A source interval of `interval` ticks starts at `start`: the selected generation replaces the
// active one for interval x its frame count; 1 when one was activated.
int pass_generation_activate(uint64_t start, uint64_t interval);
int pass_generation_active(void);
PassGenerationCounts pass_generation_counts(void);
// Read by the render transactions that code modules open.
int pass_generation_flip_shown(void);
// Whether a generation must be made before the flip now shown (the flip-shown flag).
extern "C" void gl_renderer_pass_set_flip_shown(int shown);
