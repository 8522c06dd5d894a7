// Precise geometry for a game run: the player's wishes, a mod's and the environment decide it.
#pragma once

#include <cstdint>

extern "C" {

// Twelve 32-bit fields in this order.
struct PsxPgxpSessionSettings {
    int32_t geometry_correction;
    int32_t perspective_texturing;
    int32_t cpu_mode;
    float tolerance;
    int32_t position_fallback;
    int32_t tolerance_given;
    int32_t position_fallback_given;
    int32_t preserve_projection;
    int32_t mod_only;  // only requests apply, not the wishes above
    int32_t netplay;
    int32_t geometry_correction_explicit;
    int32_t perspective_texturing_explicit;
};
static_assert(sizeof(PsxPgxpSessionSettings) == 48, "twelve 32-bit fields");

// Seventeen 32-bit fields in this order; environment values are -1 when unset.
struct PsxPgxpArmReport {
    int32_t settings_geometry, settings_perspective, settings_cpu_mode;
    int32_t env_geometry, env_perspective, env_cpu_mode, env_culling;
    int32_t mod_wanted, mod_cpu_mode, mod_culling;
    int32_t mod_only, netplay, geometry_explicit, perspective_explicit;
    int32_t session_requested, session_geometry, session_perspective;
};
static_assert(sizeof(PsxPgxpArmReport) == 68, "seventeen 32-bit fields");

// Geometry correction in bit 0 and perspective texturing in bit 32 of `corrections`; CPU mode in
// bit 0 and culling in bit 32 of `modes`.
struct PsxPgxpArmResult {
    uint64_t corrections;
    uint64_t modes;
};

// Decides the run's precise geometry from the settings, the mod and session requests (taken:
// they count for one arming) and PSX_GEOMETRY_CORRECTION, PSX_PERSPECTIVE_TEXTURING, PSX_PGXP_CPU_MODE and
// PSX_PGXP_CULLING, each of which wins when set (for this run only), and applies it to precise
// geometry, geometry correction and texture correction. The report, when given, receives the inputs.
PsxPgxpArmResult psx_pgxp_session_arm(const PsxPgxpSessionSettings* settings, PsxPgxpArmReport* report);

}  // extern "C"
