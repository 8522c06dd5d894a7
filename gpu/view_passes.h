// Stereo pairs and the dumps of render-pass pictures. This runtime runs no stereo pair: the stereo
// status is 0; pass dumps are armed for the pictures interpolation activates.
#pragma once

extern "C" {

// Arms file dumps of the next `count` generations of pass pictures into the folder (at most 399
// characters); an empty or longer folder or a count below 1 disarms.
void gl_renderer_pass_dump_arm(const char* folder, int count);
int psx_mod_render_stereo_status(void);

}  // extern "C"
