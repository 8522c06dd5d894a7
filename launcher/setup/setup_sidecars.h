// The setup choices remembered for later runs: rom.cfg, disc.cfg and bios.cfg, and the product's own
// persistence callbacks.
#pragma once

struct LauncherModel;

// Writes the sidecars of the current image, roster and BIOS (an empty text removes its file) into the
// current folder, beside the executable and beside a rebuilt program, then hands the choices to the
// game's persistence callback.
void launcher_model_write_setup_sidecars(const LauncherModel* m);
