// Dumps of render-pass pictures: armed for the generations interpolation activates.
#pragma once

extern "C" {

// Arms file dumps of the next `count` generations of pass pictures into the folder (at most 399
// characters); an empty or longer folder or a count below 1 disarms.
void gl_renderer_pass_dump_arm(const char* folder, int count);

}  // extern "C"
