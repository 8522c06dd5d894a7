// SPU float shadow: the voices mixed again with Catmull-Rom interpolation in float, replacing the
// canonical block only while the verifier holds it proven.
#include "devices/spu/spu_shadow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "devices/spu/spu_debug.h"
#include "devices/spu/spu_state.h"
#include "runtime/env_switch.h"

namespace {

enum Decision { kUndecided = -1, kOff = 0, kOn = 1 };

int s_setting = 0;
int s_decision = kUndecided;
bool s_cd = false;
uint64_t s_last_consumed = 0;
ShadowVerifier s_verifier;
SpuShadowInfo s_info;
SpuShadowTap s_tap[SPU_BLOCK_FRAMES];
float s_shadow[SPU_BLOCK_FRAMES][2];

// The environment's word: "off" in any case is off; otherwise on when it starts with 1, O, T or Y.
bool environment_says_on(const char* value) {
    if (strcasecmp(value, "off") == 0) return false;
    return value[0] != '\0' && std::strchr("1OoTtYy", value[0]) != nullptr;
}

void decide() {
    if (s_decision != kUndecided) return;
    const char* env = env_switch_text("PSX_AUDIO_SHADOW");
    if (env != nullptr) {
        s_decision = environment_says_on(env) ? kOn : kOff;
    } else {
        s_decision = s_setting ? kOn : kOff;
    }
}

float catmull_rom(const SpuShadowVoice& e) {
    const float p0 = e.p0, p1 = e.p1, p2 = e.p2, p3 = e.p3, t = e.t;
    return p1 + t * (-p0 / 2 + p2 / 2 +
                     t * ((p0 - 2.5f * p1 + 2 * p2 - p3 / 2) + t * (-p0 / 2 + 1.5f * p1 - 1.5f * p2 + p3 / 2)));
}

void mix_frame(const SpuShadowTap& frame, float gain, float* out) {
    out[0] = 0;
    out[1] = 0;
    if (frame.spu_enable == 0) return;
    float sum[2] = {0, 0};
    for (const SpuShadowVoice& e : frame.voices) {
        if (!e.valid) continue;
        const float y = catmull_rom(e) * float(e.env) / 32768.0f;
        sum[0] += y * float(e.vol_l) / 16384.0f;
        sum[1] += y * float(e.vol_r) / 16384.0f;
    }
    sum[0] = sum[0] * float(frame.main_l) / 16384.0f;
    sum[1] = sum[1] * float(frame.main_r) / 16384.0f;
    out[0] = gain * sum[0] / 32768.0f;
    out[1] = gain * sum[1] / 32768.0f;
}

int16_t to_pcm(float v) {
    float s = v * 32768.0f;
    s = s < -32768.0f ? -32768.0f : (s > 32767.0f ? 32767.0f : s);
    return static_cast<int16_t>(s);
}

void publish() {
    s_info.enabled = 1;
    s_info.proven = s_verifier.proven;
    s_info.reverts = s_verifier.reverts;
    s_info.correlation = s_verifier.last_correlation;
    s_info.level_ratio = s_verifier.last_level_ratio;
    s_info.gain = s_verifier.gain;
}

// CD audio keeps the canonical mix; true while it does.
bool cd_input_holds_canon() {
    SpuGlobalState global;
    SpuDebugInfo info;
    spu_get_global_state(&global);
    spu_debug_info(&info);
    const uint64_t consumed = info.cd_push_frames - info.cd_frames;
    const bool present = info.cd_frames != 0 || consumed != s_last_consumed;
    s_last_consumed = consumed;
    if ((global.ctrl & 1) == 0 || !present) {
        s_cd = false;
        return false;
    }
    if (!s_cd) {
        shadow_verifier_init(&s_verifier);
        s_info.proven = 0;
        s_info.correlation = 0;
        s_info.level_ratio = 0;
        s_info.gain = 1.0f;
        std::snprintf(s_info.reason, sizeof s_info.reason, "%s", "CD/XA input uses the complete canonical mix");
        std::fputs("[spu_shadow] CD/XA input: canonical mix immediately\n", stderr);
    }
    s_cd = true;
    return true;
}

}  // namespace

extern "C" void spu_shadow_set_enabled(int on) {
    s_setting = on != 0;
    s_decision = kUndecided;
}

extern "C" int spu_shadow_enabled(void) {
    decide();
    return s_decision == kOn;
}

extern "C" void spu_shadow_reset(void) {
    s_cd = false;
    s_last_consumed = 0;
    shadow_verifier_init(&s_verifier);
    std::memset(&s_info, 0, sizeof s_info);
    decide();
    s_info.enabled = s_decision == kOn;
    s_info.gain = 1.0f;
}

extern "C" void spu_shadow_process(int16_t* block, int n) {
    decide();
    if (s_decision != kOn || block == nullptr || n <= 0) return;
    if (cd_input_holds_canon()) return;
    const int m = n < g_spu.shadow_tap_frames ? n : g_spu.shadow_tap_frames;
    if (m <= 0) return;
    const bool was_proven = s_verifier.proven != 0;
    for (int k = 0; k < m; ++k) mix_frame(s_tap[k], s_verifier.gain, s_shadow[k]);
    for (int k = 0; k < m; ++k) {
        shadow_verifier_judge(block[2 * k] / 32768.0f, block[2 * k + 1] / 32768.0f, s_shadow[k][0], s_shadow[k][1],
                              &s_verifier);
    }
    publish();
    if (was_proven && !s_verifier.proven && s_verifier.pending_reason[0] != '\0') {
        std::snprintf(s_info.reason, sizeof s_info.reason, "%s", s_verifier.pending_reason);
        std::fprintf(stderr, "[spu_shadow] DEGRADED: reverting to canon SPU mix \xE2\x80\x94 %s\n", s_verifier.pending_reason);
        s_verifier.pending_reason[0] = '\0';
    }
    if (!s_verifier.proven) return;
    for (int k = 0; k < m; ++k) {
        block[2 * k] = to_pcm(s_shadow[k][0]);
        block[2 * k + 1] = to_pcm(s_shadow[k][1]);
    }
}

extern "C" void spu_shadow_get_info(SpuShadowInfo* out) {
    if (out != nullptr) *out = s_info;
}

extern "C" SpuShadowTap* spu_shadow_tap_buffer(void) { return s_tap; }

extern "C" int spu_shadow_tap_count(void) { return g_spu.shadow_tap_frames; }
