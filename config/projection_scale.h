// The field-of-view scale of a title configuration file.
#pragma once

extern "C" {

// [video] fov_scale of the game.toml at `path`: a number above 0 and at most 8; 1.0 when the key
// or the table is absent. Never fails: any problem is reported on standard error and gives 1.0.
double psx_projection_scale_load_config(const char* path);

}  // extern "C"
