// Frame generation ("Smooth motion"): the switches and inputs set on the emulation thread.
#pragma once

#include <cstdint>

extern "C" {

// Switching or changing the method restarts the capture; switching off frees the generators' GPU
// resources. Both take the context from the render thread first.
void gl_renderer_set_frame_generation(int on);
int gl_renderer_frame_generation(void);
// 1 depth reprojection, anything else primitive replay.
void gl_renderer_set_frame_generation_method(int method);
int gl_renderer_frame_generation_method(void);
// The projection source of the next recorded triangle; dropped unless frame generation is on and
// the renderer records into the ring.
void gl_renderer_fg_source(const uint32_t key[3], const float x[3], const float y[3], const int32_t view[9],
                           const int32_t distance[3]);
// Display refresh and guest frame rate in Hz; a guest rate of 1 or less keeps the previous one.
double gl_renderer_frame_gen_configure(double refresh_hz, double guest_hz);
// The share of a real frame's period left for real work: 0.35 to 1.0. Dynamic resolution charges
// the generated frames shown between real ones by it.
double gl_renderer_frame_gen_real_share(void);
// Suspends planning of generated frames: reason 1 "dynres over budget" (ignored with depth
// reprojection), any other "dynres stepped down". A duration that is not positive means 0.1 s; depth
// reprojection holds at most 0.05 s, any hold at most an hour. A shorter hold never shortens a longer
// one. Ignored while frame generation is off.
void gl_renderer_frame_gen_hold(int reason, double seconds);
// The generated and real frames shown; either pointer may be null.
void gl_renderer_frame_gen_counts(uint64_t* generated, uint64_t* real);
// The generated frames shown, the generated frames whose cost was measured and the sum of those
// costs in ns (each the larger of the frame's processor and GPU time); the last two are one
// consistent pair. Any pointer may be null.
void gl_renderer_frame_gen_costs(uint64_t* generated, uint64_t* measured, uint64_t* total_ns);
// The status object's members without braces; returns what snprintf reports for the whole text.
int gl_renderer_frame_gen_json(char* buffer, int size);

}  // extern "C"

// The guest frame rate last configured above 1 Hz; 0 while none was.
double fg_guest_hz(void);
// The display refresh rate last configured.
double fg_refresh_hz(void);
// Render thread, at each present record: takes the posted hold reason as the last one.
void fg_hold_take(void);
// The hold deadline in ns of rt_now_ns (0 = none); planning waits until then.
uint64_t fg_hold_until(void);
// Forgets the hold deadline and both reasons.
// Tests reset the hold through it.
void fg_hold_reset(void);
// 1 when PSX_FRAME_GEN_FORCE asked for generation at every real frame (read at each switch).
int fg_forced(void);
// Any thread: the reprojection programs did not build, so the method goes back to primitive replay
// at the next frame boundary, where the switch is safe (no generated frame is being built).
void fg_method_fallback_request(void);
// Emulation thread, at each guest frame boundary: applies a requested fallback.
void fg_method_fallback_apply(void);
// The share rule alone: flip period in vblanks, guest and refresh rates in Hz, the costs of one
// generated frame and of one swap in seconds.
double fg_real_share_of(int flips, double guest_hz, double refresh_hz, double generated_s, double swap_s);
