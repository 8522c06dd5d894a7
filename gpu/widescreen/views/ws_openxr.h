// The XR layer: the interface a head-mounted display runtime would stand behind. This program has
// no XR runtime: no session starts and frame operations do nothing, while the overrides plugins and
// tools supply (pose offset and pitch, synthetic hands and controller input) are validated, stored
// and handed out in the records a runtime would fill.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct PsxOpenXRStats {
    uint32_t compiled, enabled, initialized, running;
    uint32_t state, tracking, frame_open;
    int32_t result;
    const char* stage;
    const char* runtime;
    const char* last_failure;
    uint8_t reserved[864 - 56];
};
static_assert(sizeof(PsxOpenXRStats) == 864);

struct PsxOpenXRInput {
    uint32_t size;  // 96
    uint32_t focused;
    uint32_t active[2];
    uint32_t synthetic;
    float stick[2][2];  // per hand x, y in -1..1
    uint32_t padding;
    uint64_t sequence;
    float trigger[2], squeeze[2];  // 0..1
    uint32_t trigger_active[2], squeeze_active[2];
    uint32_t buttons[2], buttons_active[2];  // 0..15
};
static_assert(sizeof(PsxOpenXRInput) == 96);
static_assert(offsetof(PsxOpenXRInput, sequence) == 40);

struct PsxOpenXRHandPose {
    uint32_t active, flags;  // flags 0..15
    float position[3];       // metres, within 100
    float orientation[4];    // x, y, z, w
};

struct PsxOpenXRHands {
    uint32_t size;  // 240
    uint32_t focused, synthetic, origin_valid;
    uint64_t sequence, predicted_time;
    int32_t age_ms;  // -1 unknown
    uint32_t padding;
    double origin_position[3];
    double origin_orientation[4];
    PsxOpenXRHandPose poses[4];  // hand 0 pose 0, hand 0 pose 1, hand 1 pose 0, hand 1 pose 1
};
static_assert(sizeof(PsxOpenXRHands) == 240);
static_assert(offsetof(PsxOpenXRHands, poses) == 96);

struct PsxOpenXRSurface {
    uint32_t size;  // 64
    uint32_t eye;   // 0 or 1
    uint32_t width, height;  // 1..1024 pixels
    uint32_t format;         // 0 or 1
    float position[3];
    float orientation[4];
    float width_m, height_m;  // 0.001..2
    const uint8_t* pixels;    // width x height x 4 bytes
};
static_assert(sizeof(PsxOpenXRSurface) == 64);

// 1 only when asked to disable: every state reset, the statistics cleared (stage "not_compiled").
int psx_openxr_enable(int enable);
// The same reset, the statistics kept (renderer shutdown).
void psx_openxr_shutdown(void);
// 1 while a session is active: never in this program.
int psx_openxr_session_active(void);
void psx_openxr_stats(PsxOpenXRStats* out);
int psx_openxr_view(uint32_t eye, void* out);
// Opens an XR frame for a picture of width x height pixels: never in this program.
int psx_openxr_begin(double frame, uint32_t width, uint32_t height);
int psx_openxr_quad(double distance, double width, double height);
int psx_openxr_end(int submit, int (*copy_eye)(int eye, uint32_t texture, int width, int height));
void psx_openxr_pair_metadata(uint64_t pair_id, uint64_t guest_cycle);
// The frame number of the present a native-surface quad shows.
void psx_openxr_native_metadata(uint64_t frame);
int psx_openxr_interp_gate(int a, int b, int c, int d);
void psx_openxr_recenter(void);
// Pose offset (metres, within 10) and pitch (degrees, within 90): 1 stored, turning the override on.
int psx_openxr_pose_override(double x, double y, double z);
int psx_openxr_pose_pitch_override(double degrees);
void psx_openxr_pose_clear(void);
// With the pose override on, offsets both positions and pitches both orientations; returns x.
double psx_openxr_pose_bob(double* orientation_a, double* orientation_b, double* position_a, double* position_b,
                           double x);
// A record checked against every range (or null: off); 1 stored. A refused record keeps the old.
int psx_openxr_input_override(const PsxOpenXRInput* record);
// Fills the record (size 96 required) from the override or neutral values: 1, else 0.
int psx_openxr_input(PsxOpenXRInput* record);
void psx_openxr_input_snapshot(PsxOpenXRInput* out);
int psx_openxr_hands_override(const PsxOpenXRHands* record);
int psx_openxr_hands(PsxOpenXRHands* record);
int psx_openxr_surface_valid(const PsxOpenXRSurface* descriptor);
// Stored only while a session runs: 0 here.
int psx_openxr_surface(const PsxOpenXRSurface* descriptor);
int psx_openxr_surface_get(uint32_t eye, PsxOpenXRSurface* out);

}  // extern "C"
