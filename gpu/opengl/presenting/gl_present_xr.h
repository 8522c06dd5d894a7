// The desktop mirror of an XR session and the copies into the XR layer's images.
#pragma once

#include <GL/glcorearb.h>

// PSX_VR_DESKTOP_MIRROR, read once: 0 off, 1 left eye, 2 both eyes side by side, 3 right eye.
int xr_mirror_mode(void);
// xr_mirror_mode reads the variable through it.
// The mode as a value of the variable gives it (unset or empty: 1).
int xr_mirror_mode_parse(const char* value);
// 1 when the mode is not 0 and an XR session is active.
int xr_mirror_active(void);

// Draws the texture over (0, 0, width, height) of the bound framebuffer with linear sampling: the
// colour raised to 1/gamma (gamma not 1), then sRGB-decoded when `linear` is set; `flip` reads it
// upside down. Every GL state it touches is restored; 1 when drawn.
int openxr_color_draw(GLuint texture, int width, int height, int flip, int linear, float gamma);
// Copies the last presented window rectangle into an XR layer image; 1 done, 0 on a GL error. The
// XR layer's end calls it as its copy routine; the first argument (the eye) is not used.
int openxr_copy_native(int context, uint32_t swapchain_texture, int width, int height);
// Deletes the program and the scratch texture (the context is going).
void gl_present_xr_release(void);
