// The OpenXR entry points for mods: each takes the OpenGL context, applies the renderer's gates and
// forwards to the XR layer (which has no runtime in this program).
#pragma once

#include <cstdint>

#include "gpu/widescreen/views/ws_openxr.h"

extern "C" {

// 0 while a render transaction or an XR frame is open; else the XR layer's enable (1 for off).
int psx_mod_openxr_enable(int on);
void psx_mod_openxr_recenter(void);
int psx_mod_openxr_quad(double distance, double width, double height);
int psx_mod_openxr_surface(const PsxOpenXRSurface* descriptor);
// Places the presented picture in XR at `distance` metres (0 turns it off), `width` metres wide, with
// the frame parameter for the XR layer's begin; 1 stored. 0 for values out of range, while a
// transaction or an XR frame is open, and without a compiled-in XR layer (always so here).
int psx_mod_openxr_native_surface(double distance, double width, double frame);
// 0 unless 1 <= width <= 1024, 1 <= height <= 512, stereo is available, no transaction is open and
// the native surface is off; remembers the published pair and forwards the frame parameter.
int psx_mod_openxr_begin(uint32_t width, uint32_t height, double frame);
int psx_mod_openxr_view(uint32_t eye, void* out);
int psx_mod_openxr_input(PsxOpenXRInput* record);
int psx_mod_openxr_hands(PsxOpenXRHands* record);
// Submits a stereo pair published since the begin, else ends without submitting.
int psx_mod_openxr_end(int submit);

}  // extern "C"

// The native-surface setting the swap path submits with: 1 while it is on.
struct GlXrNativeSurface {
    double distance, width, frame;
};
int gl_openxr_native_surface(GlXrNativeSurface* out);
