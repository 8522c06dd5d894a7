// The disc speed and load acceleration that plugins chose, applied once they have activated.
#pragma once

// A plugin's divisor and instant budget replace the title's.
void apply_mod_disc_speed();
// A plugin's load acceleration switches turbo loads on, unless the title opts out.
void apply_mod_load_acceleration();
