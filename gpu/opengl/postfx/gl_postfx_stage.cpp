// The post-processing chain slots and their settings: bloom strength and threshold, the user preset,
// the uniform overrides, loading a slot and the wanted flags of the mask and depth pictures.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gpu/gte/gte_postfx_projection.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/postfx/gl_postfx.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/postfx/pfx_json.h"
#include "runtime/env_switch.h"

PfxStage s_pfx[kPfxSlots];
PostfxCounters g_pfx_counters;

namespace {

struct PostUniformOverride {
    char name[32];
    float values[4];
};

struct PostfxSettings {
    float bloom = 0.0f;
    float threshold = 0.55f;
    std::string path;
    char status[1280] = {};  // room for a message naming the preset's path
    int env_lock = 0;
    int mask_wanted = 0;
    int depth_wanted = 0;
};
PostfxSettings s_set;

PostUniformOverride s_overrides[16];
int s_override_count = 0;
std::atomic_flag s_override_lock = ATOMIC_FLAG_INIT;

void override_lock() {
    while (s_override_lock.test_and_set(std::memory_order_acquire)) {
    }
}
void override_unlock() { s_override_lock.clear(std::memory_order_release); }

const char* const kBuiltinNames[kPfxSlots] = {"bloom", nullptr, "fxaa", "fxaa_hq"};

// The slot of the current anti-aliasing mode, or -1.
int aa_slot() {
    const int aa = gl_renderer_settings().post_aa;
    return aa == 1 ? kPfxSlotFxaa : (aa == 2 ? kPfxSlotFxaaHq : -1);
}

bool slot_uses(int slot, bool depth) {
    if (slot < 0 || !s_pfx[slot].loaded || s_pfx[slot].failed) return false;
    return (depth ? s_pfx[slot].chain.uses_depth : s_pfx[slot].chain.uses_mask) != 0;
}

void release_pass(PfxPassGl& p) {
    if (p.program != 0) glf.DeleteProgram(p.program);
    const GLuint textures[3] = {p.tex, p.down_tex, p.history_tex};
    const GLuint framebuffers[3] = {p.fbo, p.down_fbo, p.history_fbo};
    for (int i = 0; i < 3; ++i) {
        if (textures[i] != 0) glf.DeleteTextures(1, &textures[i]);
        if (framebuffers[i] != 0) glf.DeleteFramebuffers(1, &framebuffers[i]);
    }
    p = PfxPassGl{};
}

}  // namespace

void pfx_wants_update(void) {
    const bool path = !s_set.path.empty();
    const int aa = aa_slot();
    gte_postfx_projection_enable(aa >= 0 || path || s_set.bloom > 0.0f);
    const int mask = s_set.bloom > 0.0f || (path && slot_uses(kPfxSlotUser, false)) || slot_uses(aa, false);
    s_set.depth_wanted = (s_set.bloom > 0.0f && slot_uses(kPfxSlotBloom, true)) ||
                         (path && slot_uses(kPfxSlotUser, true)) || slot_uses(aa, true);
    if (mask != s_set.mask_wanted) {
        s_set.mask_wanted = mask;
        gl_renderer_pgxp_render_wanted_update();
    }
}

int pfx_stage_load(int slot) {
    PfxStage& st = s_pfx[slot];
    if (st.failed) return 0;
    if (st.loaded) return 1;
    char error[1200] = {};
    const int ok = slot == kPfxSlotUser
                       ? pfx_chain_load_file(s_set.path.c_str(), &st.chain, error, sizeof error)
                       : pfx_chain_builtin(kBuiltinNames[slot], &st.chain, error, sizeof error);
    if (!ok) {
        std::printf("psxzorv: post effect '%s' not loaded: %s\n",
                    slot == kPfxSlotUser ? s_set.path.c_str() : "built-in", error);
        if (slot == kPfxSlotUser) std::snprintf(s_set.status, sizeof s_set.status, "not loaded: %s", error);
        st.failed = 1;
        return 0;
    }
    st.loaded = 1;
    for (int i = 0; i < st.chain.pass_count; ++i) {
        const PfxPass& pass = st.chain.passes[i];
        for (int k = 0; k < pass.input_count; ++k)
            if (pass.inputs[k].source == kPfxHistory) st.passes[i].reads_history = 1;
    }
    if (slot == kPfxSlotUser) {
        std::printf("psxzorv: post shader '%s' (%d passes%s)\n", s_set.path.c_str(), st.chain.pass_count,
                    st.chain.uses_mask ? ", mask" : "");
        std::snprintf(s_set.status, sizeof s_set.status, "parsed: %d passes", st.chain.pass_count);
    }
    return 1;
}

void pfx_stage_fail_pass(int slot, const char* pass_name) {
    s_pfx[slot].failed = 1;
    if (slot == kPfxSlotUser)
        std::snprintf(s_set.status, sizeof s_set.status, "pass '%s' did not compile", pass_name);
}

void pfx_stage_release_gl(int slot) {
    const bool live = g_gl_ctx.context != nullptr && glf.DeleteProgram != nullptr;
    for (PfxPassGl& p : s_pfx[slot].passes) {
        const int reads = p.reads_history;
        if (live)
            release_pass(p);
        else
            p = PfxPassGl{};
        p.reads_history = reads;
    }
}

int pfx_slot_wanted(int slot) {
    switch (slot) {
        case kPfxSlotBloom: return s_set.bloom > 0.0f;
        case kPfxSlotUser: return !s_set.path.empty();
        default: return aa_slot() == slot;
    }
}

int postfx_wanted(void) {
    for (int slot = 0; slot < kPfxSlots; ++slot)
        if (pfx_slot_wanted(slot)) return 1;
    return 0;
}

float pfx_bloom_strength(void) { return s_set.bloom; }
float pfx_bloom_threshold(void) { return s_set.threshold; }
int pfx_mask_wanted(void) { return s_set.mask_wanted; }
int pfx_depth_wanted(void) { return s_set.depth_wanted; }

int pfx_override_lookup(const char* name, float* values) {
    int found = 0;
    override_lock();
    for (int i = 0; i < s_override_count; ++i) {
        if (std::strcmp(s_overrides[i].name, name) != 0) continue;
        std::memcpy(values, s_overrides[i].values, sizeof s_overrides[i].values);
        found = 1;
        break;
    }
    override_unlock();
    return found;
}

void postfx_reset(void) {
    postfx_release_gl();
    for (int slot = 0; slot < kPfxSlots; ++slot) {
        pfx_chain_free(&s_pfx[slot].chain);
        s_pfx[slot].loaded = s_pfx[slot].failed = 0;
        s_pfx[slot].time_origin = 0.0;
        for (PfxPassGl& p : s_pfx[slot].passes) p.reads_history = 0;
    }
    s_set = PostfxSettings{};
    override_lock();
    s_override_count = 0;
    override_unlock();
    g_pfx_counters = PostfxCounters{};
    gl_renderer_pgxp_render_wanted_update();
}

extern "C" {

void gl_renderer_set_bloom(float strength) {
    gl_acquire("set_bloom");
    const char* env = env_switch_text("PSX_BLOOM");
    float value = env != nullptr && env[0] != '\0' ? static_cast<float>(std::atof(env)) : strength;
    if (std::isnan(value)) value = 0.0f;
    s_set.bloom = value < 0.0f ? 0.0f : (value > 2.0f ? 2.0f : value);
    pfx_wants_update();
}

float gl_renderer_get_bloom(void) { return s_set.bloom; }

void gl_renderer_bloom_debug(float strength, float threshold, BloomDebugInfo* out) {
    gl_acquire("bloom_debug");
    if (strength >= 0.0f && strength <= 2.0f) {
        s_set.bloom = strength;
        pfx_wants_update();
    }
    if (threshold > 0.0f) s_set.threshold = threshold;
    if (out == nullptr) return;
    *out = BloomDebugInfo{};
    out->strength = s_set.bloom;
    out->threshold = s_set.threshold;
    out->bloom_runs = g_pfx_counters.bloom_runs;
    out->passes_reused = g_pfx_counters.passes_reused;
}

void gl_renderer_set_post_shader(const char* path) {
    gl_acquire("post_shader");
    if (!s_set.env_lock) {
        if (const char* env = env_switch_text("PSX_POST_SHADER")) {
            s_set.path = std::string(env).substr(0, 1023);
            s_set.env_lock = 1;
        } else {
            pfx_stage_release_gl(kPfxSlotUser);
            PfxStage& st = s_pfx[kPfxSlotUser];
            pfx_chain_free(&st.chain);
            for (PfxPassGl& p : st.passes) p.reads_history = 0;
            st.loaded = st.failed = 0;
            st.time_origin = 0.0;
            s_set.path = path != nullptr ? std::string(path).substr(0, 1023) : std::string();
        }
    }
    if (!s_set.path.empty()) pfx_stage_load(kPfxSlotUser);
    pfx_wants_update();
}

int gl_renderer_post_shader_loaded(void) {
    gl_acquire("post_shader");
    return s_pfx[kPfxSlotUser].loaded && !s_pfx[kPfxSlotUser].failed ? 1 : 0;
}

int gl_renderer_post_shader_debug(char* buffer, int size) {
    gl_acquire("post_shader_debug");
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = '\0';
    PfxJsonOut out{buffer, static_cast<size_t>(size), 0, 1};
    pfx_json_text(&out, "\"path\":");
    pfx_json_quote(&out, s_set.path.c_str());
    pfx_json_text(&out, ",\"status\":");
    pfx_json_quote(&out, s_set.status);
    pfx_json_text(&out, ",\"uniforms\":{");
    PostUniformOverride table[16];
    override_lock();
    const int count = s_override_count;
    std::memcpy(table, s_overrides, sizeof table);
    override_unlock();
    for (int i = 0; i < count; ++i) {
        if (i > 0) pfx_json_text(&out, ",");
        pfx_json_quote(&out, table[i].name);
        char values[128];
        std::snprintf(values, sizeof values, ":[%.9g,%.9g,%.9g,%.9g]", table[i].values[0], table[i].values[1],
                      table[i].values[2], table[i].values[3]);
        pfx_json_text(&out, values);
    }
    pfx_json_text(&out, "}");
    if (!out.ok) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<int>(out.len);
}

void psx_host_set_post_uniform(const char* name, float x, float y, float z, float w) {
    if (name == nullptr || name[0] == '\0' || std::strlen(name) >= 32) return;
    const float values[4] = {x, y, z, w};
    for (const float v : values)
        if (!std::isfinite(v)) return;
    override_lock();
    int at = 0;
    while (at < s_override_count && std::strcmp(s_overrides[at].name, name) != 0) ++at;
    if (at == s_override_count && s_override_count < 16) {
        std::snprintf(s_overrides[at].name, sizeof s_overrides[at].name, "%s", name);
        ++s_override_count;
    }
    if (at < s_override_count) std::memcpy(s_overrides[at].values, values, sizeof values);
    override_unlock();
}

}  // extern "C"
