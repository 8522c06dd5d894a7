// Render-pass generations offered to frame interpolation: expiry, the flip match, the oldest
// matching choice and activation per source interval.
#include "gpu/opengl/interpolation/gl_pass_generations.h"

#include <algorithm>
#include <iterator>

#include "gpu/opengl/gl_internal.h"
#include "gpu/widescreen/views/ws_render_pass_gens.h"

namespace {

struct Generations {
    PassGeneration records[kPassGenerations];
    int selected = -1, active = -1;
    int flip_shown = 0;
    PassGenerationCounts counts;
};
Generations s_g;

void deactivate_active() {
    if (s_g.active < 0) return;
    s_g.records[s_g.active].valid = 0;
    s_g.active = -1;
    ++s_g.counts.expired;
}

}  // namespace

void pass_generations_reset(void) {
    // The picture textures belong to the render passes, which reuse them for the next generation.
    for (PassGeneration& r : s_g.records) {
        PassGeneration kept{};
        std::copy(std::begin(r.pictures), std::end(r.pictures), kept.pictures);
        kept.picture_w = r.picture_w;
        kept.picture_h = r.picture_h;
        r = kept;
    }
    s_g.selected = s_g.active = -1;
}

void pass_generations_release_gl(void) {
    const bool live = g_gl_ctx.context != nullptr && glf.DeleteTextures != nullptr;
    for (PassGeneration& r : s_g.records) {
        for (uint32_t& picture : r.pictures) {
            if (picture != 0 && live) glf.DeleteTextures(1, &picture);
            picture = 0;
        }
        r.picture_count = r.picture_w = r.picture_h = 0;
    }
    pass_generations_reset();
}

PassGeneration* pass_generation_record(int index) {
    return index >= 0 && index < kPassGenerations ? &s_g.records[index] : nullptr;
}

int pass_generation_choose(const PassGenerationFrame& frame) {
    uint32_t matching = 0;
    uint64_t stamps[kPassGenerations] = {};
    for (int i = 0; i < kPassGenerations; ++i) {
        PassGeneration& g = s_g.records[i];
        stamps[i] = g.stamp;
        if (!g.valid || g.consumed) continue;
        const uint64_t span = 4ull * (g.frames > 0 ? g.frames : 1) * frame.vblank_cycles;
        if (g.cycle > frame.cycle || frame.cycle - g.cycle > span) {
            g.valid = 0;
            continue;
        }
        if (render_pass_gen_flip_matches(s_g.flip_shown, g.flip_x, g.flip_y, g.identity, frame.x, frame.y,
                                         frame.identity))
            matching |= 1u << i;
    }
    s_g.selected = render_pass_generation_oldest(matching, stamps, kPassGenerations);
    if (s_g.selected < 0) deactivate_active();
    return s_g.selected;
}

int pass_generation_activate(uint64_t start, uint64_t interval) {
    if (s_g.selected < 0) return 0;
    if (s_g.active >= 0 && s_g.active != s_g.selected) s_g.records[s_g.active].valid = 0;
    s_g.active = s_g.selected;
    s_g.selected = -1;
    PassGeneration& g = s_g.records[s_g.active];
    g.consumed = 1;
    g.start = start;
    g.duration = interval * (g.frames > 0 ? g.frames : 1);
    ++s_g.counts.activated;
    return 1;
}

int pass_generation_active(void) { return s_g.active; }
PassGenerationCounts pass_generation_counts(void) { return s_g.counts; }

int pass_generation_flip_shown(void) { return s_g.flip_shown; }

extern "C" void gl_renderer_pass_set_flip_shown(int shown) { s_g.flip_shown = shown ? 1 : 0; }
