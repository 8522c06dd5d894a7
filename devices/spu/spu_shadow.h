// SPU float shadow: a Catmull-Rom float mix of the voices that replaces the canonical mix while
// a verifier proves that it tracks it.
#pragma once

#include <cstdint>

extern "C" {

// One voice of one tapped frame.
struct SpuShadowVoice {
    int16_t p0, p1, p2, p3;
    float t;
    uint16_t env;
    int16_t vol_l, vol_r;  // 15-bit scale
    uint8_t valid;
};

// One tapped frame.
struct SpuShadowTap {
    SpuShadowVoice voices[48];
    int16_t main_l, main_r;  // 15-bit scale
    uint32_t spu_enable;
};

struct SpuShadowInfo {
    uint32_t enabled;
    uint32_t proven;
    uint64_t reverts;
    float correlation;
    float level_ratio;
    float gain;
    char reason[160];
};

struct ShadowVerifier {
    float canon_env_l, canon_env_r, shadow_env_l, shadow_env_r;
    float canon_window[1024][2];
    float shadow_window[1024][2];
    uint32_t fill;
    uint32_t decimation;
    uint32_t strikes;
    float gain;
    uint8_t calibrated;
    float calibration[3];
    uint32_t calibration_count;
    uint8_t proven;
    uint32_t required_good;
    uint32_t good_run;
    uint64_t reverts;
    char pending_reason[160];
    float last_correlation;
    float last_level_ratio;
    uint8_t correlation_only_failure;
};

// The player's setting (nonzero = on); the decision is made again at the next query.
void spu_shadow_set_enabled(int on);
// Whether the shadow is on: PSX_AUDIO_SHADOW when set, else the setting; cached once decided.
int spu_shadow_enabled(void);
// Back to collecting with a fresh verifier (called by spu_init).
void spu_shadow_reset(void);
// Judges the rendered block against the tap and replaces it with the shadow while proven.
void spu_shadow_process(int16_t* block, int n);
// Copies the verifier's state out; null does nothing.
void spu_shadow_get_info(SpuShadowInfo* out);
SpuShadowTap* spu_shadow_tap_buffer(void);
int spu_shadow_tap_count(void);

void shadow_verifier_init(ShadowVerifier* v);
// One frame of canonical and shadow audio (full scale 1.0). Returns 0 when no window was
// judged, 1 for a good window, 2 for a bad one.
int shadow_verifier_judge(float canon_l, float canon_r, float shadow_l, float shadow_r, ShadowVerifier* v);

}  // extern "C"
